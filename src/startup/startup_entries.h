// The eleven places Windows starts programs from: collecting the blacklisted
// entries of each, counting the selected ones, saving what is needed to undo
// their removal, and removing them during the apply pass.
#pragma once

#include <functional>
#include <string>
#include <vector>
#include <windows.h>

#include "analysis/findings.h"
#include "changes/progress.h"
#include "changes/session_codec.h"

// Answers whether a command (a value's data, a win.ini item, a shortcut's
// target) is rated bad by the blacklist.
typedef std::function<bool(const std::string &command)> CommandTest;

// One of the seven registry lists: where it lives and the language key that
// names it on the startup page.
struct StartupRegistryList {
    std::vector<StartupEntry> StartupLists::*list;
    HKEY hive;
    const char *keyName;     // "Run", "RunOnce", "RunOnceEx" or "RunServices"
    const char *locationKey; // "CURun", ...
};
// In list order: CURun, LMRun, CURunOnce, LMRunOnce, CURunOnceEx, LMRunOnceEx,
// LMRunServices.
extern const StartupRegistryList StartupRegistryLists[7];

// The values of one key whose data `isBlacklisted` accepts, appended to
// `list` in enumeration order with a log line each. Subkeys are not visited.
void collectRegistryEntries(HKEY hive, const char *keyPath, std::vector<StartupEntry> &list,
                            const CommandTest &isBlacklisted);
// The items of the "run" and "load" lines of win.ini in the Windows folder.
void collectWinIniEntries(StartupLists &startup, const CommandTest &isBlacklisted);
// The shortcuts of the user's Startup folder and, on the NT family, of the
// all-users one. COM must be initialised on the calling thread.
void collectStartupFolderEntries(StartupLists &startup, const CommandTest &isBlacklisted);
// All collectors in list order.
void collectStartupEntries(StartupLists &startup, const CommandTest &isBlacklisted);

int countSelectedStartupEntries(const StartupLists &startup);
bool noStartupEntrySelected(const StartupLists &startup);

// Removes every selected entry: the registry values (with the QuickTime and
// RealPlayer side changes, which are not undone), the shortcut files, then
// the win.ini items. `progress` (optional) runs from 0 to the number of
// selected entries.
void disableStartupEntries(StartupLists &startup, ProgressTarget *progress);

// What undoes disableStartupEntries, into the session's startupBackup,
// winIniRun, winIniLoad and startupFiles: a copy of each selected value, the
// selected win.ini items and the content of each selected shortcut file.
void saveStartupUndo(const StartupLists &startup, RollbackSession &session);

// A path's file name without its folder (after the last backslash, slash or
// drive colon) and, when `withExtension` is false, without its extension.
std::string pathFileName(const std::string &path, bool withExtension);
// The folder of CSIDL_STARTUP and the like, without a trailing backslash;
// "" when the system does not know it.
std::string specialFolderPath(int csidl);
