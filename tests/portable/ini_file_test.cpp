/*
 * Checks the INI helpers at two levels. Table-driven cases pass strings straight to
 * iniReadFromText and iniWriteToText, so section and key matching, insertion and removal are
 * tested without touching disk. IniReadValue and IniWriteValue then run on a real file in the test
 * temp folder, where they return the old value and report through the written flag. The platform
 * tests make a rewrite fail, by a file size limit on POSIX and by a read-only attribute on
 * Windows. They then check that the file keeps its bytes and that no other file is left in its
 * folder.
 */
#include <cstdio>
#include <gtest/gtest.h>

#include "base/ini_file.h"

#ifdef _WIN32
#include <windows.h>

#include "support/scratch_folder.h"
#else
#include <csignal>
#include <dirent.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

// Shared sample with CRLF line ends, a comment line, an empty value for load and a blank line
// between sections; both the read cases and the Windows rewrite test use it.
const char WinIni[] = "; win.ini\r\n"
                      "[windows]\r\n"
                      "load=\r\n"
                      "run=c:\\tools\\agent.exe\r\n"
                      "Beep=yes\r\n"
                      "\r\n"
                      "[Desktop]\r\n"
                      "Wallpaper=(None)\r\n";

// An expected empty string stands both for an absent key and for a key with an empty value, as the
// load and missing rows show.
struct ReadCase {
    const char *content;
    const char *section;
    const char *key;
    const char *expected;
};

// Traced rows: in "run =x" the blank is part of the key, so "run" misses and "run " finds x. With
// sections [w], [x] and [W], the lookup passes over run=no in [x] and finds yes under [W], because
// headers match without regard to case. A quoted or commented header does not open a section, and
// text after ] on the same line is read as a key line.
TEST(IniRead, FindsSectionsAndKeysByTheirRules) {
    const ReadCase cases[] = {
        {WinIni, "windows", "run", "c:\\tools\\agent.exe"},
        {WinIni, "WINDOWS", "RUN", "c:\\tools\\agent.exe"}, // case does not matter
        {WinIni, "windows", "load", ""},
        {WinIni, "desktop", "wallpaper", "(None)"},
        {WinIni, "windows", "Wallpaper", ""}, // belongs to another section
        {WinIni, "missing", "run", ""},
        {"[w]\r\nrun =x\r\n", "w", "run", ""},                      // the blank belongs to the key
        {"[w]\r\nrun =x\r\n", "w", "run ", "x"},
        {"[w]\r\n   run=x\r\n", "w", "run", "x"},                   // leading blanks skipped
        {"[w]\r\n;run=x\r\nrun=y\r\n", "w", "run", "y"},            // comment line
        {"[w]\r\na=1\r\n[x]\r\nrun=no\r\n[W]\r\nrun=yes\r\n", "w", "run", "yes"}, // continued
        {"\"[w]\"\r\n[w]\r\nrun=q\r\n", "w", "run", "q"},           // quoted header skipped
        {"; [w]\r\n[v]\r\nrun=no\r\n[w]\r\nrun=c\r\n", "w", "run", "c"}, // commented header
        {"[w]run=same line\r\n", "w", "run", "same line"},
        {"[w]\r\nrun=no line end", "w", "run", "no line end"},
        {"[w", "w", "run", ""},                                     // unterminated header
        {"[w]\r\nrun", "w", "run", ""},                              // key without "="
    };
    // The streamed content, section and key name the failing row, since EXPECT_EQ alone would only
    // show the two values.
    for (const ReadCase &c : cases)
        EXPECT_EQ(iniReadFromText(c.content, c.section, c.key), c.expected)
            << c.content << " / " << c.section << " / " << c.key;
}

// previous holds the value the write reports as replaced, which is empty when the key was absent.
struct WriteCase {
    const char *name;
    const char *before;
    const char *section;
    const char *key;
    const char *text; // null removes the key
    const char *after;
    const char *previous;
};

