// The file validity rules against real files and the test prefix's drive
// letters: D: CD-ROM, E: floppy, F: network, G: a second fixed disk; Q: does
// not exist.
#include <gtest/gtest.h>
#include <windows.h>

#include "support/logged_test.h"
#include "registry_cleaner/file_validity.h"
#include "support/windows_version_runner.h"

namespace {

// One row of a rule table. The log field is compared whole against takeLog, so an empty string
// means the call must write no line at all, and why is printed on any failure.
struct Case {
    std::string input;
    bool valid;
    std::string log; // exactly the lines expected
    const char *why;
};

// The rule table lives in one member so that several tests can run it unchanged. LoggedTest lets
// each row read only the lines its own call wrote.
class FileValidity : public LoggedTest {
  protected:
    // Every rule of checkFileReference on one table.
    void checkReferenceRules() {
        // The folder name has a space in it, so the rows about arguments and quotes show whether a
        // path is split at spaces.
        std::string dir = files.makeFolder("App Dir");
        files.write("App Dir\\app.exe", "x");
        files.write("App Dir\\tool.exe", "x");
        files.write("App Dir\\app.tlb", "x");
        // The variable is set for the whole process and stays set after the test; the
        // %VANTREL_APP% rows expect it to expand to dir.
        SetEnvironmentVariableA("VANTREL_APP", dir.c_str());
        // The process id in the name keeps two test processes that share the G: and F: drives from
        // using the same file.
        std::string gFile =
            "G:\\vantrel-validity-" + std::to_string(GetCurrentProcessId()) + ".dll";
        std::string fFile =
            "F:\\vantrel-validity-" + std::to_string(GetCurrentProcessId()) + ".dll";
        // A failed ASSERT here returns from checkReferenceRules only, so no row of the table runs.
        ASSERT_TRUE(writeFile(gFile));
        ASSERT_TRUE(writeFile(fFile));
        // This is the text the %SystemRoot% row expects the expansion to produce.
        char windows[MAX_PATH];
        GetWindowsDirectoryA(windows, MAX_PATH);

        // The length is dir.size() + 1 + (257 - dir.size()) = 258 characters. For example, a
        // 40-character dir gives 40 + 1 + 217 = 258. This needs dir to be no longer than 257
        // characters.
        std::string longMissing = dir + "\\" + std::string(258 - dir.size() - 1, 'a');
        // "C:\\" plus 256 gives 259 characters, and plus 297 gives 300 characters. Both go down
        // the oversize branch and log a line, unlike the 258-character row, which logs nothing.
        std::string tooLong = "C:\\" + std::string(256, 'b');
        std::string far300 = "C:\\" + std::string(297, 'c');
        // The closing quote comes after " extra", so the checker looks for a file literally named
        // "app.exe extra". The log shows the unquoted form after "=>".
        std::string quotedSplit = "\"" + dir + "\\app.exe extra\"";
        // The expected logs show that an expanded or unquoted input is reported as 'input' =>
        // 'result'. A plain missing path, even one with arguments behind it, is reported as the
        // input alone. D: and E: are never probed, Q: is refused, and G: and F: are checked on
        // disk.
        Case cases[] = {
            {"", false, "* Invalid! Empty file name\n", "empty"},
            {far300, true, "* Oversize path " + far300 + " assumed valid\n", "300 characters"},
            {tooLong, true, "* Oversize path " + tooLong + " assumed valid\n", "259 characters"},
            {longMissing, true, "", "258 characters: a missing file over 256 is assumed there"},
            {dir + "\\app.exe", true, "", "present"},
            {dir + "\\tool", true, "", "present with .exe appended"},
            {dir + "\\gone.dll", false, "* Invalid file: '" + dir + "\\gone.dll'\n", "missing"},
            {"%VANTREL_APP%\\gone.dll", false,
             "* Invalid file: '%VANTREL_APP%\\gone.dll' => '" + dir + "\\gone.dll'\n", "expanded"},
            {"%SystemRoot%\\system32\\vantrel-missing.dll", false,
             "* Invalid file: '%SystemRoot%\\system32\\vantrel-missing.dll' => '" +
                 std::string(windows) + "\\system32\\vantrel-missing.dll'\n",
             "the system root"},
            {"%VANTREL_APP%\\app.exe", true, "", "expanded and present"},
            {"\"" + dir + "\\app.exe\" /start", true, "", "quoted with arguments"},
            {quotedSplit, false,
             "* Invalid file: '" + quotedSplit + "' => '" + dir + "\\app.exe extra'\n",
             "a quoted path is never split at spaces"},
            {dir + "\\app.exe /start -x", true, "", "unquoted with arguments"},
            {dir + "\\gone.exe /start", false, "* Invalid file: '" + dir + "\\gone.exe /start'\n",
             "arguments behind a missing file"},
            {"D:\\missing\\setup.exe", true,
             "* Removable media assumed valid: 'D:\\missing\\setup.exe'\n", "CD-ROM"},
            {"E:\\a.dll", true, "* Removable media assumed valid: 'E:\\a.dll'\n", "floppy"},
            {"Q:\\app\\a.dll", false, "* Unknown drive assumed invalid: 'Q:\\app\\a.dll'\n",
             "no such drive"},
            {gFile, true, "", "second fixed disk, present"},
            {"G:\\vantrel-gone.dll", false, "* Invalid file: 'G:\\vantrel-gone.dll'\n",
             "second fixed disk, missing"},
            {fFile, true, "", "network drive, present"},
            {"F:\\vantrel-gone.dll", false, "* Invalid file: 'F:\\vantrel-gone.dll'\n",
             "network drive, missing"},
            {"notepad", true, "", "a bare name on the search path"},
            {"notepad.exe /p x.txt", true, "", "a bare name with arguments"},
            {"vantrel-nowhere.dll", true,
             "* No path for missing file, assumed valid: 'vantrel-nowhere.dll'\n",
             "a bare name found nowhere"},
            {"c:/vantrel/app.exe", true,
             "* No path for missing file, assumed valid: 'c:/vantrel/app.exe'\n",
             "a forward slash is no drive-letter path"},
            {dir + "\\XceedCry.dll", true, "! SKIPPING invalid file '" + dir + "\\XceedCry.dll'\n",
             "skip list"},
            {dir + "\\Lib\\UmxEventCli.dll", true,
             "! SKIPPING invalid file '" + dir + "\\Lib\\UmxEventCli.dll'\n", "skip list"},
            {dir + "\\xceedcry.dll", false, "* Invalid file: '" + dir + "\\xceedcry.dll'\n",
             "the skip list is case-sensitive"},
        };
        // takeLog runs after each call, so it consumes that row's lines and the next row starts
        // with an empty log.
        for (const Case &c : cases) {
            EXPECT_EQ(checkFileReference(c.input.c_str()), c.valid) << c.why << ": " << c.input;
            EXPECT_EQ(takeLog(), c.log) << c.why;
        }
        DeleteFileA(gFile.c_str());
        DeleteFileA(fFile.c_str());
    }
    // CREATE_ALWAYS makes or empties the file. The handle is closed at once, because only the
    // file's existence matters.
    static bool writeFile(const std::string &path) {
        HANDLE file =
            CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        if (file == INVALID_HANDLE_VALUE)
            return false;
        CloseHandle(file);
        return true;
    }
    ScratchFolder files;
};

TEST_F(FileValidity, ReferenceRules) {
    checkReferenceRules();
}

// Scans remember drive types; the answers stay the same, also for a letter
// first asked in lower case.
TEST_F(FileValidity, ReferenceRulesWithRememberedDriveTypes) {
    // The lower-case "d:\\" is asked before any table row. The second pass then runs entirely on
    // remembered types and must give the same verdicts and logs.
    DriveTypeScope drives;
    EXPECT_EQ(DriveTypeScope::typeOf("d:\\"), (unsigned)DRIVE_CDROM);
    checkReferenceRules();
    checkReferenceRules();
}

// The 9x platform has its own environment expansion and drive queries.
TEST_F(FileValidity, ReferenceRulesOnWindows98) {
    // When UnderWindowsVersion is false, the test returns at once and passes without any check.
    if (!UnderWindowsVersion("win98"))
        return;
    checkReferenceRules();
}

TEST_F(FileValidity, ReferenceRulesOnNt4) {
    if (!UnderWindowsVersion("nt40"))
        return;
    checkReferenceRules();
}

TEST_F(FileValidity, OverlongExpansionIsAssumedValid) {
    // After expansion the path is "C:\\" (3) + 250 + "\\a.dll" (6) = 259 characters, so it is
    // logged as an oversize expansion.
    SetEnvironmentVariableA("VANTREL_LONG", std::string(250, 'x').c_str());
    EXPECT_TRUE(checkFileReference("C:\\%VANTREL_LONG%\\a.dll"));
    EXPECT_EQ(takeLog(), "* Oversize expanded path 'C:\\%VANTREL_LONG%\\a.dll' assumed valid\n");
    // 255 characters and the terminator still fit.
    SetEnvironmentVariableA("VANTREL_LONG", std::string(246, 'x').c_str());
    // 3 + 246 + 6 = 255 characters. The file does not exist, so the verdict is invalid.
    EXPECT_FALSE(checkFileReference("C:\\%VANTREL_LONG%\\a.dll"));
    // "* Invalid file: " is 16 characters. Only this prefix is compared, because the rest of the
    // line carries the long expansion.
    EXPECT_EQ(takeLog().compare(0, 16, "* Invalid file: "), 0);
}

// Unlike checkFileReference, the empty and oversize rows here must log nothing. A trailing "\\3"
// is removed before the file is judged, and the log names the stripped path.
TEST_F(FileValidity, TypeLibraryPathsLoseTheirResourceNumber) {
    std::string dir = files.makeFolder("Lib");
    files.write("Lib\\app.tlb", "x");
    Case cases[] = {
        {"", false, "", "empty, without a log line"},
        {"C:\\" + std::string(256, 'd'), true, "", "259 characters, without a log line"},
        {dir + "\\app.tlb\\3", true, "", "resource 3 of a present file"},
        {dir + "\\app.tlb", true, "", "no resource number"},
        {dir + "\\gone.tlb\\3", false, "* Invalid file: '" + dir + "\\gone.tlb'\n",
         "judged without the resource number"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(checkTypeLibPath(c.input.c_str()), c.valid) << c.why << ": " << c.input;
        EXPECT_EQ(takeLog(), c.log) << c.why;
    }
}

TEST(FileValidityProbe, OpensOrAssumesLongPaths) {
    ScratchFolder files;
    files.write("in use.dll", "x");
    char scratch[268];
    // A file held open without sharing for deletion still opens for the probe.
    HANDLE held =
        CreateFileA((files / "in use.dll").c_str(), GENERIC_READ | GENERIC_WRITE,
                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    // The holder shares read and write but not delete. probeFile must still succeed on such a
    // file.
    EXPECT_TRUE(probeFile((files / "in use.dll").c_str(), scratch));
    CloseHandle(held);
    EXPECT_FALSE(probeFile((files / "none.dll").c_str(), scratch));
    // "C:\\" plus 254 gives 257 characters, which is assumed present without touching the disk.
    // Plus 253 gives 256 characters, which is probed and found missing.
    EXPECT_TRUE(probeFile(("C:\\" + std::string(254, 'e')).c_str(), scratch)) << "257 characters";
    EXPECT_FALSE(probeFile(("C:\\" + std::string(253, 'e')).c_str(), scratch)) << "256 characters";
}

// matchSkipList returns the list entry that matched, or nullptr. It searches for each entry as a
// substring, so a trailing ".bak" still matches, and it compares case-sensitively.
TEST(FileValiditySkipList, MatchesAnywhereCaseSensitively) {
    const char *list[] = {"\\XceedCry.dll", "AB"};
    EXPECT_STREQ(matchSkipList("C:\\x\\XceedCry.dll.bak", list, 2), "\\XceedCry.dll");
    EXPECT_EQ(matchSkipList("C:\\x\\XCEEDCRY.DLL", list, 2), nullptr);
    EXPECT_STREQ(matchSkipList("xxABxx", list, 2), "AB");
}

} // namespace
