/*
 * Tests the junk-file search against real folders planted in a scratch folder. It covers
 * canonicalPath's rewriting to long names, searchFolder's recursive listing with its exclusions
 * and cancellation, and the recycle-bin, temporary-folder and cache finders. The fixtures stack:
 * JunkFinder gives a logged program folder and a scratch folder, TempFolderChoice controls TMP and
 * TEMP and counts "Searching path" log lines, and ProfileWalk and NinetyProfiles build profile
 * trees below C:. Many checks read the finder's log rather than its results, so the exact log line
 * formats are part of what is tested.
 */
#include <gtest/gtest.h>

#include "base/globals.h"
#include "base/log.h"
#include "junk_files/junk_file_finder.h"
#include "junk_files/recycle_bin.h"
#include "support/registry_fixture.h"
#include "support/logged_test.h"
#include "support/scratch_folder.h"
#include "support/windows_version_runner.h"

namespace {

// Keeps only the paths, so lists can be compared or searched as strings.
std::vector<std::string> paths(const std::vector<JunkFile> &list) {
    std::vector<std::string> result;
    for (const JunkFile &file : list)
        result.push_back(file.path);
    return result;
}

// A program folder of its own, so that the finder's log lines can be read,
// and a folder to plant files in.
class JunkFinder : public LoggedTest {
  protected:
    ScratchFolder folder;
};

// Short 8.3 names and letter case after the drive are rewritten to the names stored on disk, while
// the drive letter keeps the case it was given.
TEST_F(JunkFinder, CanonicalPathGivesTheLongNamesAsStoredOnDisk) {
    std::string longFolder = folder.makeFolder("Long Folder Name\\Inner Part");
    folder.write("Long Folder Name\\Inner Part\\Some File.txt", "x");
    char shortForm[MAX_PATH];
    // GetShortPathNameA returns 0 on failure, so a volume without short names stops the test here.
    ASSERT_GT(GetShortPathNameA((longFolder + "\\Some File.txt").c_str(), shortForm, MAX_PATH), 0u);
    std::string expected = canonicalPath(longFolder + "\\Some File.txt");
    EXPECT_NE(expected, shortForm);
    EXPECT_EQ(canonicalPath(shortForm), expected);

    std::string lower = longFolder;
    CharLowerA(&lower[0]);
    EXPECT_EQ(canonicalPath(lower).substr(2), canonicalPath(longFolder).substr(2))
        << "letter case after the drive comes from the disk";
    EXPECT_EQ(canonicalPath(lower).substr(0, 2), lower.substr(0, 2)) << "the drive stays as given";

    // Inputs that canonicalPath cannot resolve come back exactly as given.
    struct {
        std::string input;
        const char *why;
    } unchanged[] = {{"", "empty"},
                     {longFolder + "\\Missing\\x.txt", "a component that does not exist"},
                     {longFolder + "\\*", "a wildcard is no name"},
                     {longFolder + "\\", "a trailing separator"}};
    for (auto &c : unchanged)
        EXPECT_EQ(canonicalPath(c.input), c.input) << c.why;
    // Forward slashes split like backslashes. Only the drive letter differs between the two
    // results, because it keeps its given case.
    EXPECT_EQ(canonicalPath("c:/windows"), canonicalPath("C:\\WINDOWS").replace(0, 1, "c"))
        << "both separators split";
}

// Hidden and read-only attributes do not stop a file from being listed, and index.dat is skipped
// in any letter case and at any depth. Every listed file comes with selected and deleted cleared.
TEST_F(JunkFinder, SearchListsEveryFileBelowAFolderExceptIndexDat) {
    folder.write("Temp\\a.tmp", "12345");
    folder.write("Temp\\INDEX.DAT", "cache index");
    folder.write("Temp\\sub\\deeper\\b.log", "1");
    folder.write("Temp\\sub\\index.dat", "1");
    std::string temp = folder / "Temp";
    SetFileAttributesA((temp + "\\a.tmp").c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY);

    std::vector<JunkFile> list;
    std::string path = temp;
    ASSERT_TRUE(searchFolder(path, list));
    // searchFolder takes the path by reference and appends the trailing backslash to the caller's
    // string.
    EXPECT_EQ(path, temp + "\\") << "the backslash is added in place";
    std::vector<std::string> found = paths(list);
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, (std::vector<std::string>{temp + "\\a.tmp", temp + "\\sub\\deeper\\b.log"}));
    for (const JunkFile &file : list) {
        EXPECT_EQ(file.selected, 0);
        EXPECT_EQ(file.deleted, 0);
        // The last five characters pick out a.tmp, which holds 5 bytes; the other listed file
        // holds 1.
        EXPECT_EQ(file.size, strcmp(file.path + strlen(file.path) - 5, "a.tmp") ? 1u : 5u);
    }
    EXPECT_NE(wholeLog().find("* Searching path '" + temp + "' ALL\n"), std::string::npos);
    // Read-only is cleared again so the scratch folder's cleanup can delete the file.
    SetFileAttributesA((temp + "\\a.tmp").c_str(), FILE_ATTRIBUTE_NORMAL);
}

