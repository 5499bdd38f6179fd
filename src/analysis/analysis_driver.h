// The analysis: thirteen scanner steps in a fixed order on one worker thread,
// each shown as a row (what is done, and its outcome) on the analysis page.
#pragma once

#include <windows.h>

#include "analysis/findings.h"

// Posted by a worker to its page (`reportWindow`) when it has finished.
const UINT WorkerDoneMessage = WM_USER + 241; // 1265

// What the analysis reports to its page. The page implements it; tests too.
class AnalysisView {
  public:
    virtual ~AnalysisView() = default;
    // Appends a row with `text` and the running status; returns its index.
    virtual int addStepRow(const char *text) = 0;
    virtual void setStepStatus(int row, const char *text) = 0;
    // The connection error box (at most one per analysis). It blocks the
    // worker until the user closes it; an automated run answers it here.
    virtual void showConnectionError(const char *text);
    // The analysis has completed (not called when it was cancelled).
    virtual void finished() = 0;
};

// The scanner steps, in the order they run. Tests put their own in.
struct AnalysisSteps {
    void (*findTempFiles)(FindingsRecord &);
    void (*findRecycleBins)(FindingsRecord &);
    void (*findInternetCache)(FindingsRecord &);
    bool (*downloadTest)(int &kbps);
    int (*pingHost)();
    void (*analyzeInternetSettings)();
    void (*findStartupPrograms)(StartupLists &);
    void (*scanClsids)();
    void (*scanProgIds)();
    void (*scanTypeLibs)();
    void (*scanInterfaces)();
    void (*scanBrokenInstallations)(BrokenProgramList &);
    void (*analyzePerformanceSettings)();
};
// The real scanners.
extern const AnalysisSteps ScannerSteps;
// The steps analysisWorker runs: ScannerSteps unless a test puts in its own.
extern const AnalysisSteps *AnalysisWorkerSteps;

// The whole analysis on the calling thread. Returns false when it stopped
// because CancelRequested was set: then no further row, no closing log line
// and no `finished`.
bool runAnalysis(FindingsRecord &findings, AnalysisView &view,
                 const AnalysisSteps &steps = ScannerSteps);

// The thread function: `findings` is the FindingsRecord whose reportWindow
// is the analysis page; rows go to its list (control 1007) and 1265 is
// posted to it at the end.
DWORD WINAPI analysisWorker(void *findings);

// For the page:
// "btnStart": clears CancelRequested and starts analysisWorker on Findings
// with `page` as reportWindow, keeping its handle in WorkerThread. False
// (nothing started) while an earlier analysis worker still runs, including
// one that outlived a cancel; that one stays cancelled.
bool startAnalysis(HWND page);
// True while an analysis worker (also one left running by a cancel) runs.
bool analysisRunning();
// Back: sets CancelRequested, waits up to 5,000 ms for the worker, and lets
// go of WorkerThread. A worker that is still busy is remembered, so that no
// second analysis starts beside it.
void cancelAnalysis();

// Waits up to `milliseconds` for a worker thread to end, answering meanwhile
// the messages it sends to this thread's windows. True when it ended.
bool waitForWorker(HANDLE thread, DWORD milliseconds);
// The analysis worker that outlived a cancel, handed over to the caller
// (null when there is none): the program's end stops it with the others.
HANDLE takeLingeringWorker();

// The step list of the page (list view 1007): a row with `text` in column 0
// and [wizAns] "defRun" in column 1, scrolled into view; its index.
int addStepRow(HWND page, const char *text);
// Replaces column 1 of the row.
void setStepStatus(HWND page, int row, const char *text);
// Gives list 1007 full-row selection and its two columns ("defAction" 330
// pixels, "defStatus" 100 pixels).
void initStepList(HWND page);
