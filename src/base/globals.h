// The process-wide values. The start-up routine fills the program's own
// (folder, version, paths, Windows version, memory) before the first wizard
// page exists; the wizard's choices and the flags below change during a run.
#pragma once

#include <atomic>
#include <windows.h>

#include "base/language_file.h"

extern char ModuleDirectory[MAX_PATH];  // lower case, with trailing backslash
extern char ProductVersion[64];         // "1.5.10.0" or "(Version Unknown)"
extern char HistoryFilePath[MAX_PATH];  // ModuleDirectory + "datares.dat"
extern char RollbackFilePath[MAX_PATH]; // ModuleDirectory + "datarbk.dat"

extern bool IsNT;
extern bool IsNtMinorNonZero;
extern int TotalRamMB;

extern LanguageTable Language;

extern bool IsFirstRun;
extern bool IsUpdateCheckDue;
extern int DaysSinceLastUpdate; // -1 when not computed

// The running analysis or rollback worker, and the running apply worker.
extern HANDLE WorkerThread;
extern HANDLE ApplyThread;

// The single-instance marker: a named shared section whose first four bytes
// hold the wizard frame's window handle.
struct InstanceMarker {
    HANDLE mapping;
    void *view;
};
extern InstanceMarker InstanceMapping;

// The product caption: the one text besides "Cannot load language file!" that
// does not come from a language file.
extern const char ProductCaption[];

// The settings key under HKEY_LOCAL_MACHINE.
extern const char SettingsKeyPath[];

// The wizard (frame and introduction page).
extern int ConnectionType; // -1 not chosen, 0 none, 1 dial-up, 2 cable or DSL, 3 point-to-point
extern int MaxRateChoice;  // -1 not chosen, 0 to 4 the speed classes
extern bool ReviewMode;    // the user chose to review an earlier session
extern char HeaderSubtitle[1024]; // painted in the frame's header; each page sets it
extern HBITMAP HeaderBitmap;
extern HBITMAP FooterBitmap;
extern WNDPROC FrameProcedure; // the frame's own window procedure, before subclassing

// Set by a page to stop a running analysis; polled by the long scans.
extern std::atomic<bool> CancelRequested;
// A connection error box was shown in this analysis (one per analysis).
extern std::atomic<bool> ConnectionFailed;
// The applied changes need a restart to take effect.
extern std::atomic<bool> rebootNeeded;
