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

// Forcibly stops a worker that still runs when the wizard has closed.
void StopWorkerThread(void *&thread);
