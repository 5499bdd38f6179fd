// The optimize page made from its real template: "btnOptimize" runs the pass
// on its worker thread, the step list shows the areas, and at the end the
// history session is written and the page tells how it went.
#include <gtest/gtest.h>
#include <windows.h>

#include <commctrl.h>

#include "analysis/findings.h"
#include "base/globals.h"
#include "changes/optimize_page.h"
#include "changes/session_files.h"
#include "resources/resource.h"
#include "support/captured_log.h"
#include "support/page_host.h"
#include "support/registry_fixture.h"
#include "support/scratch_folder.h"
#include "support/session_files_folder.h"

namespace {

// Answers the worker's messages until the page shows its closing text.
bool waitForCompletion(PageHost &host) {
    // The worker reports through window messages, so this thread must dispatch them or the page
    // never changes. The loop gives up after 20 s so a hang fails the assert. The unsigned tick
    // subtraction stays correct across a tick-count wrap.
    DWORD start = GetTickCount();
    while (!host.visible(IDC_APPLY_COMPLETE)) {
        if (GetTickCount() - start > 20000)
            return false;
        MSG message;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
        // Waits briefly between pumps so the loop does not spin at full speed.
        Sleep(5);
    }
    return true;
}

std::vector<std::string> listLines(HWND list) {
    std::vector<std::string> lines;
    // Reads each listbox line into a 1024-byte buffer, so the lines are expected to be shorter
    // than that.
    int count = static_cast<int>(SendMessageA(list, LB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
        char text[1024] = "";
        SendMessageA(list, LB_GETTEXT, i, reinterpret_cast<LPARAM>(text));
        lines.push_back(text);
    }
    return lines;
}

// Session files go to folder, the junk file is created in files, HKCU is overridden, and the log
// is captured for the whole test.
class OptimizePageTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(UseEnglishTexts());
        UseSessionFilesIn(folder.path());
        Findings = FindingsRecord();
        CurrentRollback = RollbackSession();
    }
    void TearDown() override {
        Findings = FindingsRecord();
        CurrentRollback = RollbackSession();
    }
    ScratchFolder folder, files;
    RegistryOverride user{HKEY_CURRENT_USER};
    CapturedLog log;
};

TEST_F(OptimizePageTest, ThePassRunsFromTheButtonAndEndsWithTheHistorySession) {
    JunkFile file = emptyJunkFile();
    // One selected temp file is the only finding, so the pass has a single area to work on.
    file.selected = 1;
    setField(file.path, files.write("a.tmp", "abc").c_str());
    Findings.JunkFileFindings.temp.push_back(file);
    PageHost host(IDD_OPTIMIZE, OptimizePageProc);
    host.open();
    EXPECT_EQ(host.text(IDC_OPTIMIZE), "Apply changes");
    EXPECT_FALSE(host.visible(IDC_APPLY_STEPS));
    EXPECT_FALSE(host.visible(IDC_PROGRESS));

    // Right after the click the button is disabled and the step list and progress are shown,
    // before the worker has finished.
    host.click(IDC_OPTIMIZE);
    EXPECT_FALSE(host.enabled(IDC_OPTIMIZE));
    EXPECT_TRUE(host.visible(IDC_APPLY_STEPS));
    EXPECT_TRUE(host.visible(IDC_PROGRESS));
    EXPECT_TRUE(host.visible(IDC_STEP_LABEL));
    // Refusing PSN_QUERYCANCEL keeps the sheet from closing under the running worker.
    EXPECT_EQ(host.notify(PSN_QUERYCANCEL), TRUE) << "the wizard stays open while it runs";
    ASSERT_TRUE(waitForCompletion(host));
    // The page can show its closing text before the thread returns. Waiting on ApplyThread ensures
    // the globals it writes are final before they are checked.
    ASSERT_EQ(WaitForSingleObject(ApplyThread, 5000), static_cast<DWORD>(WAIT_OBJECT_0))
        << "the apply thread had not ended 5 s after the page said it was done";
    EXPECT_EQ(host.notify(PSN_QUERYCANCEL), FALSE);

    // Only the temp-files area had a finding, so only its step is listed.
    EXPECT_EQ(listLines(host.item(IDC_APPLY_STEPS)),
              std::vector<std::string>{"Deleting temporary files"});
    EXPECT_EQ(host.text(IDC_APPLY_COMPLETE),
              "All selected changes have been made. Press \"Next\" to see the report.");
    EXPECT_FALSE(FileExists(files / "a.tmp"));
    EXPECT_EQ(rollbackSessions.size(), 1u);
    ASSERT_EQ(historySessions.size(), 1u);
    ASSERT_EQ(historySessions[0].findings.JunkFileFindings.temp.size(), 1u);
    EXPECT_EQ(historySessions[0].findings.JunkFileFindings.temp[0].deleted, 1);
    // Reloading from disk still gives one session, which shows the history file was written and
    // not only the in-memory list.
    EXPECT_TRUE(loadHistoryFile());
    EXPECT_EQ(historySessions.size(), 1u);
}

TEST_F(OptimizePageTest, WithoutItsUndoDataThePageSaysNothingWasChanged) {
    // A directory occupying the rollback file's path makes the undo data impossible to save. The
    // pass then changes nothing: the file stays, no step is listed, and the closing text leads
    // with the restore-point message.
    CreateDirectoryA(RollbackFilePath, nullptr);
    JunkFile file = emptyJunkFile();
    file.selected = 1;
    setField(file.path, files.write("a.tmp", "abc").c_str());
    Findings.JunkFileFindings.temp.push_back(file);
    PageHost host(IDD_OPTIMIZE, OptimizePageProc);
    host.open();

    host.click(IDC_OPTIMIZE);
    ASSERT_TRUE(waitForCompletion(host));
    ASSERT_EQ(WaitForSingleObject(ApplyThread, 5000), static_cast<DWORD>(WAIT_OBJECT_0))
        << "the apply thread had not ended 5 s after the page said it was done";

    EXPECT_TRUE(FileExists(files / "a.tmp"));
    EXPECT_EQ(host.text(IDC_APPLY_COMPLETE).find("The restore point could not be saved"), 0u)
        << host.text(IDC_APPLY_COMPLETE);
    EXPECT_TRUE(listLines(host.item(IDC_APPLY_STEPS)).empty());
    ASSERT_EQ(historySessions.size(), 1u) << "the check-up is still on record";
    // The history session is still written, with the file marked as not deleted.
    EXPECT_EQ(historySessions[0].findings.JunkFileFindings.temp[0].deleted, 0);
}

} // namespace