// A drive root, a short folder right below a root, and a UNC path are all refused. searchFolder
// still returns true, lists nothing, and logs an Ignored line with the backslash already appended.
TEST_F(JunkFinder, ShortRootsAndNetworkPathsAreNotSearched) {
    struct {
        const char *path;
        const char *logged;
    } cases[] = {{"C:\\TMP", "C:\\TMP\\"}, {"C:\\", "C:\\"}, {"\\\\server\\share\\temp", "\\\\server\\share\\temp\\"}};
    for (auto &c : cases) {
        std::vector<JunkFile> list;
        std::string path = c.path;
        EXPECT_TRUE(searchFolder(path, list));
        EXPECT_TRUE(list.empty());
        EXPECT_NE(wholeLog().find(std::string("!-- Ignored search path '") + c.logged + "' ALL\n"),
                  std::string::npos)
            << c.path;
    }
}

TEST_F(JunkFinder, LinksInsideATempFolderLeadNowhere) {
    folder.write("Documents\\precious.doc", "keep me");
    folder.write("Temp\\own.tmp", "x");
    // The link leads from inside the temp folder to Documents. The next check proves the link
    // resolves, so an empty result can only come from the search not following it.
    ASSERT_TRUE(CreateUnixSymlink(folder / "Documents", folder / "Temp\\link"));
    ASSERT_NE(GetFileAttributesA((folder / "Temp\\link\\precious.doc").c_str()),
              INVALID_FILE_ATTRIBUTES)
        << "the link works";
    std::vector<JunkFile> list;
    std::string path = folder / "Temp";
    ASSERT_TRUE(searchFolder(path, list));
    EXPECT_EQ(paths(list), std::vector<std::string>{folder / "Temp\\own.tmp"});
}

TEST_F(JunkFinder, SizesBeyondFourGigabytesAreExact) {
    std::string file = folder.write("Temp\\big.bin", "");
    // SetFilePointer takes the offset in two halves: high is 1 and the low part is 5,000,000,000 -
    // 4,294,967,296 = 705,032,704. SetEndOfFile then extends the file to that position.
    HANDLE handle = CreateFileA(file.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    LONG high = 1;
    SetFilePointer(handle, 5000000000LL & 0xFFFFFFFF, &high, FILE_BEGIN);
    ASSERT_TRUE(SetEndOfFile(handle)) << "a sparse file of 5,000,000,000 bytes";
    CloseHandle(handle);
    std::vector<JunkFile> list;
    std::string path = folder / "Temp";
    ASSERT_TRUE(searchFolder(path, list));
    ASSERT_EQ(list.size(), 1u);
    // The size keeps both 32-bit halves, so it equals the full 64-bit value.
    EXPECT_EQ(list[0].size, 5000000000ULL);
    char text[32];
    // The buffer is first filled with 'x', so a zero in its last byte shows that formatKilobytes
    // cleared all of it.
    memset(text, 'x', sizeof text);
    formatKilobytes(text, sizeof text, list[0].size);
    EXPECT_STREQ(text, "4882812 KB");
    EXPECT_EQ(text[31], '\0') << "the whole buffer is zeroed first";
}

TEST_F(JunkFinder, CancelledSearchRecordsNothingMore) {
    folder.write("Temp\\a\\1.tmp", "1");
    folder.write("Temp\\b\\2.tmp", "2");
    // With the cancel flag already set, searchFolder must return false before adding any file or
    // logging its Searching line.
    CancelRequested = true;
    std::vector<JunkFile> list;
    std::string path = folder / "Temp";
    EXPECT_FALSE(searchFolder(path, list));
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(wholeLog().find("Searching path"), std::string::npos) << "not even the search line";
}

TEST_F(JunkFinder, RecycleBinsOfFixedDrivesOnly) {
    // Wine keeps one trash for every drive, so the bins are modelled here.
    // The test prefix has D: CD-ROM, E: floppy, F: network, G: fixed; Z: is
    // Wine's view of the whole Unix tree and skipped by the model too.
    RecycleBinShell saved = RecycleBin;
    RecycleBin.query = [](const char *root, RecycleBinInfo &info) {
        // C: reports 2 items of 7,000,000,000 bytes, G: and Z: report nothing, and every other
        // root reports one 10-byte item. This leaves drive type as the only reason D:, E: and F:
        // are left out.
        info = RecycleBinInfo{};
        if (strcmp(root, "G:\\") != 0 && strcmp(root, "Z:\\") != 0) // G: and Z: are empty
            info = strcmp(root, "C:\\") == 0 ? RecycleBinInfo{2, 7000000000ULL}
                                              : RecycleBinInfo{1, 10};
        return true;
    };
    FindingsRecord findings;
    findRecycleBins(findings);
    RecycleBin = saved;
    const std::vector<JunkFile> &bins = findings.JunkFileFindings.recbin;
    ASSERT_EQ(bins.size(), 1u) << "D: is a CD-ROM, E: a floppy, F: a network drive, G: is empty";
    EXPECT_STREQ(bins[0].path, "C:\\");
    EXPECT_EQ(bins[0].size, 7000000000ULL);
    // The one bin found is selected from the start.
    EXPECT_EQ(bins[0].selected, 1);
}

} // namespace

