// The operations through which the program changes the machine and undoes its
// changes. None keeps state, and a failure of one item never stops a list:
// it is reported through the return value or the item's outcome flag. The
// commands and deletions also write log lines; the backups and restores
// write none.
#pragma once

#include <string>
#include <vector>
#include <windows.h>

#include "analysis/findings.h"
#include "changes/progress.h"

// Executes one command (set value, delete value, delete key tree) and logs
// it; true on success. Other command numbers do nothing and fail.
bool executeCommand(const RegistryCommand &command);
// Executes every selected command in order; each one's `selected` becomes its
// outcome. `progress` (optional) counts the executed commands.
void executeCommandList(std::vector<RegistryCommand> &commands, ProgressTarget *progress);

// Deletes every selected file, setting its `deleted` flag; logs failures.
void deleteJunkFiles(std::vector<JunkFile> &files, ProgressTarget *progress);

// Deletes a key with all its subkeys; refuses (-1) key paths shorter than 10
// characters and paths that end with a separator, guards against deleting a
// whole branch by a bad path.
// Otherwise returns the error code, 0 on success.
LONG deleteKeyLogged(HKEY hive, const char *keyPath);
// Deletes a value; the error code, 0 on success. Logs failures.
LONG deleteValueLogged(HKEY hive, const char *keyPath, const char *valueName);
// Deletes the files of the selected Startup-folder entries (`name` holds the
// full path). `counter` is the caller's running progress count.
void deleteStartupFolderFiles(const std::vector<StartupEntry> &entries, ProgressTarget *progress,
                              int &counter);

// Saves a key, its values and its subkeys (parent before children) into
// `entries`. False when some part could not be read; the key's own entry is
// appended even then.
bool backupKeyTree(HKEY hive, const char *keyPath, std::vector<RegistryBackupEntry> &entries);
// Saves one value with its type and raw bytes; false when it cannot be read.
bool backupValue(RegistryBackupEntry &entry, HKEY hive, const char *keyPath, const char *valueName);

// The restores each return the number of items they could not put back, 0
// when everything went back.
// Puts saved keys and values back (creating keys as needed), byte for byte.
// An entry whose key cannot be created, or whose value cannot be written,
// counts as one failure.
int restoreBackupEntries(const std::vector<RegistryBackupEntry> &entries);
// Writes every saved file that has content back to its path. A file that
// cannot be created or written in full counts as one failure.
int restoreSavedFiles(const std::vector<SavedFile> &files);
// Adds the saved items that are missing to the win.ini line of `key` ("Run"
// or "load") in section "windows". When win.ini cannot be written, each item
// that was to be added counts as one failure.
int restoreWinIniEntries(const std::vector<std::string> &items, const char *key);
// The path of win.ini in the Windows folder.
std::string winIniPath();

// Deleting a key with its subkeys, and a value, through the shell utility
// library when Windows has it (SHDeleteKey, SHDeleteValue), otherwise with
// the plain registry calls to the same effect. The error code, 0 on success.
LONG deleteRegistryTree(HKEY hive, const char *keyPath);
LONG deleteRegistryValue(HKEY hive, const char *keyPath, const char *valueName);
// The plain-call way of deleteRegistryTree.
LONG deleteTreeByHand(HKEY hive, const char *keyPath);
