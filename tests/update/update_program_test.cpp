// The whole update under Wine: the real program (built with the test key)
// asks the vendor service, which offers the setup program the build made,
// signed with the test key. Yes downloads, verifies and starts it; a changed
// byte or another key starts nothing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <shlwapi.h>
#include <string>

#include "base/globals.h"
#include "resources/resource.h"
#include "support/program_runner.h"
#include "support/scratch_folder.h"
#include "support/test_paths.h"

namespace {

const DWORD Wait = 60000;

HWND findSetupWindow() {
    return FindWindowA(nullptr, "Kestrova Vantrel Setup");
}

void endProcessOf(HWND window) {
    DWORD id = 0;
    GetWindowThreadProcessId(window, &id);
    HANDLE process = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, id);
    if (!process)
        return;
    TerminateProcess(process, 1);
    WaitForSingleObject(process, 5000);
    CloseHandle(process);
}

class UpdateProgramTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const char *address = std::getenv("VANTREL_TEST_SERVER");
        ASSERT_TRUE(address) << "run through with-service.sh (tools/test.sh does)";
        server = address;
        SHDeleteKeyA(HKEY_LOCAL_MACHINE, SettingsKeyPath);
        folder.copyTree(WinePath(SIGNED_PROGRAM_DIR), "Vantrel");
        exe = folder / "Vantrel\\vantrel.exe";
        GetEnvironmentVariableA("TMP", savedTemp, sizeof savedTemp);
        SetEnvironmentVariableA("TMP", temp.path().c_str());
    }
    void TearDown() override {
        SetEnvironmentVariableA("TMP", savedTemp);
        SHDeleteKeyA(HKEY_LOCAL_MACHINE, SettingsKeyPath);
    }

    // Presses the running program's "CheckVersion" and answers Yes.
    void checkAndAnswerYes(RunningProgram &program, const std::string &path) {
        folder.write("Vantrel\\Updates.ini", server + path + "\r\n");
        HWND frame = program.waitForWindow("Kestrova Vantrel", Wait);
        ASSERT_TRUE(frame);
        HWND button = GetDlgItem(frame, IDC_CHECK_VERSION);
        ASSERT_TRUE(button);
        PostMessageA(frame, WM_COMMAND, MAKEWPARAM(IDC_CHECK_VERSION, BN_CLICKED),
                     reinterpret_cast<LPARAM>(button));
        HWND question = program.waitForMessageBox("Kestrova Vantrel", "newer version", Wait);
        ASSERT_TRUE(question);
        AnswerMessageBox(question, IDYES);
    }

    std::string server;
    ScratchFolder folder;
    ScratchFolder temp;
    std::string exe;
    char savedTemp[1024] = "";
};

TEST_F(UpdateProgramTest, SignedSetupProgramIsStarted) {
    RunningProgram program(exe, "");
    ASSERT_TRUE(program.started());
    ASSERT_NO_FATAL_FAILURE(checkAndAnswerYes(program, "/update/check.asp"));
    HWND setup = nullptr;
    for (int i = 0; i < 600 && !(setup = findSetupWindow()); ++i)
        Sleep(100);
    ASSERT_TRUE(setup) << ReadFileBytes(folder / "Vantrel\\vantrel_log.txt");
    endProcessOf(setup);
    std::string setupProgram = ReadFileBytes(WinePath(SETUP_EXE));
    EXPECT_FALSE(setupProgram.empty());
    EXPECT_TRUE(setupProgram == ReadFileBytes(temp / "KVR\\vtlsetup0.exe")) << "not the setup";
    std::string log = ReadFileBytes(folder / "Vantrel\\vantrel_log.txt");
    EXPECT_NE(std::string::npos, log.find("--------Installing update--------")) << log;
}

TEST_F(UpdateProgramTest, ChangedOrForeignSetupProgramIsNotStarted) {
    for (const char *path : {"/misbehave/update/tampered", "/misbehave/update/other-key"}) {
        SCOPED_TRACE(path);
        RunningProgram program(exe, "");
        ASSERT_TRUE(program.started());
        ASSERT_NO_FATAL_FAILURE(checkAndAnswerYes(program, path));
        HWND refused = program.waitForMessageBox("Kestrova Vantrel", "signature", Wait);
        ASSERT_TRUE(refused);
        AnswerMessageBox(refused, IDOK);
        EXPECT_FALSE(findSetupWindow());
        EXPECT_FALSE(FileExists(temp / "KVR\\vtlsetup0.exe"));
        std::string log = ReadFileBytes(folder / "Vantrel\\vantrel_log.txt");
        EXPECT_NE(std::string::npos, log.find("not started: signature does not match")) << log;
    }
}

} // namespace
