// Undoing sessions against the real registry, files and win.ini of the test
// prefix: which sessions are undone and in what order, what the rollback
// file keeps byte for byte, how failures are counted and told, and the page
// in both of its modes.
#include <gtest/gtest.h>


#include <string>
#include <vector>
#include <windows.h>

#include "analysis/analysis_driver.h"
#include "base/globals.h"
#include "base/ini_file.h"
#include "base/language_file.h"
#include "changes/change_operations.h"
#include "changes/rollback.h"
#include "changes/rollback_page.h"
#include "changes/session_files.h"
#include "portable/session_samples.h"
#include "report/final_report.h"
#include "resources/resource.h"
#include "support/captured_log.h"
#include "support/dialog_answer.h"
#include "support/page_host.h"
#include "support/registry_command.h"
#include "support/registry_fixture.h"
#include "support/scratch_folder.h"
#include "support/session_files_folder.h"
#include "support/win_ini_guard.h"

namespace {

// Each session restores NetKey's "Window" DWORD under HKLM to its own number, so the value left
// after an undo shows which session ran last.
const char NetKey[] = "Software\\Test\\Net";
const char RunKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";

// The program folder, and with it both session files, in a scratch folder;
// the registry roots and win.ini of the test's own.
class Rollback : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(UseEnglishTexts());
        UseSessionFilesIn(folder.path());
        rebootNeeded = false;
        ReviewMode = false;
        // Run starts as "other.exe" and load starts empty, so every undone item shows up appended
        // after them.
        winIni.write("[windows]\r\nRun=other.exe\r\nload=\r\n");
    }
    void TearDown() override {
        rollbackSessions.clear();
        historySessions.clear();
        ReviewMode = false;
        Findings.reset();
    }

    // Session n undoes a pass that changed one setting, removed a Run value,
    // a win.ini item of each line and a Startup-folder file.
    RollbackSession session(int n) {
        // For n = 2 the session sets Window to 2 and recreates the HKCU Run value agent2 as
        // "c:\\agent2.exe". It adds run2.exe to the win.ini run line and load2.exe to load,
        // rewrites agent2.lnk with "link 2", and needs a restart; sessions 1 and 3 do not.
        RollbackSession s;
        std::string number = std::to_string(n);
        s.internetRestore.push_back(MakeCommand(CommandSetValue, HiveLocalMachine, NetKey,
                                                   "Window", REG_DWORD, number.c_str()));
        RegistryBackupEntry run;
        run.hive = HiveCurrentUser;
        run.keyPath = RunKey;
        run.valueName = "agent" + number;
        run.valueType = REG_SZ;
        // The stored REG_SZ data carries its terminating NUL byte, as registry string data does.
        run.data = "c:\\agent" + number + ".exe" + std::string(1, '\0');
        s.startupBackup.push_back(run);
        s.winIniRun = {"run" + number + ".exe"};
        s.winIniLoad = {"load" + number + ".exe"};
        s.startupFiles = {{startupFile(n), "link " + number}};
        s.rebootNeeded = n == 2 ? 1 : 0;
        return s;
    }
    std::string startupFile(int n) { return folder / ("agent" + std::to_string(n) + ".lnk"); }
    std::string winIniLine(const char *key) { return winIni.line(key); }
    // Appends three sessions and a history record; returns each session's
    // offset in the rollback file.
    std::vector<uint32_t> threeSessions() {
        std::vector<uint32_t> offsets;
        for (int n = 1; n <= 3; ++n) {
            RollbackSession s = session(n);
            appendRollbackSession(s);
            // appendRollbackSession records where the session starts in the file, so a cut can be
            // checked against the exact byte prefix.
            offsets.push_back(s.fileOffset);
        }
        // A history session is written too, to show the rollback leaves the history file
        // untouched.
        appendHistorySession(sampleFindings());
        return offsets;
    }

    ScratchFolder folder;
    RegistryOverride machine{HKEY_LOCAL_MACHINE};
    RegistryOverride user{HKEY_CURRENT_USER};
    WinIniGuard winIni;
};

