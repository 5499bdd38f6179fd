// The program's start-up routine and the bookkeeping it does before the
// wizard opens.
#pragma once

// The application: InitInstance runs once per process and always ends it.
class CWizardApp {
  public:
    // Returns false in every case (the process then ends); `exitCode` says
    // how it went: 0 after a run or a silent end, 1 when no language loaded.
    bool InitInstance();
    int exitCode = 0;
};

// Process-wide values that need no log or language: the program folder and
// session file paths, the version, the Windows version flags and the memory.
void InitProcessValues();

// "FirstRun": notes a first start (the value "1") and resets the schedule and
// update dates then; leaves "FirstRun" at "0".
void FirstRunBookkeeping(long long nowSeconds);

// Whether 30 days have passed since "LastCheckUpdate"; sets IsUpdateCheckDue
// and DaysSinceLastUpdate.
void UpdateCheckTiming(long long nowSeconds);

// Ends the workers (analysis, also one that outlived a cancel, and apply)
// still running when the wizard has closed. They are asked to stop first, as
// the Back button asks the analysis (CancelRequested), and get `milliseconds`
// together; only a worker that outlives that is terminated. True when none
// had to be. The handles are let go either way.
bool StopWorkerThreads(unsigned long milliseconds);
// Ends the process after a worker had to be terminated. That worker may have
// held a lock of the C runtime (a stream's, the heap's) that nothing will
// ever release, so nothing that could wait for one runs any more: the
// instance marker is released, the log gets its closing line where that is
// safe, and the process ends at once with `exitCode`.
void EndAfterTerminatedWorker(int exitCode);
