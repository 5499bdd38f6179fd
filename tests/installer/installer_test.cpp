// The setup program under Wine: a silent install, the first start of the
// installed program, and silent uninstalls with and without the undo data.
#include <gtest/gtest.h>

#include <shlobj.h>
#include <string>

#include "base/handles.h"
#include "support/program_runner.h"
#include "support/scratch_folder.h"
#include "support/test_paths.h"

namespace {

// Registry paths under HKEY_LOCAL_MACHINE that readValue and keyExists look in; the setup creates
// entries under all three, and expectNothingElseLeft checks that the uninstall removed them.
const char SettingsKey[] = "Software\\Kestrova\\Vantrel";
const char UninstallKey[] =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Kestrova Vantrel";
const char RunKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";

// Returns the shell folder for the CSIDL code; when the call fails the result is an empty string,
// because the buffer starts empty and the return value is not checked.
std::string specialFolder(int csidl) {
    char path[MAX_PATH] = "";
    SHGetSpecialFolderPathA(nullptr, path, csidl, FALSE);
    return path;
}

// Runs a program and waits for it; its exit code, or -1.
int runAndWait(const std::string &exe, const std::string &arguments) {
    // The executable path is quoted in the command line, so a path with spaces stays one argument
    // for the started program.
    std::string commandLine = "\"" + exe + "\" " + arguments;
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    if (!CreateProcessA(exe.c_str(), &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process))
        return -1;
    // The code stays -1 when the process does not end within 180 seconds, so a hung program reads
    // as a failed run.
    DWORD code = static_cast<DWORD>(-1);
    if (WaitForSingleObject(process.hProcess, 180000) == WAIT_OBJECT_0)
        GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return static_cast<int>(code);
}

bool readValue(const char *keyPath, const char *name, std::string &text) {
    RegKey key;
    if (key.open(HKEY_LOCAL_MACHINE, keyPath) != ERROR_SUCCESS)
        return false;
    // One byte is held back from the size passed, so a string that fills the rest still ends with
    // the zero from initialisation; a failed read leaves text unchanged.
    char buffer[1024] = "";
    DWORD size = sizeof buffer - 1;
    if (RegQueryValueExA(key, name, nullptr, nullptr, reinterpret_cast<BYTE *>(buffer), &size) !=
        ERROR_SUCCESS)
        return false;
    text = buffer;
    return true;
}

bool keyExists(const char *keyPath) {
    RegKey key;
    return key.open(HKEY_LOCAL_MACHINE, keyPath) == ERROR_SUCCESS;
}

class InstallerTest : public ::testing::Test {
  protected:
    // Each test starts from a fresh silent install, and it stops at once if a program file from an
    // earlier run is still there, because its results would not show what this install did.
    void SetUp() override {
        installed = specialFolder(CSIDL_PROGRAM_FILES) + "\\Kestrova Vantrel\\";
        menu = specialFolder(CSIDL_COMMON_PROGRAMS) + "\\Kestrova Vantrel\\";
        ASSERT_FALSE(FileExists(installed + "vantrel.exe")) << "left over from an earlier run";
        ASSERT_EQ(0, runAndWait(WinePath(SETUP_EXE), "/S"));
    }
    void TearDown() override { DeleteTree(installed); }

    // The uninstaller runs a copy of itself from the temporary folder and
    // returns at once; the copy is done when the uninstaller is gone.
    void uninstall(const char *arguments) {
        // Polls for up to 60 seconds until the copy has deleted uninstall.exe, then up to 5 more
        // until the uninstall key is gone, so the checks that follow see the finished uninstall.
        ASSERT_EQ(0, runAndWait(installed + "uninstall.exe", arguments));
        for (int i = 0; i < 600 && FileExists(installed + "uninstall.exe"); ++i)
            Sleep(100);
        for (int i = 0; i < 50 && keyExists(UninstallKey); ++i)
            Sleep(100);
    }
    // Every file, folder, shortcut folder and registry entry that must be gone after any
    // uninstall; the undo data files are checked separately by the tests that create them.
    void expectNothingElseLeft() {
        for (const char *file : {"vantrel.exe", "uninstall.exe", "Updates.ini", "vantrel_log.txt",
                                 "Languages\\english.lng", "Languages"})
            EXPECT_FALSE(FileExists(installed + file)) << file;
        EXPECT_FALSE(FileExists(menu));
        EXPECT_FALSE(keyExists(SettingsKey));
        EXPECT_FALSE(keyExists(UninstallKey));
        std::string run;
        EXPECT_FALSE(readValue(RunKey, "Kestrova Vantrel", run)) << run;
    }

