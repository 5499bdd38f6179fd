// The analysis page, created from its real template: the start button runs
// the worker, the completion opens Next, and Back cancels.
#include <gtest/gtest.h>
#include <windows.h>

#include <commctrl.h>

#include "analysis/analysis_driver.h"
#include "analysis/analysis_page.h"
#include "app/globals.h"
#include "app/language_file.h"
#include "resources/resource.h"
#include "support/test_paths.h"

namespace {

const AnalysisSteps QuietSteps = {
    [](FindingsRecord &) {}, [](FindingsRecord &) {}, [](FindingsRecord &) {},
    [](int &kbps) { return kbps = 0, false; }, [] { return -1; }, [] {},
    [](StartupLists &) {}, [] {}, [] {}, [] {}, [] {}, [](BrokenProgramList &) {}, [] {},
};

class AnalysisPage : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(LoadLanguageFile(SourcePath("dist/Languages/english.lng").c_str()));
        INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_LISTVIEW_CLASSES};
        InitCommonControlsEx(&controls);
        AnalysisWorkerSteps = &QuietSteps;
        ConnectionType = 0;
        owner = CreateWindowExA(0, "STATIC", "owner", WS_POPUP | WS_VISIBLE, 0, 0, 700, 400,
                                nullptr, nullptr, nullptr, nullptr);
        page = CreateDialogParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDD_ANALYSIS), owner,
                                  AnalysisPageProc, 0);
        ASSERT_TRUE(page);
        ShowWindow(page, SW_SHOW);
        notify(PSN_SETACTIVE);
    }
    void TearDown() override {
        cancelAnalysis();
        AnalysisWorkerSteps = &ScannerSteps;
        DestroyWindow(owner);
    }
    void notify(int code) {
        NMHDR header = {page, 0, static_cast<UINT>(code)};
        SendMessageA(page, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&header));
    }
    // Lets the worker's list messages and its completion through.
    void pump(DWORD milliseconds) {
        DWORD start = GetTickCount();
        while (GetTickCount() - start < milliseconds) {
            MSG msg;
            while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
                DispatchMessageA(&msg);
            if (!analysisRunning() && IsWindowVisible(GetDlgItem(page, IDC_ANALYSIS_COMPLETE)))
                return;
            Sleep(5);
        }
    }
    bool visible(int control) {
        return (GetWindowLongA(GetDlgItem(page, control), GWL_STYLE) & WS_VISIBLE) != 0;
    }
    bool enabled(int control) { return IsWindowEnabled(GetDlgItem(page, control)) != FALSE; }
    LRESULT rows() { return SendDlgItemMessageA(page, IDC_STEP_LIST, LVM_GETITEMCOUNT, 0, 0); }

    HWND owner = nullptr, page = nullptr;
};

TEST_F(AnalysisPage, StartRunsTheStepsAndCompletionShows) {
    EXPECT_FALSE(visible(IDC_STEP_LIST));
    EXPECT_FALSE(visible(IDC_ANALYSIS_COMPLETE));
    EXPECT_TRUE(enabled(IDC_START));

    SendDlgItemMessageA(page, IDC_START, BM_CLICK, 0, 0);
    EXPECT_TRUE(visible(IDC_STEP_LIST));
    EXPECT_FALSE(enabled(IDC_START));
    pump(10000);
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
    while (analysisRunning() && GetTickCount() - start < 10000)
        pump(50);
    pump(200);
    EXPECT_FALSE(visible(IDC_ANALYSIS_COMPLETE));
}

TEST_F(AnalysisPage, BackLetsGoOfTheWorker) {
    SendDlgItemMessageA(page, IDC_START, BM_CLICK, 0, 0);
    notify(PSN_WIZBACK);
    EXPECT_EQ(WorkerThread, nullptr);
}

} // namespace