namespace {

// Creates a folder and its parents.
void makeFolderPath(const std::string &path) {
    // Starts at index 3 to step past a root such as "C:\", then creates each prefix that ends at a
    // backslash and finally the whole path. A failure on a folder that already exists is ignored.
    for (size_t i = 3; i <= path.size(); ++i)
        if (i == path.size() || path[i] == '\\')
            CreateDirectoryA(path.substr(0, i).c_str(), nullptr);
}

// Runs findTempFiles with TMP set as given (null: undefined) and TEMP set to
// a folder of the test, and returns the folders it searched at top level.
class TempFolderChoice : public JunkFinder {
  protected:
    // Saves TMP and TEMP before the tests change them. TearDown puts them back and deletes a
    // variable that was empty or undefined.
    void SetUp() override {
        JunkFinder::SetUp();
        saveVariable("TMP", savedTmp);
        saveVariable("TEMP", savedTemp);
    }
    void TearDown() override {
        SetEnvironmentVariableA("TMP", savedTmp.empty() ? nullptr : savedTmp.c_str());
        SetEnvironmentVariableA("TEMP", savedTemp.empty() ? nullptr : savedTemp.c_str());
        JunkFinder::TearDown();
    }
    static void saveVariable(const char *name, std::string &value) {
        char buffer[1024] = "";
        GetEnvironmentVariableA(name, buffer, sizeof buffer);
        value = buffer;
    }
    // A null tmp removes TMP, and TEMP always points at a TempVariable folder inside the scratch
    // folder. The temporary files found are kept in temp.
    void findWith(const char *tmp) {
        SetEnvironmentVariableA("TMP", tmp);
        SetEnvironmentVariableA("TEMP", folder.makeFolder("TempVariable").c_str());
        FindingsRecord findings;
        findTempFiles(findings);
        temp = findings.JunkFileFindings.temp;
    }
    // Counts every occurrence of the exact log line, so a folder searched twice gives 2; each new
    // find starts one character past the last match.
    size_t searched(const std::string &path) {
        std::string line = "* Searching path '" + path + "' ALL\n";
        std::string text = wholeLog();
        size_t count = 0;
        for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1))
            ++count;
        return count;
    }
    std::string windowsTemp() {
        char windows[MAX_PATH];
        GetWindowsDirectoryA(windows, MAX_PATH);
        // Passed through canonicalPath so it matches the form the finder writes in its log lines.
        return canonicalPath(std::string(windows) + "\\Temp");
    }
    std::string savedTmp, savedTemp;
    std::vector<JunkFile> temp;
};

