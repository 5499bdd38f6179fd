// The whole start-up, run as a user would: vantrel.exe from a copy of its
// program folder, with the real settings key of the test prefix.
#include <gtest/gtest.h>
#include <regex>
#include <windows.h>

#include <commctrl.h>
#include <shlwapi.h>

#include "analysis/analysis_driver.h"
#include "base/globals.h"
#include "base/log.h"
#include "base/schedule.h"
#include "resources/resource.h"
#include "support/program_runner.h"
#include "support/scratch_folder.h"
#include "support/test_paths.h"
#include "support/windows_version_runner.h"
#include "wizard/program_start.h"

namespace {

// SetUp and TearDown delete this HKEY_LOCAL_MACHINE key, so every test starts with no stored
// settings.
const char SettingsKey[] = "Software\\Kestrova\\Vantrel";
// The wait, in milliseconds, used for windows to appear and programs to end.
const DWORD Wait = 60000;

// Returns `missing` both when the key cannot be opened and when the value is absent. Tests compare
// with the 0xDEADBEEF default to tell a value never written from a stored 0.
DWORD readDword(const char *name, DWORD missing = 0xDEADBEEF) {
    DWORD value = missing, size = sizeof value;
    HKEY key;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, SettingsKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return missing;
    if (RegQueryValueExA(key, name, nullptr, nullptr, reinterpret_cast<BYTE *>(&value), &size) !=
        ERROR_SUCCESS)
        value = missing;
    RegCloseKey(key);
    return value;
}

void setDword(const char *name, DWORD value) {
    HKEY key;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, SettingsKey, 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE *>(&value), sizeof value);
    RegCloseKey(key);
}

class ProgramStart : public ::testing::Test {
  protected:
    // Each test runs a fresh copy of the program folder, so the log next to that copy's
    // vantrel.exe starts out absent.
    void SetUp() override {
        SHDeleteKeyA(HKEY_LOCAL_MACHINE, SettingsKey);
        folder.copyTree(ProgramFolder(), "Vantrel");
        exe = folder / "Vantrel\\vantrel.exe";
        log = folder / "Vantrel\\vantrel_log.txt";
    }
    void TearDown() override { SHDeleteKeyA(HKEY_LOCAL_MACHINE, SettingsKey); }

    // Starts the program, closes its main window once it shows, and waits.
    void runToTheEnd(const std::string &arguments = "") {
        RunningProgram program(exe, arguments);
        ASSERT_TRUE(program.started());
        HWND frame = program.waitForWindow("Kestrova Vantrel", Wait);
        ASSERT_TRUE(frame) << "no window";
        PostMessageA(frame, WM_CLOSE, 0, 0);
        // Preset to 1, so an exit code that was never read does not pass as 0.
        DWORD code = 1;
        ASSERT_TRUE(program.waitForExit(Wait, &code));
        EXPECT_EQ(code, 0u);
    }

    ScratchFolder folder;
    std::string exe, log;
};

TEST_F(ProgramStart, NormalRunWritesHeaderAndClosingBanner) {
    runToTheEnd();
    std::string text = ReadFileBytes(log);
    // The log must start with a CRLF and the versioned banner. The next lines are an asctime-style
    // start time and a line with the Windows version and RAM, then a blank line, then any lines.
    // The text must end exactly with the Done banner and its CRLF.
    std::regex run("\r\n====== Kestrova Vantrel 1\\.5\\.10\\.0 ======\r\n"
                   "Started: [A-Z][a-z]{2} [A-Z][a-z]{2} [ 0-9]\\d \\d\\d:\\d\\d:\\d\\d \\d{4}\r\n"
                   "Windows \\d+\\.\\d+\\.\\d+ [^\r\n]*; \\d+MB RAM\r\n"
                   "\r\n"
                   "(.*\r\n)*"
                   "====== Done ======\r\n");
    EXPECT_TRUE(std::regex_match(text, run)) << text;
}

