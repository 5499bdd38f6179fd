#include "analysis/analysis_driver.h"

#include "analysis/findings.h"
#include "base/globals.h"
#include "base/language_file.h"
#include "base/log.h"
#include "changes/session_files.h"
#include "internet/connection_steps.h"
#include "internet/connection_tests.h"
#include "internet/internet_settings.h"
#include "junk_files/junk_file_finder.h"
#include "performance/performance_settings.h"
#include "registry_cleaner/broken_installations.h"
#include "registry_cleaner/com_scanner.h"
#include "startup/startup_blacklist.h"

const AnalysisSteps ScannerSteps = {findTempFiles,
                                    findRecycleBins,
                                    findInternetCache,
                                    runDownloadTest,
                                    runPing,
                                    analyzeInternetSettings,
                                    findStartupPrograms,
                                    scanClsids,
                                    scanProgIds,
                                    scanTypeLibs,
                                    scanInterfaces,
                                    scanBrokenInstallations,
                                    analyzePerformanceSettings};

const AnalysisSteps *AnalysisWorkerSteps = &ScannerSteps;

void AnalysisView::showConnectionError(const char *text) {
    MessageBoxA(nullptr, text, ProductCaption, MB_OK | MB_ICONERROR);
}

namespace {

// A worker that outlived the wait of a cancel: no new analysis starts while
// it still runs, since it still writes into Findings.
HANDLE LingeringWorker;

bool stillRunning(HANDLE thread) {
    return thread && WaitForSingleObject(thread, 0) == WAIT_TIMEOUT;
}

// Waits for a worker while still answering the list view messages it sends
// to this thread's windows; a plain wait would stall the worker on its next
// row until the time-out. True when the worker ended in time.
bool waitAnsweringSentMessages(HANDLE thread, DWORD milliseconds) {
    DWORD start = GetTickCount();
    for (;;) {
        DWORD elapsed = GetTickCount() - start;
        if (elapsed >= milliseconds)
            return WaitForSingleObject(thread, 0) == WAIT_OBJECT_0;
        DWORD result =
            MsgWaitForMultipleObjects(1, &thread, FALSE, milliseconds - elapsed, QS_SENDMESSAGE);
        if (result == WAIT_OBJECT_0)
            return true;
        if (result != WAIT_OBJECT_0 + 1)
            return WaitForSingleObject(thread, 0) == WAIT_OBJECT_0;
        MSG msg; // handles the sent messages; posted ones stay queued
        PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
    }
}

} // namespace

bool waitForWorker(HANDLE thread, DWORD milliseconds) {
    return waitAnsweringSentMessages(thread, milliseconds);
}

HANDLE takeLingeringWorker() {
    HANDLE thread = LingeringWorker;
    LingeringWorker = nullptr;
    return thread;
}

namespace {

// The page as the worker sees it: rows by sent list view messages, the end
// by a posted message.
class PageView : public AnalysisView {
  public:
    explicit PageView(HWND page) : page_(page) {}
    int addStepRow(const char *text) override { return ::addStepRow(page_, text); }
    void setStepStatus(int row, const char *text) override { ::setStepStatus(page_, row, text); }
    void finished() override { PostMessageA(page_, WorkerDoneMessage, 0, 0); }

  private:
    HWND page_;
};

// Runs one step as a row: returns false when the analysis was cancelled
// before or during it, and then leaves the row as it is.
template <class Work> bool step(AnalysisView &view, const char *rowKey, Work work) {
    if (CancelRequested)
        return false;
    int row = view.addStepRow(GetText("wizAns", rowKey));
    const char *outcome = work();
    if (CancelRequested)
        return false;
    view.setStepStatus(row, outcome);
    return true;
}

// Shows the connection error box unless one was shown in this analysis.
void connectionError(AnalysisView &view, const char *textKey) {
    if (ConnectionFailed)
        return;
    view.showConnectionError(GetText("wizAns", textKey));
    ConnectionFailed = true;
}

} // namespace

