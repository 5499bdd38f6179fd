/*
 * Defines the process-wide values with their start states: an unknown-version text, -1 for the day
 * count and both unchosen wizard choices, and zero, false or null for the plain values without an
 * initializer.
 */
#include "base/globals.h"

char ModuleDirectory[MAX_PATH];
char ProductVersion[64] = "(Version Unknown)";
char HistoryFilePath[MAX_PATH];
char RollbackFilePath[MAX_PATH];

bool IsNT;
bool IsNtMinorNonZero;
int TotalRamMB;

LanguageTable Language;

bool IsFirstRun;
bool IsUpdateCheckDue;
int DaysSinceLastUpdate = -1;

HANDLE WorkerThread;
HANDLE ApplyThread;

InstanceMarker InstanceMapping;

const char ProductCaption[] = "Kestrova Vantrel";
const char SettingsKeyPath[] = "Software\\Kestrova\\Vantrel";

int ConnectionType = -1;
int MaxRateChoice = -1;
bool ReviewMode;
char HeaderSubtitle[1024];
HBITMAP HeaderBitmap;
HBITMAP FooterBitmap;
WNDPROC FrameProcedure;
std::atomic<bool> CancelRequested;
std::atomic<bool> ConnectionFailed;
std::atomic<bool> rebootNeeded;
