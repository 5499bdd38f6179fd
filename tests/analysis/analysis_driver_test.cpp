// The analysis driver: the thirteen rows in order, the skip rules, the
// connection tests with their retry, averaging and single error box, and
// cancellation; then the real worker thread against a window.
#include <algorithm>
#include <gtest/gtest.h>
#include <windows.h>

#include <commctrl.h>

#include "analysis/analysis_driver.h"
#include "analysis/findings.h"
#include "base/globals.h"
#include "base/language_file.h"
#include "support/dialog_answer.h"
#include "support/english_texts.h"
#include "support/captured_log.h"
#include "support/program_runner.h"
#include "support/recording_views.h"
#include "support/test_paths.h"

namespace {

// Scripted connection results and a record of the scanner calls.
struct Script {
    // Each download call takes the front value; an empty list answers 0, which counts as a
    // failure.
    std::vector<int> downloads; // kbit/s per call, 0 = failure
    // Ping replies in ms, one per call; an empty list answers -1.
    std::vector<int> pings;
    std::vector<std::string> calls;
    const char *cancelIn = nullptr; // sets CancelRequested inside this step
} script;

// Records every step call by name. When it meets cancelIn it sets CancelRequested inside that
// step, so a test can check that nothing runs after it.
void note(const char *name) {
    script.calls.push_back(name);
    if (script.cancelIn && strcmp(script.cancelIn, name) == 0)
        CancelRequested = true;
}

// One fake callback per step, in the order the driver calls them. The temp step adds one junk
// file, which lets a test see that the findings were reset before the steps ran.
const AnalysisSteps FakeSteps = {
    [](FindingsRecord &f) {
        note("temp");
        f.JunkFileFindings.temp.push_back(emptyJunkFile());
    },
    [](FindingsRecord &) { note("recbin"); },
    [](FindingsRecord &) { note("cache"); },
    [](int &kbps) {
        note("download");
        kbps = script.downloads.empty() ? 0 : script.downloads.front();
        if (!script.downloads.empty())
            script.downloads.erase(script.downloads.begin());
        // Only a positive speed counts as a successful measurement.
        return kbps > 0;
    },
    [] {
        note("ping");
        int ms = script.pings.empty() ? -1 : script.pings.front();
        if (!script.pings.empty())
            script.pings.erase(script.pings.begin());
        return ms;
    },
    [] { note("internet"); },
    [](StartupLists &) { note("startup"); },
    [] { note("clsid"); },
    [] { note("progid"); },
    [] { note("typelib"); },
    [] { note("interface"); },
    [](BrokenProgramList &) { note("broken"); },
    [] { note("performance"); },
};

class AnalysisTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(UseEnglishTexts());
        script = Script();
        CancelRequested = false;
        // Distinct preset figures (111, 222, 333) show which figures a run overwrote and which it
        // kept.
        findings.downloadKbps = 111;
        findings.uploadKbps = 222;
        findings.pingMs = 333;
    }
    // Runs the analysis with connection type `type`; the rows' statuses of
    // steps 4 to 6.
    std::vector<std::string> run(int type) {
        findings.ConnectionType = type;
        completed = runAnalysis(findings, view, FakeSteps);
        std::vector<std::string> statuses;
        // Rows 3 to 5 are the download, ping and Internet settings rows; the size check keeps a
        // short row list from being read past its end.
        for (size_t i = 3; i < 6 && i < view.rows.size(); ++i)
            statuses.push_back(view.rowStatus(i));
        return statuses;
    }
    FindingsRecord findings;
    RecordingAnalysisView view;
    CapturedLog log;
    bool completed = false;
};

