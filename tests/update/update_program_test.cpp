// The whole update under Wine: the real program (built with the test key)
// asks the vendor service, which offers the setup program the build made
// with a statement signed with the test key. Yes downloads, verifies and
// starts it; a changed byte, another key or an older version starts nothing.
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

    // Presses the running program's "CheckVersion" and, with `answerYes`,
    // answers Yes to the question.
    void check(RunningProgram &program, const std::string &path, bool answerYes = true) {
        folder.write("Vantrel\\Updates.ini", server + path + "\r\n");
        HWND frame = program.waitForWindow("Kestrova Vantrel", Wait);
        ASSERT_TRUE(frame);
        HWND button = GetDlgItem(frame, IDC_CHECK_VERSION);
        ASSERT_TRUE(button);
        PostMessageA(frame, WM_COMMAND, MAKEWPARAM(IDC_CHECK_VERSION, BN_CLICKED),
                     reinterpret_cast<LPARAM>(button));
        if (!answerYes)
            return;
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
    ASSERT_NO_FATAL_FAILURE(check(program, "/update/check.asp"));
    HWND setup = nullptr;
    for (int i = 0; i < 600 && !(setup = findSetupWindow()); ++i)
        Sleep(100);
    ASSERT_TRUE(setup) << ReadFileBytes(folder / "Vantrel\\vantrel_log.txt");
    endProcessOf(setup);
    std::string setupProgram = ReadFileBytes(WinePath(SETUP_EXE));
    EXPECT_FALSE(setupProgram.empty());
    EXPECT_TRUE(setupProgram == ReadFileBytes(temp / "KVR\\update0\\vtlsetup0.exe"))
        << "not the setup";
    std::string log = ReadFileBytes(folder / "Vantrel\\vantrel_log.txt");
    EXPECT_NE(std::string::npos, log.find("--------Installing update--------")) << log;
}

TEST_F(UpdateProgramTest, ChangedForeignOrOlderSetupProgramIsNotStarted) {
    struct Case {
        const char *path;
        bool asked; // the statement holds; the file does not
        const char *shown;
        const char *logged;
    } cases[] = {
        {"/update/setup-tampered.txt", true, "signature", "not started: hash does not match"},
        {"/update/setup-other-key.txt", false, "signature",
         "not started: signature does not match"},
        {"/update/older.txt", false, "not newer",
         "not started: version 1.5.0.0 is not newer than "},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        RunningProgram program(exe, "");
        ASSERT_TRUE(program.started());
        ASSERT_NO_FATAL_FAILURE(check(program, c.path, c.asked));
        HWND refused = program.waitForMessageBox("Kestrova Vantrel", c.shown, Wait);
        ASSERT_TRUE(refused);
        AnswerMessageBox(refused, IDOK);
        EXPECT_FALSE(findSetupWindow());
        EXPECT_FALSE(FileExists(temp / "KVR"));
        std::string log = ReadFileBytes(folder / "Vantrel\\vantrel_log.txt");
        EXPECT_NE(std::string::npos, log.find(c.logged)) << log;
    }
}

} // namespace

namespace {

// The key bytes of a generated key source ("0x06, 0x02, ..."), after the
// blob's 20-byte header: the modulus.
std::string modulusOf(const std::string &source) {
    std::string bytes;
    for (size_t at = source.find("0x"); at != std::string::npos; at = source.find("0x", at + 4))
        bytes += static_cast<char>(std::strtol(source.substr(at + 2, 2).c_str(), nullptr, 16));
    return bytes.size() > 20 ? bytes.substr(20) : "";
}

// The shipped program trusts the vendor's key and not the key the tests
// sign with; only the test build of the program trusts that one.
TEST(UpdateKey, ShippedProgramTrustsOnlyTheVendorsKey) {
    std::string vendor = modulusOf(ReadFileBytes(WinePath(VENDOR_KEY_SOURCE)));
    std::string test = modulusOf(ReadFileBytes(WinePath(TEST_KEY_SOURCE)));
    ASSERT_GE(vendor.size(), 256u);
    ASSERT_EQ(256u, test.size());
    std::string shipped = ReadFileBytes(ProgramFolder() + "\\vantrel.exe");
    std::string signedProgram = ReadFileBytes(WinePath(SIGNED_PROGRAM_DIR) + "\\vantrel.exe");
    ASSERT_FALSE(shipped.empty());
    ASSERT_FALSE(signedProgram.empty());
    EXPECT_NE(std::string::npos, shipped.find(vendor));
    EXPECT_EQ(std::string::npos, shipped.find(test));
    EXPECT_NE(std::string::npos, signedProgram.find(test));
    EXPECT_EQ(std::string::npos, signedProgram.find(vendor));
}

} // namespace
