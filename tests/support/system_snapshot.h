// Everything a user could observe of a set of registry keys, files, folders
// and win.ini, recorded so that two moments can be compared:
//
//     SnapshotPlaces places;
//     places.keys = {{HKEY_CLASSES_ROOT, "CLSID"}};
//     places.folders = {startupFolder};
//     SystemSnapshot before = TakeSnapshot(places);
//     ... change things and put them back ...
//     EXPECT_EQ(CompareSnapshots(before, TakeSnapshot(places)), "");
//
// A key is recorded with every subkey (empty ones too) and every value's
// name, type and bytes; a file with its bytes and attributes; win.ini with
// every line in order, a "key=value" line as Windows reads it (the key in
// lower case, its ";"-separated items in sorted order, duplicates kept); on
// the NT family also the "run" and "load" values Windows reads instead.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>
#include <windows.h>

struct SnapshotPlaces {
    std::vector<std::pair<HKEY, std::string>> keys; // each with its whole tree
    std::vector<std::string> files;                 // single files
    std::vector<std::string> folders;               // every file below them
    bool winIni = true;
};

// One line a place, e.g. "HKCR\CLSID\{...}\InprocServer32 [ThreadingModel]"
// -> "REG_SZ 'Both'"; an absent place has no line.
struct SystemSnapshot {
    std::map<std::string, std::string> items;
};

SystemSnapshot TakeSnapshot(const SnapshotPlaces &places);

// Each difference on its own line ("changed", "only before", "only after");
// "" when the two are the same.
std::string CompareSnapshots(const SystemSnapshot &before, const SystemSnapshot &after);