TEST_F(AnalysisTest, ThirteenStepsRunInOrderWithTheirRows) {
    // A leftover entry that the reset at the start of the analysis must clear.
    findings.InvalidClsids.push_back(emptyCommand()); // from an earlier analysis
    findings.BrokenPrograms.RemoveBrokenPrograms = true;
    findings.ApplyInternetSettings = false;
    script.downloads = {900};
    // Three pings are made; (40 + 50 + 60) / 3 gives the pingMs of 50 checked below.
    script.pings = {40, 50, 60};
    run(2);
    EXPECT_TRUE(completed);
    EXPECT_EQ(view.rows, (std::vector<std::string>{
                             "Searching for temporary files | Done",
                             "Checking the Recycle Bins | Done",
                             "Checking the Internet cache | Done",
                             "Measuring the download speed | Done",
                             "Measuring the response time (ping) | Done",
                             "Checking the Internet settings | Done",
                             "Looking for unwanted startup programs | Done",
                             "Checking class registrations (CLSID) | Done",
                             "Checking program identifiers (ProgID) | Done",
                             "Checking type libraries (TypeLib) | Done",
                             "Checking interface registrations (Interface) | Done",
                             "Looking for broken installations | Done",
                             "Checking the performance settings | Done",
                         }));
    // Download is called once because it succeeded at once; ping is called three times.
    EXPECT_EQ(script.calls,
              (std::vector<std::string>{"temp", "recbin", "cache", "download", "ping", "ping",
                                        "ping", "internet", "startup", "clsid", "progid", "typelib",
                                        "interface", "broken", "performance"}));
    EXPECT_EQ(view.finishedCount, 1);
    EXPECT_TRUE(view.boxes.empty());
    // take() returns the captured log and empties it.
    EXPECT_EQ(log.take(), "-- Starting analysis --\n-- Analysis complete --\n");
    // The findings were reset first; the switch and figures are the analysis's own.
    EXPECT_TRUE(findings.InvalidClsids.empty());
    EXPECT_EQ(findings.JunkFileFindings.temp.size(), 1u);
    EXPECT_TRUE(findings.ApplyInternetSettings);
    EXPECT_TRUE(findings.BrokenPrograms.RemoveBrokenPrograms);
    EXPECT_EQ(findings.downloadKbps, 900);
    EXPECT_EQ(findings.pingMs, 50);
    EXPECT_EQ(findings.ConnectionType, 2);
}

TEST_F(AnalysisTest, WithoutAConnectionTheInternetStepsAreSkipped) {
    // Connection type 0 skips all three Internet rows and sets the figures to 0; the row count
    // stays at 13.
    EXPECT_EQ(run(0), (std::vector<std::string>(3, "Skipped")));
    EXPECT_EQ(findings.downloadKbps, 0);
    EXPECT_EQ(findings.uploadKbps, 0);
    EXPECT_EQ(findings.pingMs, 0);
    EXPECT_EQ(std::count(script.calls.begin(), script.calls.end(), "download"), 0);
    EXPECT_EQ(std::count(script.calls.begin(), script.calls.end(), "internet"), 0);
    EXPECT_EQ(view.rows.size(), 13u);
}

TEST_F(AnalysisTest, WithoutAChoiceTheInternetStepsAreSkippedAndFiguresKept) {
    // With no choice made (-1), the same rows are skipped but the preset figures survive.
    EXPECT_EQ(run(-1), (std::vector<std::string>(3, "Skipped")));
    EXPECT_EQ(findings.downloadKbps, 111);
    EXPECT_EQ(findings.uploadKbps, 222);
    EXPECT_EQ(findings.pingMs, 333);
}