// Choosing line k undoes the newest k + 1 sessions, newest first; the file
// keeps exactly the header and the older sessions; the history is untouched.
TEST_F(Rollback, UndoesTheNewestSessionsNewestFirstAndCutsTheFileBehindTheOlderOnes) {
    struct Case {
        int count;
        const char *window;       // the setting after the undo: the oldest undone session's
        const char *runLine;      // win.ini "run" afterwards
        bool restart;             // session 2 needed a restart
    };
    // With count 2, sessions 3 and then 2 are undone. Window ends at "2" because the oldest undone
    // session is written last, run gets run3 then run2, and a restart is needed because session 2
    // is among them.
    const Case cases[] = {
        {1, "3", "other.exe;run3.exe", false},
        {2, "2", "other.exe;run3.exe;run2.exe", true},
        {3, "1", "other.exe;run3.exe;run2.exe;run1.exe", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.count);
        DeleteFileA(RollbackFilePath);
        DeleteFileA(HistoryFilePath);
        rollbackSessions.clear();
        historySessions.clear();
        winIni.write("[windows]\r\nRun=other.exe\r\nload=\r\n");
        for (int n = 1; n <= 3; ++n)
            DeleteFileA(startupFile(n).c_str());
        std::vector<uint32_t> offsets = threeSessions();
        const std::string rollbackBefore = ReadFileBytes(RollbackFilePath);
        const std::string historyBefore = ReadFileBytes(HistoryFilePath);

        CapturedLog log;
        RollbackOutcome outcome = rollBackNewestSessions(c.count);
        std::string expectedLog =
            "!!!!!! Rolling back last " + std::to_string(c.count) + " sessions !!!!!!\n";
        // One log line per undone session, newest first: for count 2 that is n = 3, then n = 2.
        for (int n = 3; n > 3 - c.count; --n)
            expectedLog += "+ Create registry value 80000002\\Software\\Test\\Net Window='" +
                           std::to_string(n) + "'\n";
        expectedLog += "!!!!!! Rollback complete !!!!!!\n";
        EXPECT_EQ(log.take(), expectedLog);
        EXPECT_EQ(outcome.sessions, c.count);
        EXPECT_EQ(outcome.failures, 0);
        EXPECT_TRUE(outcome.fileCut);
        EXPECT_EQ(rebootNeeded.load(), c.restart);

        // The file ends where the oldest undone session began: count 1 cuts at offsets[2] (session
        // 3), and count 3 cuts at offsets[0], which leaves only the header.
        EXPECT_EQ(ReadFileBytes(RollbackFilePath),
                  rollbackBefore.substr(0, offsets[3 - c.count]))
            << "the header and the older sessions, byte for byte";
        EXPECT_EQ(ReadFileBytes(HistoryFilePath), historyBefore);
        EXPECT_EQ(rollbackSessions.size(), size_t(3 - c.count)) << "reloaded from the file";
        EXPECT_EQ(historySessions.size(), 1u);

        EXPECT_EQ(machine.readDword(NetKey, "Window"), DWORD(atoi(c.window)));
        EXPECT_EQ(winIniLine("Run"), c.runLine);
        for (int n = 1; n <= 3; ++n) {
            // Session n is undone when n > 3 - count; for count 1 only n = 3 is.
            bool undone = n > 3 - c.count;
            EXPECT_EQ(user.valueExists(RunKey, ("agent" + std::to_string(n)).c_str()), undone);
            EXPECT_EQ(FileExists(startupFile(n)), undone);
        }
        if (c.count == 3) {
            EXPECT_EQ(winIniLine("load"), "load3.exe;load2.exe;load1.exe");
            EXPECT_EQ(ReadFileBytes(startupFile(2)), "link 2");
            // Read back as a string, the restored value shows its text without the stored NUL.
            EXPECT_EQ(user.readString(RunKey, "agent1"), "c:\\agent1.exe");
        }
    }
}