// With TMP undefined, the finder logs '%tmp%' as skipped and does not fall back to TEMP, yet it
// still searches the Windows temporary folder once.
TEST_F(TempFolderChoice, UndefinedTmpIsSkippedAndTempNotConsulted) {
    findWith(nullptr);
    EXPECT_NE(wholeLog().find("* Suspicious temp path, skipped '%tmp%'\n"), std::string::npos);
    EXPECT_EQ(searched(folder / "TempVariable"), 0u);
    EXPECT_EQ(searched(windowsTemp()), 1u) << "the Windows temporary folder still is";
}

TEST_F(TempFolderChoice, TmpWithoutTempInItsNameIsSuspicious) {
    findWith("D:\\Work");
    // The skipped path is logged in lower case.
    EXPECT_NE(wholeLog().find("* Suspicious temp path, skipped 'd:\\work'\n"), std::string::npos);
}

// Only a folder called "temp" or "tmp" somewhere in the path makes the
// setting trusted; a name that merely begins so does not.
TEST_F(TempFolderChoice, TmpMustNameATempOrTmpFolder) {
    struct {
        const char *tmp;
        bool trusted;
    } cases[] = {
        {"C:\\TEMP", true},
        {"C:\\Users\\Ann\\AppData\\Local\\Temp\\2", true},
        {"D:\\tmp\\build", true},
        {"C:/Tmp/", true},
        {"D:\\Templates", false},
        {"C:\\Temporary Files", false},
        {"C:\\Data\\tmpfiles", false},
        {"C:\\Attemp", false},
    };
    // The log grows across cases, but each TMP value differs, so each case matches only its own
    // Suspicious line. That line must appear exactly when the path is not trusted.
    for (auto &c : cases) {
        findWith(c.tmp);
        std::string lower = c.tmp;
        CharLowerA(&lower[0]);
        EXPECT_EQ(wholeLog().find("* Suspicious temp path, skipped '" + lower + "'\n") ==
                      std::string::npos,
                  c.trusted)
            << c.tmp;
    }
}

// A trusted TMP folder is searched once under its canonical name, and every temporary file found
// comes selected.
TEST_F(TempFolderChoice, TmpFolderIsSearchedAndItsFilesSelected) {
    folder.write("My Temp\\junk.tmp", "123");
    findWith((folder / "My Temp").c_str());
    std::string mine = canonicalPath(folder / "My Temp");
    EXPECT_EQ(searched(mine), 1u);
    bool found = false;
    for (const JunkFile &file : temp) {
        EXPECT_EQ(file.selected, 1) << file.path;
        found = found || std::string(file.path) == mine + "\\junk.tmp";
    }
    EXPECT_TRUE(found);
}

// Runs only under win98: a TMP that names the Windows temp folder in upper case must not get that
// folder searched a second time.
TEST_F(TempFolderChoice, WindowsTempNamedByTmpOn9xIsSearchedOnce) {
    if (!UnderWindowsVersion("win98"))
        return;
    std::string upper = windowsTemp();
    CharUpperA(&upper[0]);
    findWith(upper.c_str());
    EXPECT_EQ(searched(windowsTemp()), 1u);
}

} // namespace