TEST_F(AnalysisTest, ConnectionTestsRetryAverageAndShowOneErrorBox) {
    struct Case {
        const char *what;
        std::vector<int> downloads, pings;
        std::vector<std::string> statuses;
        int downloadKbps, pingMs, downloadCalls;
        std::vector<std::string> boxes;
        const char *failures;
    };
    const std::string downloadBox = GetText("wizAns", "errorDownload");
    const std::string pingBox = GetText("wizAns", "errorPing");
    // First case: 0 then 700 means one retry and 700 kbit/s. Second case: no ping reply is above
    // 0, so ping fails too, yet only the download box is shown. Last case: only 10 and 15 count,
    // and (10 + 15) / 2 = 12 in integer division.
    const Case cases[] = {
        {"download succeeds on the second try",
         {0, 700},
         {30, 0, -1},
         {"Done", "Done", "Done"},
         700,
         30,
         2,
         {},
         ""},
        {"download and ping fail",
         {0, 0},
         {0, -1, -4},
         {"Failed", "Failed", "Done"},
         0,
         0,
         2,
         {downloadBox},
         "+ Download Test Failed\n+ Ping Test Failed\n"},
        {"only ping fails",
         {500},
         {-1, -1, -1},
         {"Done", "Failed", "Done"},
         500,
         0,
         1,
         {pingBox},
         "+ Ping Test Failed\n"},
        {"integer average of the replies above 0",
         {500},
         {10, 0, 15},
         {"Done", "Done", "Done"},
         500,
         12,
         1,
         {},
         ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // View and script start fresh for each case; findings are left as they are, and each run
        // sets the figures again.
        view = RecordingAnalysisView();
        script = Script();
        script.downloads = c.downloads;
        script.pings = c.pings;
        EXPECT_EQ(run(1), c.statuses);
        EXPECT_EQ(findings.downloadKbps, c.downloadKbps);
        EXPECT_EQ(findings.pingMs, c.pingMs);
        EXPECT_EQ(std::count(script.calls.begin(), script.calls.end(), "download"),
                  c.downloadCalls);
        EXPECT_EQ(std::count(script.calls.begin(), script.calls.end(), "ping"), 3);
        EXPECT_EQ(view.boxes, c.boxes);
        // ConnectionFailed is set exactly when an error box was shown.
        EXPECT_EQ(bool(ConnectionFailed), !c.boxes.empty());
        EXPECT_EQ(log.take(), std::string("-- Starting analysis --\n") + c.failures +
                                  "-- Analysis complete --\n");
    }
}

TEST_F(AnalysisTest, CancelEndsTheAnalysisWithinTheStep) {
    const struct {
        const char *step;
        size_t rows; // the steps up to it, the three skipped Internet rows included
    } cases[] = {{"temp", 1}, {"clsid", 8}, {"performance", 13}};
    for (const auto &c : cases) {
        const char *step = c.step;
        SCOPED_TRACE(step);
        view = RecordingAnalysisView();
        script = Script();
        script.cancelIn = step;
        CancelRequested = false;
        run(0);
        EXPECT_FALSE(completed);
        EXPECT_EQ(script.calls.back(), step) << "nothing runs after it";
        EXPECT_EQ(view.rows.size(), c.rows) << "no further row";
        // The cancelled step's row keeps its "running" status because no final status is written.
        EXPECT_NE(view.rows.back().find(" | running"), std::string::npos) << "no status";
        EXPECT_EQ(view.finishedCount, 0);
        EXPECT_EQ(log.take(), "-- Starting analysis --\n");
    }
    // Leaves the flag clear so later tests do not start out cancelled.
    CancelRequested = false;
}

// The default connection error box: no owner, the product caption, the
// text; it holds the worker until it is closed.
HWND boxOwner;
TEST(ConnectionErrorBox, IsAnOwnerlessBoxWithTheProductCaption) {
    struct PlainView : AnalysisView {
        int addStepRow(const char *) override { return 0; }
        void setStepStatus(int, const char *) override {}
        void finished() override {}
    };
    // The box is answered on the worker's thread, inside the call: it holds
    // the worker until it is closed.
    struct Worker {
        static DWORD WINAPI run(void *) {
            DialogAnswers user;
            // Expects one box with this caption and text, answers it with OK, and records the
            // box's owner before it closes.
            user.expect({"Kestrova Vantrel", IDOK,
                         [](HWND box) { boxOwner = GetWindow(box, GW_OWNER); },
                         std::string("The download speed test failed.")});
            PlainView().showConnectionError("The download speed test failed.");
            return 0;
        }
    };
    // A non-null marker, so a nullptr afterwards proves the callback really ran.
    boxOwner = reinterpret_cast<HWND>(-1);
    HANDLE worker = CreateThread(nullptr, 0, Worker::run, nullptr, 0, nullptr);
    // If the box never appears or is never answered, the worker stays blocked and the wait ends
    // after 20 s.
    ASSERT_EQ(WaitForSingleObject(worker, 20000), DWORD(WAIT_OBJECT_0)) << "the box was answered";
    CloseHandle(worker);
    EXPECT_EQ(boxOwner, nullptr);
}

// The real worker against a window with list 1007: rows arrive in the list
// and 1265 is posted; a second start is refused while a worker runs.
struct PageWindow {
    // A plain STATIC window stands in for the page; the report list carries id 1007, and
    // initStepList prepares it for the rows.
    PageWindow() {
        INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_LISTVIEW_CLASSES};
        InitCommonControlsEx(&controls);
        page = CreateWindowExA(0, "STATIC", "page", WS_OVERLAPPEDWINDOW, 0, 0, 500, 400, nullptr,
                               nullptr, nullptr, nullptr);
        list = CreateWindowExA(0, WC_LISTVIEWA, "", WS_CHILD | LVS_REPORT, 0, 0, 480, 380, page,
                               (HMENU)1007, nullptr, nullptr);
        initStepList(page);
    }
    ~PageWindow() { DestroyWindow(page); }
    // Pumps messages until 1265 arrives for the page; false on time-out.
    bool waitForDone(DWORD milliseconds) {
        DWORD end = GetTickCount() + milliseconds;
        while (GetTickCount() < end) {
            MSG msg;
            while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
                // The completion message is returned without being dispatched; every other message
                // is dispatched so the list keeps working.
                if (msg.hwnd == page && msg.message == WorkerDoneMessage)
                    return true;
                DispatchMessageA(&msg);
            }
            Sleep(5);
        }
        return false;
    }
    // Reads one cell's text with LVM_GETITEMTEXTA into a 260-character buffer; the result is empty
    // if nothing is copied.
    std::string cell(int row, int column) {
        char text[260] = "";
        LVITEMA item = {};
        item.iSubItem = column;
        item.pszText = text;
        item.cchTextMax = sizeof text;
        SendMessageA(list, LVM_GETITEMTEXTA, row, (LPARAM)&item);
        return text;
    }
    HWND page, list;
};