bool runAnalysis(FindingsRecord &findings, AnalysisView &view, const AnalysisSteps &steps) {
    ConnectionFailed = false;
    rebootNeeded = false;
    findings.reset();
    // The undo data of the next apply pass comes from this analysis alone: a
    // step that is skipped this time leaves no undo records of an earlier one.
    CurrentRollback = RollbackSession();
    LogWrite("-- Starting analysis --\n");
    const char *finished = GetText("wizAns", "defFinished");
    const char *skipped = GetText("wizAns", "defSkipped");
    const char *error = GetText("wizAns", "defError");
    const bool connected = findings.ConnectionType >= 1;

    auto download = [&] {
        if (!connected)
            return skipped;
        int kbps = 0;
        if (steps.downloadTest(kbps) || steps.downloadTest(kbps)) {
            findings.downloadKbps = kbps;
            return finished;
        }
        findings.downloadKbps = 0;
        connectionError(view, "errorDownload");
        LogWrite("+ Download Test Failed\n");
        return error;
    };
    auto ping = [&] {
        if (!connected)
            return skipped;
        int results[3];
        for (int &ms : results)
            ms = steps.pingHost();
        // Above 0 when at least one reply measured a time.
        int average = averagePing(results, 3);
        if (average > 0) {
            findings.pingMs = average;
            return finished;
        }
        findings.pingMs = 0;
        connectionError(view, "errorPing");
        LogWrite("+ Ping Test Failed\n");
        return error;
    };
    // A step whose scanner reports nothing back to the driver.
    auto scan = [&](void (*scanner)()) {
        return [=] {
            scanner();
            return finished;
        };
    };

    if (!step(view, "statusSearching", [&] {
            steps.findTempFiles(findings);
            return finished;
        }))
        return false;
    if (!step(view, "statusAnalyzingRecBins", [&] {
            steps.findRecycleBins(findings);
            return finished;
        }))
        return false;
    if (!step(view, "statusCheckingInternetcache", [&] {
            steps.findInternetCache(findings);
            return finished;
        }))
        return false;
    if (!step(view, "statusDownloadTest", download) || !step(view, "statusPingTest", ping))
        return false;
    // No connection at all: no figures from an earlier analysis either.
    if (findings.ConnectionType == 0)
        findings.downloadKbps = findings.uploadKbps = findings.pingMs = 0;
    if (!step(view, "statusCheckingInternetsettings", [&] {
            if (!connected)
                return skipped;
            steps.analyzeInternetSettings();
            return finished;
        }))
        return false;
    if (!step(view, "statusFindStartupPrograms", [&] {
            steps.findStartupPrograms(findings.StartupFindings);
            return finished;
        }))
        return false;
    // The ProgID scan needs the CLSIDs, the Interface scan the type libraries
    // found before it.
    if (!step(view, "statusScanCLSIDS", scan(steps.scanClsids)) ||
        !step(view, "statusScanProgIDs", scan(steps.scanProgIds)) ||
        !step(view, "statusScanTypeLibs", scan(steps.scanTypeLibs)) ||
        !step(view, "statusScanInterfaces", scan(steps.scanInterfaces)))
        return false;
    if (!step(view, "statusScanBrokenPrograms", [&] {
            steps.scanBrokenInstallations(findings.BrokenPrograms);
            return finished;
        }))
        return false;
    if (!step(view, "statusAnalyzingPerformance", scan(steps.analyzePerformanceSettings)))
        return false;
    LogWrite("-- Analysis complete --\n");
    view.finished();
    return true;
}

DWORD WINAPI analysisWorker(void *argument) {
    FindingsRecord &findings = *static_cast<FindingsRecord *>(argument);
    PageView view(static_cast<HWND>(findings.reportWindow));
    runAnalysis(findings, view, *AnalysisWorkerSteps);
    return 0;
}

bool analysisRunning() {
    return stillRunning(WorkerThread) || stillRunning(LingeringWorker);
}

bool startAnalysis(HWND page) {
    if (analysisRunning())
        return false;
    if (LingeringWorker) {
        CloseHandle(LingeringWorker);
        LingeringWorker = nullptr;
    }
    if (WorkerThread)
        CloseHandle(WorkerThread); // an analysis that completed on an earlier visit
    // Cleared here rather than when the page is shown: a cancelled worker
    // that still runs must stay cancelled, or it would go on filling the list.
    CancelRequested = false;
    Findings.reportWindow = page;
    WorkerThread = CreateThread(nullptr, 0, analysisWorker, &Findings, 0, nullptr);
    return WorkerThread != nullptr;
}

void cancelAnalysis() {
    if (!WorkerThread)
        return;
    CancelRequested = true;
    if (!waitAnsweringSentMessages(WorkerThread, 5000))
        LingeringWorker = WorkerThread;
    else
        CloseHandle(WorkerThread);
    WorkerThread = nullptr;
}