// A restore that fails is counted, logged and told apart from a full undo;
// a deletion whose target is already gone has nothing left to undo.
TEST_F(Rollback, FailedRestoresAreCountedAndToldApart) {
    RollbackSession s;
    // The deletion of a value that never existed has nothing to undo and is not a failure, and
    // Delay is set. The set under Software\\NoSuchRoot with the unusual hive value and the startup
    // file in a folder that does not exist fail, giving the 2 failures.
    s.performanceRestore = {
        MakeCommand(CommandDeleteValue, HiveCurrentUser, "Control Panel\\Desktop",
                       "NeverThere", REG_SZ, ""),
        MakeCommand(CommandSetValue, 0x80000009u, "Software\\NoSuchRoot", "x", REG_SZ, "1"),
        MakeCommand(CommandSetValue, HiveCurrentUser, "Control Panel\\Desktop", "Delay",
                       REG_SZ, "400")};
    s.startupFiles = {{folder / "missing folder\\agent.lnk", "link"}};
    appendRollbackSession(s);

    CapturedLog log;
    RollbackOutcome outcome = rollBackNewestSessions(1);
    EXPECT_EQ(outcome.failures, 2);
    std::string text = log.take();
    EXPECT_NE(text.find("! 2 changes could not be undone\n!!!!!! Rollback complete !!!!!!\n"),
              std::string::npos)
        << text;
    EXPECT_EQ(user.readString("Control Panel\\Desktop", "Delay"), "400")
        << "the other restores still ran";

    // Any failure picks the partly-restored text. An uncut file appends a CRLF and the
    // Rollback_file_not_cut text to whichever text applies.
    EXPECT_EQ(rollbackOutcomeText(0, true), GetText("wizRollback", "Settings_restored"));
    EXPECT_EQ(rollbackOutcomeText(2, true), GetText("wizRollback", "Settings_partly_restored"));
    EXPECT_NE(rollbackOutcomeText(2, true), rollbackOutcomeText(0, true));
    EXPECT_EQ(rollbackOutcomeText(0, false), std::string(GetText("wizRollback",
                                                                 "Settings_restored")) +
                                                 "\r\n" +
                                                 GetText("wizRollback", "Rollback_file_not_cut"));
}