    std::string installed;
    std::string menu;
};

TEST_F(InstallerTest, InstallsAndTheFirstStartOffersAnUpdateCheck) {
    for (const char *file : {"vantrel.exe", "uninstall.exe", "Updates.ini",
                             "Languages\\english.lng", "Languages\\german.lng"})
        EXPECT_TRUE(FileExists(installed + file)) << file;
    std::string built = ReadFileBytes(ProgramFolder() + "\\vantrel.exe");
    EXPECT_FALSE(built.empty());
    EXPECT_TRUE(built == ReadFileBytes(installed + "vantrel.exe")) << "not the program built";
    EXPECT_TRUE(FileExists(menu + "Kestrova Vantrel.lnk"));
    EXPECT_TRUE(FileExists(menu + "Uninstall Kestrova Vantrel.lnk"));

    std::string text;
    EXPECT_TRUE(readValue(SettingsKey, "FirstRun", text));
    EXPECT_EQ("1", text);
    EXPECT_TRUE(readValue(RunKey, "Kestrova Vantrel", text));
    EXPECT_EQ("\"" + installed + "vantrel.exe\" -boot", text);
    EXPECT_TRUE(readValue(UninstallKey, "DisplayName", text));
    EXPECT_EQ("Kestrova Vantrel", text);
    EXPECT_TRUE(readValue(UninstallKey, "UninstallString", text));
    EXPECT_EQ("\"" + installed + "uninstall.exe\"", text);

    {
        // The half-second sleep after the answer gives the program time to store FirstRun before
        // the object leaves this scope and the registry is read.
        RunningProgram program(installed + "vantrel.exe", "");
        HWND box = program.waitForMessageBox("Kestrova Vantrel", "newer version", 60000);
        ASSERT_TRUE(box);
        AnswerMessageBox(box, IDNO);
        Sleep(500);
    }
    // A first start answered with No turns FirstRun from 1 into 0.
    EXPECT_TRUE(readValue(SettingsKey, "FirstRun", text));
    EXPECT_EQ("0", text);

    uninstall("/S");
    expectNothingElseLeft();
    EXPECT_FALSE(FileExists(installed));
}

TEST_F(InstallerTest, UninstallKeepsTheUndoDataOnlyWhenAsked) {
    struct Case {
        const char *arguments;
        bool kept;
    } cases[] = {{"/S /KEEPUNDO", true}, {"/S", false}};
    // After the first case the program file is gone, so the second case reinstalls before creating
    // the undo files again.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.arguments);
        if (!FileExists(installed + "vantrel.exe")) {
            ASSERT_EQ(0, runAndWait(WinePath(SETUP_EXE), "/S"));
        }
        // Empty undo data files are created in the install folder so the uninstaller has something
        // to keep or delete.
        for (const char *file : {"datarbk.dat", "datares.dat", "datarbk.bak"}) {
            FileHandle created;
            ASSERT_TRUE(created.open((installed + file).c_str(), GENERIC_WRITE, 0, CREATE_ALWAYS));
        }
        uninstall(c.arguments);
        expectNothingElseLeft();
        for (const char *file : {"datarbk.dat", "datares.dat", "datarbk.bak"})
            EXPECT_EQ(c.kept, FileExists(installed + file)) << file;
        // The install folder survives only when it still holds the kept undo files.
        EXPECT_EQ(c.kept, FileExists(installed));
    }
}

// No setup puts an older program over a newer one; the same version or a
// newer one installs.
TEST_F(InstallerTest, NeverInstallsOverANewerVersion) {
    std::string version;
    ASSERT_TRUE(readValue(UninstallKey, "DisplayVersion", version));
    std::string built = ReadFileBytes(ProgramFolder() + "\\vantrel.exe");
    ASSERT_FALSE(built.empty());
    struct Case {
        std::string installed;
        bool replaced;
    } cases[] = {{"99.0.0.0", false}, {version + ".1", false}, {version, true}, {"0.9.0.0", true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.installed);
        RegKey key;
        ASSERT_EQ(ERROR_SUCCESS, key.open(HKEY_LOCAL_MACHINE, UninstallKey, KEY_SET_VALUE));
        RegSetValueExA(key, "DisplayVersion", 0, REG_SZ,
                       reinterpret_cast<const BYTE *>(c.installed.c_str()),
                       static_cast<DWORD>(c.installed.size() + 1));
        key.close();
        // Marker bytes written over the installed program show afterwards whether setup put the
        // built program in its place.
        const std::string other = "MZ the installed program";
        FileHandle program;
        ASSERT_TRUE(
            program.open((installed + "vantrel.exe").c_str(), GENERIC_WRITE, 0, CREATE_ALWAYS));
        DWORD written = 0;
        WriteFile(program.get(), other.data(), static_cast<DWORD>(other.size()), &written, nullptr);
        program.close();

        EXPECT_EQ(c.replaced ? 0 : 2, runAndWait(WinePath(SETUP_EXE), "/S"));
        std::string now = ReadFileBytes(installed + "vantrel.exe");
        EXPECT_TRUE(now == (c.replaced ? built : other)) << now.size();
        std::string text;
        EXPECT_TRUE(readValue(UninstallKey, "DisplayVersion", text));
        EXPECT_EQ(c.replaced ? version : c.installed, text);
    }
    uninstall("/S");
}

// The uninstaller removes the setup programs the update check downloaded
// into the user's temporary folder, in the folders of both layouts.
TEST_F(InstallerTest, UninstallRemovesTheDownloadedSetups) {
    // TMP points at a scratch folder during the uninstall so the downloaded setups are looked for
    // there; it is restored before the checks run.
    ScratchFolder temp;
    char saved[1024] = "";
    GetEnvironmentVariableA("TMP", saved, sizeof saved);
    SetEnvironmentVariableA("TMP", temp.path().c_str());
    // Setups in numbered update subfolders and directly in KVR cover both layouts, and the whole
    // KVR folder must be gone afterwards.
    for (const char *file :
         {"KVR\\update0\\vtlsetup0.exe", "KVR\\update7\\vtlsetup0.exe", "KVR\\vtlsetup3.exe"})
        temp.write(file, "MZ a downloaded setup");
    uninstall("/S");
    SetEnvironmentVariableA("TMP", saved);
    expectNothingElseLeft();
    EXPECT_FALSE(FileExists(temp / "KVR")) << "downloaded setups left";
}

} // namespace