// The rows show the write rules: a replaced line takes the key spelled as the caller gave it
// (RUN), a removed key leaves an empty CRLF line, and a new key goes straight under its header. A
// missing section is appended after a blank line, so even an empty file starts with CRLF.
TEST(IniWrite, ChangesOnlyTheKeyLine) {
    const WriteCase cases[] = {
        {"replace", "[w]\r\nrun=old\r\nload=x\r\n", "w", "RUN", "new",
         "[w]\r\nRUN=new\r\nload=x\r\n", "old"},
        {"remove keeps the line end", "[w]\r\nrun=old\r\nload=x\r\n", "w", "run", nullptr,
         "[w]\r\n\r\nload=x\r\n", "old"},
        {"insert after the header", "[w]\r\nload=x\r\n", "w", "run", "a.exe",
         "[w]\r\nrun=a.exe\r\nload=x\r\n", ""},
        {"append a missing section", "[d]\r\nx=1\r\n", "windows", "run", "a.exe",
         "[d]\r\nx=1\r\n\r\n[windows]\r\nrun=a.exe\r\n", ""},
        {"removing an absent key changes nothing", "[w]\r\nload=x\r\n", "w", "run", nullptr,
         "[w]\r\nload=x\r\n", ""},
        {"removing from an absent section changes nothing", "[d]\r\n", "w", "run", nullptr,
         "[d]\r\n", ""},
        {"empty file", "", "w", "run", "a", "\r\n[w]\r\nrun=a\r\n", ""},
    };
    for (const WriteCase &c : cases) {
        std::string content = c.before;
        // Seeded with a non-empty marker so the rows expecting an empty previous value prove the
        // function cleared it, including when it changed nothing.
        std::string previous = "unset";
        iniWriteToText(content, c.section, c.key, c.text, &previous);
        EXPECT_EQ(content, c.after) << c.name;
        EXPECT_EQ(previous, c.previous) << c.name;
    }
}

} // namespace