namespace {

// An NT profile layout: "Documents and Settings" with two users whose
// Application Data folder Windows reports for the current user (alice).
class ProfileWalk : public TempFolderChoice {
  protected:
    // Rebuilds a fixed tree under C:\Documents and Settings, removing any tree left from an
    // earlier run. All Users gets no Local Settings\Temp, and the HKCU AppData value points at
    // alice's Application Data folder.
    void SetUp() override {
        TempFolderChoice::SetUp();
        root = "C:\\Documents and Settings";
        DeleteTree(root);
        for (const char *folder : {"\\alice\\Application Data", "\\alice\\Local Settings\\Temp",
                                   "\\bob\\Local Settings\\Temp", "\\All Users"})
            makeFolderPath(root + folder);
        writeFile(root + "\\alice\\Local Settings\\Temp\\a.tmp");
        writeFile(root + "\\bob\\Local Settings\\Temp\\b.tmp");
        user.setString("Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders",
                       "AppData", (root + "\\alice\\Application Data").c_str());
    }
    void TearDown() override {
        // The base TearDown restores the variables first, then the profile tree is removed.
        TempFolderChoice::TearDown();
        DeleteTree(root);
    }
    static void writeFile(const std::string &path) {
        FILE *file = fopen(path.c_str(), "wb");
        fputs("x", file);
        fclose(file);
    }
    std::string root;
    RegistryOverride user{HKEY_CURRENT_USER};
};

// TMP is given in 8.3 form. Alice's Temp is reached both through TMP and through the profile walk,
// yet it must be searched only once, under its long name.
TEST_F(ProfileWalk, EveryProfilesTempOnceEvenWhenTmpUsesShortNames) {
    char shortName[MAX_PATH];
    ASSERT_GT(GetShortPathNameA((root + "\\alice\\Local Settings\\Temp").c_str(), shortName,
                                MAX_PATH),
              0u);
    findWith(shortName);
    EXPECT_EQ(searched(root + "\\alice\\Local Settings\\Temp"), 1u) << wholeLog();
    EXPECT_EQ(searched(root + "\\bob\\Local Settings\\Temp"), 1u);
    EXPECT_EQ(searched(root + "\\All Users\\Local Settings\\Temp"), 1u)
        << "a missing profile folder is still listed, and finds nothing";
    std::vector<std::string> found = paths(temp);
    EXPECT_NE(std::find(found.begin(), found.end(), root + "\\bob\\Local Settings\\Temp\\b.tmp"),
              found.end());
}

TEST_F(ProfileWalk, CacheFoldersOfEveryProfile) {
    // Bob's cache holds one page inside a subfolder and an index.dat beside it, which must not be
    // listed.
    makeFolderPath(root + "\\bob\\Local Settings\\Temporary Internet Files\\Content.IE5\\X1");
    writeFile(root + "\\bob\\Local Settings\\Temporary Internet Files\\Content.IE5\\X1\\page.htm");
    writeFile(root + "\\bob\\Local Settings\\Temporary Internet Files\\Content.IE5\\index.dat");
    FindingsRecord findings;
    findInternetCache(findings);
    // The prefix's own cache may hold files of other tests' downloads too.
    std::vector<std::string> found = paths(findings.JunkFileFindings.cache);
    std::string page = root + "\\bob\\Local Settings\\Temporary Internet Files\\Content.IE5\\X1\\page.htm";
    EXPECT_NE(std::find(found.begin(), found.end(), page), found.end()) << wholeLog();
    for (const std::string &path : found)
        EXPECT_NE(lstrcmpiA(path.substr(path.size() - 9).c_str(), "index.dat"), 0) << path;
    for (const JunkFile &file : findings.JunkFileFindings.cache)
        EXPECT_EQ(file.selected, 1);
}

} // namespace

namespace {

// The Windows 9x layout: profiles below the Windows folder's "Profiles".
class NinetyProfiles : public TempFolderChoice {
  protected:
    // Removes the 9x tree, which the test builds only under win98.
    void TearDown() override {
        TempFolderChoice::TearDown();
        DeleteTree("C:\\W9x");
    }
    RegistryOverride user{HKEY_CURRENT_USER};
};

TEST_F(NinetyProfiles, CacheOfEveryProfile) {
    if (!UnderWindowsVersion("win98"))
        return;
    const std::string root = "C:\\W9x\\Profiles";
    for (const char *folder : {"\\alice\\Application Data", "\\bob\\Temporary Internet Files\\x"})
        makeFolderPath(root + folder);
    FILE *page = fopen((root + "\\bob\\Temporary Internet Files\\x\\page.htm").c_str(), "wb");
    ASSERT_TRUE(page);
    fclose(page);
    // The AppData value goes into both Shell Folders keys under HKCU, pointing at alice's folder
    // below Profiles.
    for (const char *key : {"User Shell Folders", "Shell Folders"})
        user.setString((std::string("Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\") + key)
                           .c_str(),
                       "AppData", (root + "\\alice\\Application Data").c_str());
    FindingsRecord findings;
    findInternetCache(findings);
    std::vector<std::string> found = paths(findings.JunkFileFindings.cache);
    EXPECT_NE(std::find(found.begin(), found.end(),
                        root + "\\bob\\Temporary Internet Files\\x\\page.htm"),
              found.end())
        << wholeLog();
    // Alice's cache folder does not exist, yet the walk over Profiles still searches it exactly
    // once.
    EXPECT_EQ(searched(root + "\\alice\\Temporary Internet Files"), 1u);
}

} // namespace