// With -boot and no schedule stored, no window opens and no log is written. Schedule is stored
// back as 0, while ScheduleTime stays absent.
TEST_F(ProgramStart, BootWithoutScheduleEndsSilently) {
    RunningProgram program(exe, "-boot");
    DWORD code = 1;
    ASSERT_TRUE(program.waitForExit(Wait, &code)) << "a window must not open";
    EXPECT_EQ(code, 0u);
    EXPECT_FALSE(FileExists(log)) << "nothing is logged";
    EXPECT_EQ(readDword("Schedule"), 0u) << "written back by the value object";
    EXPECT_EQ(readDword("ScheduleTime"), 0xDEADBEEFu);
}

TEST_F(ProgramStart, BootRunsOnlyWhenTheScheduleIsDue) {
    // Times here are minute numbers, and a day has 1440 minutes. The test expects 1000 minutes
    // back to be less than a day and not due, and 1500 minutes back to be due.
    DWORD now = MinuteNumber(CurrentTimeSeconds());
    setDword("Schedule", ScheduleDaily);
    setDword("ScheduleTime", now - 1000);
    {
        RunningProgram program(exe, "-boot");
        ASSERT_TRUE(program.waitForExit(Wait)) << "not due: no window";
    }
    // A start that is not due changes nothing and logs nothing.
    EXPECT_EQ(readDword("ScheduleTime"), now - 1000);
    EXPECT_FALSE(FileExists(log));

    setDword("ScheduleTime", now - 1500);
    runToTheEnd("-boot");
    // A due run moves ScheduleTime to the time of the run: within 5 minutes after `now`, not a day
    // after the old value.
    DWORD moved = readDword("ScheduleTime");
    EXPECT_GE(moved, now);
    EXPECT_LE(moved, now + 5);
    EXPECT_NE(ReadFileBytes(log).find("====== Done ======"), std::string::npos);
}

// Without the Languages folder, a fixed message shows and the exit code is 1. The start banner is
// still logged, because the log opens before the language load, but there is no Done banner.
TEST_F(ProgramStart, WithoutLanguageFilesTheFixedMessageShows) {
    DeleteTree(folder / "Vantrel\\Languages");
    RunningProgram program(exe, "");
    HWND box = program.waitForWindow("Kestrova Vantrel", Wait);
    ASSERT_TRUE(box);
    EXPECT_EQ(MessageBoxText(box), "Cannot load language file!");
    CloseMessageBox(box);
    DWORD code = 0;
    ASSERT_TRUE(program.waitForExit(Wait, &code));
    EXPECT_EQ(code, 1u);
    std::string text = ReadFileBytes(log);
    EXPECT_NE(text.find("====== Kestrova Vantrel"), std::string::npos);
    EXPECT_EQ(text.find("====== Done ======"), std::string::npos);
}

TEST_F(ProgramStart, SecondInstanceSaysSoAndEnds) {
    RunningProgram first(exe, "");
    HWND frame = first.waitForWindow("Kestrova Vantrel", Wait);
    ASSERT_TRUE(frame);

    {
        RunningProgram second(exe, "");
        HWND box = second.waitForWindow("Kestrova Vantrel", Wait);
        ASSERT_TRUE(box);
        std::string message = MessageBoxText(box);
        // rfind(…, 0) == 0 tests that the message starts with the program name and a space.
        EXPECT_EQ(message.rfind("Kestrova Vantrel ", 0), 0u) << message;
        EXPECT_EQ(message.back(), '.');
        CloseMessageBox(box);
        EXPECT_TRUE(second.waitForExit(Wait));
    }
    {
        // The second -boot start ends without reading settings: Schedule stays absent, whereas the
        // -boot start without a running copy wrote 0.
        RunningProgram scheduled(exe, "-boot");
        EXPECT_TRUE(scheduled.waitForExit(Wait)) << "a scheduled second start ends silently";
    }
    EXPECT_EQ(readDword("Schedule"), 0xDEADBEEFu) << "and reads no setting";

    PostMessageA(frame, WM_CLOSE, 0, 0);
    ASSERT_TRUE(first.waitForExit(Wait));
    std::string text = ReadFileBytes(log);
    // Counts the start banners. Both visible starts write one into the shared log and the
    // scheduled start writes none, so there are 2. Only the first instance reaches the Done
    // banner, so it appears once.
    size_t banners = 0;
    for (size_t at = text.find("====== Kestrova"); at != std::string::npos;
         at = text.find("====== Kestrova", at + 1))
        ++banners;
    EXPECT_EQ(banners, 2u);
    EXPECT_EQ(text.find("====== Done ======"), text.rfind("====== Done ======"));
}