// When the file cannot be cut, the undone sessions stay on offer; undoing
// them again reaches the same state, adds no win.ini item twice and reports
// the same outcome.
TEST_F(Rollback, SessionsThatStayInAnUncutFileUndoAlikeASecondTime) {
    std::vector<uint32_t> offsets = threeSessions();
    // A value the pass had created: its undo deletes it.
    RollbackSession created = session(4);
    // Session 4's restore deletes a value, so that undo can run twice while the value stays gone.
    created.performanceRestore = {MakeCommand(CommandDeleteValue, HiveCurrentUser,
                                                 "Control Panel\\Desktop", "Added", REG_SZ, "")};
    appendRollbackSession(created);
    user.setString("Control Panel\\Desktop", "Added", "by the pass");
    const std::string before = ReadFileBytes(RollbackFilePath);

    RollbackOutcome first;
    {
        // Another program holds the file: it can be read but not written.
        HANDLE holder = CreateFileA(RollbackFilePath, GENERIC_READ, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(holder, INVALID_HANDLE_VALUE);
        CapturedLog log;
        first = rollBackNewestSessions(2);
        CloseHandle(holder);
        std::string text = log.take();
        EXPECT_NE(text.find("could not be cut back"), std::string::npos) << text;
    }
    // The restores all ran, but the file is byte for byte unchanged and all four sessions stay
    // listed.
    EXPECT_FALSE(first.fileCut);
    EXPECT_EQ(first.failures, 0);
    EXPECT_EQ(ReadFileBytes(RollbackFilePath), before);
    EXPECT_EQ(rollbackSessions.size(), 4u) << "still offered";
    const std::string runAfterFirst = winIniLine("Run");
    EXPECT_EQ(runAfterFirst, "other.exe;run4.exe;run3.exe");
    EXPECT_FALSE(user.valueExists("Control Panel\\Desktop", "Added"));

    // The second undo repeats sessions 4 and 3 with the file now writable. The unchanged Run line
    // shows items already present are not added again, the missing "Added" value is no failure,
    // and the file is cut where session 3 begins (offsets[2]).
    RollbackOutcome second = rollBackNewestSessions(2);
    EXPECT_EQ(second.failures, first.failures);
    EXPECT_TRUE(second.fileCut);
    EXPECT_EQ(winIniLine("Run"), runAfterFirst) << "no item twice";
    EXPECT_EQ(winIniLine("load"), "load4.exe;load3.exe");
    EXPECT_EQ(ReadFileBytes(RollbackFilePath), before.substr(0, offsets[2]));
    EXPECT_EQ(rollbackSessions.size(), 2u);
}

TEST_F(Rollback, SessionLineShowsTheDayAndTheTime) {
    SessionTime time = {2026, 12, 0, 6, 17, 54, 3, 0};
    // The line starts with the two-digit day and the month name, followed by the time in
    // parentheses, which must include the minutes.
    std::string line = sessionLine(time);
    EXPECT_EQ(line.substr(0, 18), "06 December 2026 (") << line;
    EXPECT_EQ(line.back(), ')');
    EXPECT_NE(line.find("54"), std::string::npos) << line;
}

TEST_F(Rollback, ReviewLoadsTheChosenHistorySessionKeepingTheConnectionType) {
    FindingsRecord older = sampleFindings(), newer;
    older.downloadKbps = 111;
    newer.downloadKbps = 222;
    appendHistorySession(older);
    appendHistorySession(newer);
    Findings.reset();
    Findings.ConnectionType = 2;
    Findings.InvalidClsids.resize(5);

    EXPECT_FALSE(loadHistoryIntoFindings(2));
    ASSERT_TRUE(loadHistoryIntoFindings(1)) << "the second line is the older session";
    EXPECT_EQ(Findings.downloadKbps, 111);
    // The connection type stays as it was in the current findings and is not taken from the loaded
    // record.
    EXPECT_EQ(Findings.ConnectionType, 2);
    EXPECT_EQ(Findings.InvalidClsids.size(), older.InvalidClsids.size());
    EXPECT_EQ(Findings.StartupFindings.CURun.size(), 1u) << "the selected entry only";
    ASSERT_TRUE(loadHistoryIntoFindings(0));
    EXPECT_EQ(Findings.downloadKbps, 222);
}

TEST_F(Rollback, EmptyingTheHistoryDeletesTheFileOrChangesNothing) {
    appendHistorySession(sampleFindings());
    {
        // Held open by another program: it cannot be deleted.
        HANDLE holder = CreateFileA(HistoryFilePath, GENERIC_READ, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(holder, INVALID_HANDLE_VALUE);
        // While the file is held, the in-memory list is also kept, so list and file still agree.
        EXPECT_FALSE(emptyHistory());
        CloseHandle(holder);
        EXPECT_EQ(historySessions.size(), 1u);
        EXPECT_TRUE(FileExists(HistoryFilePath));
    }
    EXPECT_TRUE(emptyHistory());
    EXPECT_TRUE(historySessions.empty());
    EXPECT_FALSE(FileExists(HistoryFilePath));
}

// The page in both modes, worked as the sheet and the user would.
TEST_F(Rollback, PageListsNewestFirstAndRunsTheRollbackFromTheChosenLine) {
    threeSessions();
    PageHost host{IDD_ROLLBACK, RollbackPageProc};

    ReviewMode = true;
    ASSERT_TRUE(host.open());
    HWND list = host.item(IDC_SESSIONS);
    // In review mode the list shows the history sessions, of which there is one.
    EXPECT_EQ(SendMessageA(list, LB_GETCOUNT, 0, 0), 1);
    EXPECT_EQ(host.text(IDC_RESTORE_TEXT), GetText("wizRollback", "Select_execution_date"));
    EXPECT_TRUE(host.visible(IDC_EMPTY_HISTORY));
    // Returning -1 from PSN_WIZNEXT keeps the sheet on this page.
    EXPECT_EQ(host.notify(PSN_WIZNEXT), -1) << "nothing selected: nothing happens";
    EXPECT_EQ(host.notify(PSN_WIZBACK), IDD_INTRO);
    historySessions.clear();
    // PSN_SETACTIVE rebuilds the page, and the empty-history button shows only in review mode with
    // a non-empty history.
    host.notify(PSN_SETACTIVE);
    EXPECT_FALSE(host.visible(IDC_EMPTY_HISTORY)) << "no history to delete";

    ReviewMode = false;
    host.notify(PSN_SETACTIVE);
    EXPECT_FALSE(host.visible(IDC_EMPTY_HISTORY));
    EXPECT_EQ(host.text(IDC_RESTORE_TEXT),
              GetText("wizRollback", "Select_recovery_spot_to_roll_settings_back"));
    ASSERT_EQ(SendMessageA(list, LB_GETCOUNT, 0, 0), 3);
    for (int line = 0; line < 3; ++line) {
        char text[300] = "";
        SendMessageA(list, LB_GETTEXT, line, reinterpret_cast<LPARAM>(text));
        EXPECT_EQ(text, sessionLine(rollbackSessions[2 - line].time));
    }
    EXPECT_EQ(host.notify(PSN_WIZNEXT), -1);
    EXPECT_EQ(rollbackSessions.size(), 3u);

    SendMessageA(list, LB_SETCURSEL, 1, 0);
    CapturedLog log;
    EXPECT_EQ(host.notify(PSN_WIZNEXT), -1) << "the page stays until the worker is done";
    EXPECT_EQ(host.notify(PSN_QUERYCANCEL), TRUE) << "no closing halfway through the restore";
    DWORD start = GetTickCount();
    MSG message;
    // The rollback runs on a worker that reports through messages, so they are pumped until the
    // page hides the list, giving up after 20 s.
    while (host.visible(IDC_SESSIONS) && GetTickCount() - start < 20000) {
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageA(&message);
        Sleep(10);
    }
    EXPECT_FALSE(host.visible(IDC_SESSIONS));
    EXPECT_EQ(host.text(IDC_RESTORE_TEXT), GetText("wizRollback", "Settings_restored"));
    // 43 is the exact length of the header line, newline included.
    EXPECT_EQ(log.take().substr(0, 43), "!!!!!! Rolling back last 2 sessions !!!!!!\n");
    EXPECT_EQ(rollbackSessions.size(), 1u);
    EXPECT_TRUE(rebootNeeded) << "session 2 had changed settings that need a restart";
    EXPECT_EQ(host.notify(PSN_QUERYCANCEL), FALSE) << "done: the wizard may close";
}

// Review mode shows the chosen session's report: what that pass removed,
// not what the current findings hold.
TEST_F(Rollback, ReviewShowsTheReportOfTheChosenSession) {
    FindingsRecord earlier = sampleFindings(), later;
    earlier.StartupFindings.CURun = {{true, "Earlier Agent", "c:\\earlier\\agent.exe"}};
    // Each source has its own agent name, so the report text shows which findings it was built
    // from.
    later.StartupFindings.CURun = {{true, "Later Agent", "c:\\later\\agent.exe"}};
    appendHistorySession(earlier);
    appendHistorySession(later);
    Findings.reset();
    Findings.StartupFindings.CURun = {{true, "Current Agent", "c:\\current\\agent.exe"}};

    struct TextSink : ReportSink {
        // Collects the report text and ignores its styling.
        void append(const std::string &piece, ReportStyle) override { text += piece; }
        std::string text;
    };
    PageHost host{IDD_ROLLBACK, RollbackPageProc};
    ReviewMode = true;
    ASSERT_TRUE(host.open());
    SendMessageA(host.item(IDC_SESSIONS), LB_SETCURSEL, 1, 0);
    EXPECT_EQ(host.notify(PSN_WIZNEXT), IDD_RESULTS) << "on to the results page";
    TextSink report;
    buildFinalReport(Findings, report);
    EXPECT_NE(report.text.find("Earlier Agent"), std::string::npos) << report.text;
    EXPECT_EQ(report.text.find("Later Agent"), std::string::npos);
    EXPECT_EQ(report.text.find("Current Agent"), std::string::npos);
}

// "btnEmpty": the question first; Yes deletes the history, and a history
// that cannot be deleted is reported and kept.
TEST_F(Rollback, EmptyButtonAsksAndDeletesOrReportsTheFailure) {
    struct Case {
        const char *what;
        int answer;    // to the question
        bool held;     // another program holds the file
        bool errorBox; // "errDelFile" is shown
        bool deleted;
    };
    const Case cases[] = {
        {"No keeps everything", IDNO, false, false, false},
        {"Yes, but the file cannot be deleted", IDYES, true, true, false},
        {"Yes deletes the history", IDYES, false, false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        DeleteFileA(HistoryFilePath);
        historySessions.clear();
        appendHistorySession(sampleFindings());
        // The file is held open only in the held case, so its deletion fails there.
        HANDLE holder = c.held ? CreateFileA(HistoryFilePath, GENERIC_READ, FILE_SHARE_READ,
                                             nullptr, OPEN_EXISTING, 0, nullptr)
                               : INVALID_HANDLE_VALUE;
        PageHost host{IDD_ROLLBACK, RollbackPageProc, true};
        ReviewMode = true;
        ASSERT_TRUE(host.open());
        std::string question;
        DialogAnswers user;
        // The confirmation box is answered with the row's answer, and its question text is
        // recorded. In the held row an error box is expected next and dismissed.
        user.expect({GetText("Global", "Confirmation"), c.answer,
                     [&](HWND box) { question = DialogItemText(box, 0xFFFF); }});
        if (c.errorBox)
            user.expect({GetText("Global", "Error"), IDOK});
        host.click(IDC_EMPTY_HISTORY);
        user.finish();
        if (holder != INVALID_HANDLE_VALUE)
            CloseHandle(holder);
        // The question is asked in every row, including the one answered No.
        EXPECT_FALSE(question.empty());
        EXPECT_EQ(FileExists(HistoryFilePath), !c.deleted);
        EXPECT_EQ(historySessions.empty(), c.deleted);
    }
}

} // namespace