TEST_F(AnalysisTest, WorkerFillsThePageListAndPostsCompletion) {
    PageWindow window;
    // Uses the global Findings that the worker fills, not the fixture's findings; type 0 makes row
    // 3 read "Skipped".
    Findings.ConnectionType = 0;
    script.cancelIn = nullptr;
    AnalysisWorkerSteps = &FakeSteps;
    ASSERT_TRUE(startAnalysis(window.page));
    EXPECT_EQ(Findings.reportWindow, window.page);
    ASSERT_TRUE(window.waitForDone(10000));
    EXPECT_EQ(SendMessageA(window.list, LVM_GETITEMCOUNT, 0, 0), 13);
    EXPECT_EQ(window.cell(0, 0), "Searching for temporary files");
    EXPECT_EQ(window.cell(3, 1), "Skipped");
    EXPECT_EQ(window.cell(12, 1), "Done");
    // Waits for the thread to end, so analysisRunning reports false afterwards.
    WaitForSingleObject(WorkerThread, 5000);
    EXPECT_FALSE(analysisRunning());
    cancelAnalysis(); // Back after completion only lets go of the handle
    EXPECT_EQ(WorkerThread, nullptr);
    // Puts the real scanner steps back for later tests.
    AnalysisWorkerSteps = &ScannerSteps;
}

// A step that ignores the cancel flag for a while outlives the 5 s wait.
HANDLE release;
// A copy of FakeSteps whose startup step blocks on the release event for up to 30 s.
const AnalysisSteps SlowSteps = [] {
    AnalysisSteps steps = FakeSteps;
    steps.findStartupPrograms = [](StartupLists &) { WaitForSingleObject(release, 30000); };
    return steps;
}();

TEST_F(AnalysisTest, NoSecondAnalysisWhileACancelledWorkerStillRuns) {
    PageWindow window;
    Findings.ConnectionType = 0;
    release = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    AnalysisWorkerSteps = &SlowSteps;
    ASSERT_TRUE(startAnalysis(window.page));
    EXPECT_FALSE(startAnalysis(window.page)) << "one analysis at a time";
    // Let the worker reach the startup step (row 7).
    for (int i = 0; i < 200 && SendMessageA(window.list, LVM_GETITEMCOUNT, 0, 0) < 7; ++i)
        window.waitForDone(10);
    ASSERT_EQ(SendMessageA(window.list, LVM_GETITEMCOUNT, 0, 0), 7);
    DWORD before = GetTickCount();
    cancelAnalysis();
    DWORD waited = GetTickCount() - before;
    // cancelAnalysis waits about 5 s for the stuck worker before it gives up, which is checked
    // here within 4.9 to 6 s.
    EXPECT_GE(waited, 4900u);
    EXPECT_LE(waited, 6000u);
    EXPECT_EQ(WorkerThread, nullptr);
    // The handle is let go, but the worker still counts as running, so a new start is refused.
    EXPECT_TRUE(analysisRunning());
    EXPECT_FALSE(startAnalysis(window.page)) << "the old worker still writes into Findings";

    // Releasing the event lets the cancelled worker finish; it posts no completion message.
    SetEvent(release);
    EXPECT_FALSE(window.waitForDone(1000)) << "a cancelled worker posts nothing";
    EXPECT_FALSE(analysisRunning());
    AnalysisWorkerSteps = &FakeSteps; // and the new start clears the cancel
    ASSERT_TRUE(startAnalysis(window.page));
    EXPECT_TRUE(window.waitForDone(10000));
    cancelAnalysis();
    AnalysisWorkerSteps = &ScannerSteps;
    // The event is closed only after the worker no longer waits on it.
    CloseHandle(release);
}

} // namespace