// The wizard of a running program: the frame with its About button, after
// answering the update prompt of a first start.
HWND wizardFrame(RunningProgram &program) {
    // Polls for up to Wait ms. A window with the program's title but no About control is treated
    // as a message box. If its text mentions "running" it gives up; otherwise it answers No and
    // looks again after 200 ms.
    DWORD start = GetTickCount();
    while (GetTickCount() - start < Wait) {
        HWND window = program.waitForWindow("Kestrova Vantrel", Wait);
        if (!window)
            return nullptr;
        if (GetDlgItem(window, IDC_ABOUT))
            return window;
        if (MessageBoxText(window).find("running") != std::string::npos)
            return nullptr; // "already running": not the wizard
        AnswerMessageBox(window, IDNO);
        Sleep(200);
    }
    return nullptr;
}

// Closing the wizard in the middle of an analysis of a large temporary
// folder: the worker is asked to stop, the program ends with its log closed,
// and the next start opens the wizard (no copy of it is left running).
TEST_F(ProgramStart, ClosingDuringAnAnalysisEndsTheProgram) {
    // 60 folders of 100 files each make 6000 files, so the analysis is still under way when the
    // window is closed.
    for (int f = 0; f < 60; ++f)
        for (int n = 0; n < 100; ++n)
            folder.write("Temp\\Big\\" + std::to_string(f) + "\\file" + std::to_string(n) + ".tmp",
                         "x");
    char savedTmp[MAX_PATH] = "";
    GetEnvironmentVariableA("TMP", savedTmp, sizeof savedTmp);
    // The child program inherits TMP when it starts, so the variable is set only for that start.
    // It is restored right after, and removed again (nullptr) if it had been empty.
    SetEnvironmentVariableA("TMP", (folder / "Temp\\Big").c_str());
    {
        RunningProgram program(exe, "");
        SetEnvironmentVariableA("TMP", savedTmp[0] ? savedTmp : nullptr);
        HWND frame = wizardFrame(program);
        ASSERT_TRUE(frame) << "no wizard";
        PostMessageA(frame, PSM_PRESSBUTTON, PSBTN_NEXT, 0);
        HWND start = nullptr;
        // The analysis page and its start button are polled up to 100 times, 100 ms apart.
        for (int tries = 0; tries < 100 && !start; ++tries) {
            Sleep(100);
            HWND page = reinterpret_cast<HWND>(SendMessageA(frame, PSM_GETCURRENTPAGEHWND, 0, 0));
            start = page ? GetDlgItem(page, IDC_START) : nullptr;
        }
        ASSERT_TRUE(start) << "no analysis page";
        PostMessageA(start, BM_CLICK, 0, 0);
        // Gives the scan 1.5 s to begin before WM_CLOSE. The program must then end within 20 s
        // with code 0.
        Sleep(1500);
        PostMessageA(frame, WM_CLOSE, 0, 0);
        DWORD code = 1;
        ASSERT_TRUE(program.waitForExit(20000, &code)) << "the program did not end";
        EXPECT_EQ(code, 0u);
    }
    std::string text = ReadFileBytes(log);
    EXPECT_NE(text.find("* Searching path"), std::string::npos) << "the analysis had begun";
    // 20 is the length of "====== Done ======\r\n", so the banner must be the last bytes of the
    // log and nothing was written after it.
    EXPECT_EQ(text.size() - text.rfind("====== Done ======\r\n"), 20u) << text;

    RunningProgram again(exe, "");
    HWND frame = wizardFrame(again);
    ASSERT_TRUE(frame) << "a new start must open the wizard";
    PostMessageA(frame, WM_CLOSE, 0, 0);
    EXPECT_TRUE(again.waitForExit(Wait));
}

