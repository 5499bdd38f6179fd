// The analysis page, created from its real template: the start button runs
// the worker, the completion opens Next, and Back cancels.
#include <gtest/gtest.h>
#include <windows.h>

#include <commctrl.h>

#include "analysis/analysis_driver.h"
#include "analysis/analysis_page.h"
#include "base/globals.h"
#include "resources/resource.h"
#include "support/page_host.h"

namespace {

// Thirteen steps that do nothing and add no findings, so a run ends quickly; the speed step zeroes
// its rate and reports failure, and the ping step returns -1.
const AnalysisSteps QuietSteps = {
    [](FindingsRecord &) {}, [](FindingsRecord &) {}, [](FindingsRecord &) {},
    [](int &kbps) { return kbps = 0, false; }, [] { return -1; }, [] {},
    [](StartupLists &) {}, [] {}, [] {}, [] {}, [] {}, [](BrokenProgramList &) {}, [] {},
};

class AnalysisPage : public ::testing::Test {
  protected:
    // The quiet steps and the connection type are set before the page opens, so whatever the page
    // starts reads them and not the real scanner steps.
    void SetUp() override {
        ASSERT_TRUE(UseEnglishTexts());
        AnalysisWorkerSteps = &QuietSteps;
        ConnectionType = 0;
        page = host.open();
        ASSERT_TRUE(page);
    }
    void TearDown() override {
        // Any worker a test left running is cancelled before the real steps are put back, so the
        // next test starts with no worker.
        cancelAnalysis();
        AnalysisWorkerSteps = &ScannerSteps;
    }
    void notify(UINT code) { host.notify(code); }
    // Lets the worker's list messages and its completion through.
    void pump(DWORD milliseconds) {
        // The unsigned difference of tick counts stays right across a counter wrap; the loop ends
        // early once the worker has stopped and the completion text shows, otherwise after the
        // given time, sleeping 5 ms between rounds.
        DWORD start = GetTickCount();
        while (GetTickCount() - start < milliseconds) {
            MSG msg;
            while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
                DispatchMessageA(&msg);
            if (!analysisRunning() && IsWindowVisible(host.item(IDC_ANALYSIS_COMPLETE)))
                return;
            Sleep(5);
        }
    }
    bool visible(int control) { return host.visible(control); }
    bool enabled(int control) { return host.enabled(control); }
    LRESULT rows() { return SendMessageA(host.item(IDC_STEP_LIST), LVM_GETITEMCOUNT, 0, 0); }

    PageHost host{IDD_ANALYSIS, AnalysisPageProc, true};
    HWND page = nullptr;
};

TEST_F(AnalysisPage, StartRunsTheStepsAndCompletionShows) {
    EXPECT_FALSE(visible(IDC_STEP_LIST));
    EXPECT_FALSE(visible(IDC_ANALYSIS_COMPLETE));
    EXPECT_TRUE(enabled(IDC_START));

    SendDlgItemMessageA(page, IDC_START, BM_CLICK, 0, 0);
    EXPECT_TRUE(visible(IDC_STEP_LIST));
    EXPECT_FALSE(enabled(IDC_START));
    pump(10000);
    // One list row per step: the thirteen quiet steps give 13 rows.
    EXPECT_EQ(rows(), 13);
    EXPECT_TRUE(visible(IDC_ANALYSIS_COMPLETE));

    // Shown again: an empty list and the button ready for a new analysis.
    notify(PSN_SETACTIVE);
    EXPECT_EQ(rows(), 0);
    EXPECT_TRUE(enabled(IDC_START));
    EXPECT_FALSE(visible(IDC_ANALYSIS_COMPLETE));
}

TEST_F(AnalysisPage, CompletionForAPageNoLongerShownIsIgnored) {
    SendDlgItemMessageA(page, IDC_START, BM_CLICK, 0, 0);
    ShowWindow(page, SW_HIDE); // the user has gone on to another page
    DWORD start = GetTickCount();
    // Waits at most 10 seconds for the worker to stop, then 200 ms more, so a completion sent at
    // the very end still arrives while the page is hidden.
    while (analysisRunning() && GetTickCount() - start < 10000)
        pump(50);
    pump(200);
    EXPECT_FALSE(visible(IDC_ANALYSIS_COMPLETE));
}

TEST_F(AnalysisPage, BackLetsGoOfTheWorker) {
    SendDlgItemMessageA(page, IDC_START, BM_CLICK, 0, 0);
    // Back must leave WorkerThread null at once, with no message pump in between.
    notify(PSN_WIZBACK);
    EXPECT_EQ(WorkerThread, nullptr);
}

} // namespace
