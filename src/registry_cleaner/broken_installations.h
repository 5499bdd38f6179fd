// Broken installations: uninstall entries whose program is gone, found by
// their install folder and uninstall command, and for Windows Installer
// products by the files of their components; and the removal of their
// registrations in the apply pass.
#pragma once

#include <string>
#include <vector>
#include <windows.h>

#include "analysis/findings.h"
#include "changes/progress.h"

// Where the programs register.
extern const char UninstallKeyPath[];      // below HKEY_LOCAL_MACHINE
extern const char InstallerUserDataPath[]; // below HKEY_LOCAL_MACHINE

// Fills and judges the uninstall entries of `broken`. Reads only.
void scanBrokenInstallations(BrokenProgramList &broken);
// The progress steps removeBrokenInstallations takes for the selected records.
int countRemovalSteps(const BrokenProgramList &broken);
// Deletes the registrations of every selected record, each key with
// deleteKeyLogged. A component key keeps the values of other products: only
// this product's value goes, and the key with it when nothing else is left.
// A record whose uninstall key is still there afterwards is deselected, and
// its installer keys are left alone.
void removeBrokenInstallations(BrokenProgramList &broken, ProgressTarget *progress);

// Reads a key's value names, value data (as text up to the first zero byte)
// and subkey names into the lists given (any may be null). A key that cannot
// be opened yields empty lists and true; false when a walk ended otherwise
// than at its end.
bool enumerateKey(HKEY hive, const char *keyPath, std::vector<std::string> *valueNames,
                  std::vector<std::string> *valueData, std::vector<std::string> *subkeyNames);
// The path's drive ("C:") names a fixed drive; a path without a drive is
// on none.
bool isOnFixedDrive(const char *path);
// The file or folder exists.
bool pathExists(const char *path);
// Every component of `folder` (split at "\" and "/") equals, ignoring case,
// the component of `path` at the same place.
bool isInsideFolder(const char *path, const char *folder);