// The end of the program's workers, in this test program.
class WorkerEnd : public ::testing::Test {
  protected:
    void SetUp() override {
        // LogOpen writes into ModuleDirectory, pointed here at a scratch folder. CancelRequested
        // is cleared before and after each test, so a stop request does not carry over into the
        // next test.
        strcpy(ModuleDirectory, logFolder.path().c_str());
        CancelRequested = false;
        LogOpen();
    }
    void TearDown() override {
        LogClose();
        CancelRequested = false;
    }
    ScratchFolder logFolder;
};

// A worker that looks at the cancel flag, as the scans do.
DWORD WINAPI cooperativeWorker(void *) {
    // Returns 7 only after it sees the flag, so exit code 7 shows that the thread ended by itself
    // and was not terminated.
    while (!CancelRequested) {
        LogWrite("* working\n");
        Sleep(1);
    }
    return 7;
}

// A worker that never looks and writes the log without pause.
DWORD WINAPI stubbornWorker(void *) {
    // Never returns, so only termination ends this thread.
    for (;;)
        LogWrite("* %s %d\n", "a line of a worker that does not stop", 12345);
}

TEST_F(WorkerEnd, WorkersAreAskedToStopBeforeAnyIsTerminated) {
    HANDLE thread = CreateThread(nullptr, 0, cooperativeWorker, nullptr, 0, nullptr);
    WorkerThread = thread;
    Sleep(50);
    // StopWorkerThreads must see the thread end within 5000 ms, return true and clear
    // WorkerThread.
    EXPECT_TRUE(StopWorkerThreads(5000));
    EXPECT_EQ(WorkerThread, nullptr);
    DWORD code = 0;
    GetExitCodeThread(thread, &code);
    EXPECT_EQ(code, 7u) << "it ended by itself";
    CloseHandle(thread);

    LogClose();
    std::string text = ReadFileBytes(logFolder / "vantrel_log.txt");
    EXPECT_EQ(text.size() - text.rfind("====== Done ======\r\n"), 20u);
    // A write after LogClose must leave the file byte for byte as it was.
    LogWrite("* after the close\n");
    EXPECT_EQ(ReadFileBytes(logFolder / "vantrel_log.txt"), text) << "nothing after the close";
}

// A worker terminated while it writes the log may leave the log's lock held
// for ever: the end of the program must not wait for it. Run in a process of
// its own, which ends the way the program does; the parent sees it end.
TEST_F(WorkerEnd, AWorkerThatOutlivesTheWaitCannotKeepTheProgramAlive) {
    // Runs only under the "winxp" setting; anywhere else the test returns at once and passes.
    if (!UnderWindowsVersion("winxp"))
        return;
    HANDLE thread = CreateThread(nullptr, 0, stubbornWorker, nullptr, 0, nullptr);
    ApplyThread = thread;
    Sleep(100);
    DWORD start = GetTickCount();
    // Within 300 ms the worker does not stop, so false is expected. The call, including whatever
    // follows the wait, must still return in under 3 s.
    ASSERT_FALSE(StopWorkerThreads(300));
    EXPECT_LT(GetTickCount() - start, 3000u);
    // Ends the process with 1 if an expectation has failed, otherwise 0. Reaching the next line
    // means it returned, which fails the test.
    EndAfterTerminatedWorker(::testing::Test::HasFailure() ? 1 : 0);
    ADD_FAILURE() << "the process should have ended";
}

} // namespace