namespace {

// Round trip through a real file: the first write must create it, removal by nullptr reports the
// value it removed, and reading a file that no longer exists yields an empty string.
TEST(IniFile, WritesAndReadsARealFile) {
    std::string path = ::testing::TempDir() + "vantrel-ini-test.ini";
    // Clears any file left by an earlier run so the first write starts from a missing file.
    std::remove(path.c_str());
    bool written = false;

    EXPECT_EQ(IniWriteValue(path.c_str(), "windows", "run", "a.exe", &written), "");
    EXPECT_TRUE(written) << "a missing file is created";
    EXPECT_EQ(IniReadValue(path.c_str(), "windows", "run"), "a.exe");

    EXPECT_EQ(IniWriteValue(path.c_str(), "windows", "run", nullptr, &written), "a.exe");
    EXPECT_TRUE(written);
    EXPECT_EQ(IniReadValue(path.c_str(), "windows", "run"), "");
    std::remove(path.c_str());

    EXPECT_EQ(IniReadValue(path.c_str(), "windows", "run"), "") << "missing file";
}

#ifndef _WIN32
// Reads the whole file in binary mode, so CRLF stays as written; a file that cannot be opened
// gives an empty string, which never equals the non-empty original below.
std::string fileContent(const std::string &path) {
    std::string content;
    FILE *file = std::fopen(path.c_str(), "rb");
    if (!file)
        return content;
    char buffer[4096];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        content.append(buffer, got);
    std::fclose(file);
    return content;
}

// A write that fails part-way (here at the file size limit, as on a full
// disk) leaves the file as it was, and nothing beside it.
TEST(IniFile, AFailedWriteLeavesTheFileWhole) {
    std::string folder = ::testing::TempDir() + "vantrel-ini-limit";
    mkdir(folder.c_str(), 0700);
    std::string path = folder + "/win.ini";
    // 11 + 4 + 20000 + 2 = 20017 bytes, well past the 8192-byte limit set below, so rewriting it
    // is cut off part-way.
    const std::string original = "[windows]\r\nrun=" + std::string(20000, 'a') + "\r\n";
    FILE *file = std::fopen(path.c_str(), "wb");
    ASSERT_TRUE(file);
    std::fwrite(original.data(), 1, original.size(), file);
    std::fclose(file);

    rlimit saved, small;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    small = saved;
    // Only the soft limit drops and the hard limit stays, so the saved limit can be set back after
    // the call.
    small.rlim_cur = 8192;
    // Ignoring SIGXFSZ turns the oversized write into an error return instead of ending the test
    // process.
    std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    // Starts true so the test sees the function set it false.
    bool written = true;
    std::string previous = IniWriteValue(path.c_str(), "windows", "load", "b.exe", &written);
    // Limit and signal handling are restored right after the call, before the checks that read and
    // delete files.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, SIG_DFL);

    EXPECT_FALSE(written);
    EXPECT_EQ(fileContent(path), original);
    // Entries starting with a dot are skipped, which drops . and ..; any name besides win.ini
    // would be a leftover from the write.
    std::vector<std::string> names;
    if (DIR *dir = opendir(folder.c_str())) {
        while (dirent *entry = readdir(dir))
            if (entry->d_name[0] != '.')
                names.push_back(entry->d_name);
        closedir(dir);
    }
    EXPECT_EQ(names, std::vector<std::string>{"win.ini"});
    std::remove(path.c_str());
    rmdir(folder.c_str());
}
#else
// Same listing as the POSIX test: names starting with a dot are skipped, and a failed search
// returns no names.
std::vector<std::string> filesIn(const ScratchFolder &folder) {
    std::vector<std::string> names;
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((folder / "*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return names;
    do
        if (found.cFileName[0] != '.')
            names.push_back(found.cFileName);
    while (FindNextFileA(search, &found));
    FindClose(search);
    return names;
}

// The new content replaces the file in one piece; the file keeps its
// attributes, a read-only file is left alone, and nothing stays beside it.
TEST(IniFile, ARewriteReplacesTheWholeFile) {
    ScratchFolder folder;
    const std::string path = folder.write("win.ini", WinIni);
    // Hidden is set so the check below shows the rewrite kept the attributes of the file it
    // replaced.
    SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_HIDDEN);
    bool written = false;
    EXPECT_EQ(IniWriteValue(path.c_str(), "windows", "run", "b.exe", &written),
              "c:\\tools\\agent.exe");
    EXPECT_TRUE(written);
    // The expected bytes are WinIni with only the run line changed, so every other line, its CRLF
    // and its place are checked too.
    std::string expected = WinIni;
    const std::string old = "run=c:\\tools\\agent.exe";
    expected.replace(expected.find(old), old.size(), "run=b.exe");
    EXPECT_EQ(ReadFileBytes(path), expected);
    EXPECT_TRUE(GetFileAttributesA(path.c_str()) & FILE_ATTRIBUTE_HIDDEN);
    EXPECT_EQ(filesIn(folder), std::vector<std::string>{"win.ini"});

    // A read-only file must refuse the write: written goes false and the bytes stay those of the
    // first rewrite.
    SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_READONLY);
    IniWriteValue(path.c_str(), "windows", "load", "c.exe", &written);
    EXPECT_FALSE(written);
    SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(ReadFileBytes(path), expected);
    EXPECT_EQ(filesIn(folder), std::vector<std::string>{"win.ini"});
}

// Where a file cannot be replaced in one step, the old one steps aside
// first, and comes back when the new one cannot take its place.
TEST(IniFile, WithoutAOneStepReplaceTheOldFileStepsAside) {
    ScratchFolder folder;
    const std::string path = folder.write("win.ini", "old");
    const std::string fresh = folder.write("new.tmp", "new");
    // new.tmp is consumed by the replace, so only win.ini is listed afterwards.
    EXPECT_TRUE(iniReplaceByRenaming(path.c_str(), fresh.c_str()));
    EXPECT_EQ(ReadFileBytes(path), "new");
    EXPECT_EQ(filesIn(folder), std::vector<std::string>{"win.ini"});

    // With a missing source the replace fails, the old file is back under its name, and nothing
    // set aside remains beside it.
    EXPECT_FALSE(iniReplaceByRenaming(path.c_str(), (folder / "missing.tmp").c_str()));
    EXPECT_EQ(ReadFileBytes(path), "new");
    EXPECT_EQ(filesIn(folder), std::vector<std::string>{"win.ini"});
}
#endif

} // namespace
