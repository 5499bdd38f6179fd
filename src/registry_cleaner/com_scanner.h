// The COM registration scans over HKEY_CLASSES_ROOT, run in this order: the
// ProgID scan relies on the classes of the class scan, the Interface scan on
// the type libraries of the TypeLib scan.
#pragma once

#include <string>
#include <unordered_set>
#include <vector>
#include <windows.h>

#include "analysis/findings.h"
#include "base/handles.h"

// Fill the COM lists of Findings and the key snapshots of CurrentRollback.
// Each does nothing when CancelRequested is already set; the class scan also
// stops between two classes, keeping what it appended.
void scanClsids();
void scanProgIds();
void scanTypeLibs();
void scanInterfaces();

// The server subkeys of a class, in the order they are judged and reported.
const int ServerKindCount = 6;
extern const char *const ServerKinds[ServerKindCount];

// Key names for look-ups ignoring case: the same answers as walking the
// list, in one step.
class NameIndex {
  public:
    explicit NameIndex(const std::vector<std::string> &names);
    explicit NameIndex(const std::vector<RegistryCommand> &findings); // by `valueName`
    void add(const char *name);
    bool contains(const char *name) const;

  private:
    std::unordered_set<std::string> names_;
    mutable std::string probe_; // the folded name of the last look-up
};

// Each check can hand over the key it read, still open, so that the scan
// saves a finding's keys without opening them again.
//
// `classes` is the CLSID key; true when the class `guid` is invalid, with
// `invalidServer` set for each server subkey whose file is invalid (and, when
// `servers` is given, the server subkeys left open in it).
bool checkClsid(HKEY classes, const char *guid, bool invalidServer[ServerKindCount],
                RegKey *servers = nullptr);
// True when the ProgID `name` names a class that is not registered; then
// its CLSID subkey goes to `classKeyKept` when given.
bool checkProgId(const char *name, const NameIndex &allClsids, RegKey *classKeyKept = nullptr);
// `typeLibs` is the TYPELIB key; true when no path of the library is valid;
// then the library's key goes to `libraryKept` when given.
bool checkTypeLib(HKEY typeLibs, const char *guid, RegKey *libraryKept = nullptr);
// `interfaces` is the INTERFACE key; true when the interface's type library
// is unregistered or invalid; then its TYPELIB subkey goes to
// `libraryKeyKept` when given.
bool checkInterface(HKEY interfaces, const char *guid, const NameIndex &allTypeLibs,
                    const NameIndex &invalidTypeLibs, RegKey *libraryKeyKept = nullptr);
// Appends the values of the key and of all its subkeys (values before
// subkeys, depth first) as set-value records holding the raw bytes; a key
// with neither values nor subkeys is kept as a key-only record so that it
// comes back too. False when the snapshot is not the whole tree: a key that
// could not be read, a walk that ended early, or a value too large for a
// record (a name of 260 characters or more, data over 260 bytes).
bool snapshotKey(HKEY hive, const char *keyPath, std::vector<RegistryCommand> &list);
