// snapshot-tool: the system snapshot of the tests, for shell-level walks.
//
//   snapshot-tool take FILE PLACE...   records the places into FILE
//   snapshot-tool compare BEFORE AFTER prints each difference; exit code 1
//                                      when there is one
//
// A PLACE is a registry key with its whole tree ("HKCU\Software\Run",
// roots HKCR, HKCU, HKLM, HKU), "file:PATH", "folder:PATH", or "win.ini"
// (its lines, where the running Windows reads them).
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <windows.h>

#include "support/system_snapshot.h"

namespace {

int usage() {
    fprintf(stderr, "usage: snapshot-tool take FILE PLACE... | compare BEFORE AFTER\n");
    return 2;
}

bool addKey(SnapshotPlaces &places, const std::string &place) {
    const struct {
        const char *name;
        HKEY root;
    } roots[] = {{"HKCR", HKEY_CLASSES_ROOT},
                 {"HKCU", HKEY_CURRENT_USER},
                 {"HKLM", HKEY_LOCAL_MACHINE},
                 {"HKU", HKEY_USERS}};
    for (const auto &root : roots) {
        size_t length = strlen(root.name);
        if (place.compare(0, length, root.name) == 0 &&
            (place.size() == length || place[length] == '\\')) {
            places.keys.push_back(
                {root.root, place.size() == length ? "" : place.substr(length + 1)});
            return true;
        }
    }
    return false;
}

// One line a place: the name, a tab, the value (both printable, one line).
bool save(const SystemSnapshot &snapshot, const char *path) {
    std::ofstream out(path, std::ios::binary);
    for (const auto &item : snapshot.items)
        out << item.first << '\t' << item.second << '\n';
    return bool(out);
}

bool load(const char *path, SystemSnapshot &snapshot) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::string line;
    while (std::getline(in, line)) {
        size_t tab = line.find('\t');
        if (tab != std::string::npos)
            snapshot.items[line.substr(0, tab)] = line.substr(tab + 1);
    }
    return true;
}

} // namespace

int main(int argc, char **argv) {
    if (argc < 3)
        return usage();
    std::string command = argv[1];
    if (command == "take") {
        SnapshotPlaces places;
        places.winIni = false;
        for (int i = 3; i < argc; ++i) {
            std::string place = argv[i];
            if (place == "win.ini")
                places.winIni = true;
            else if (place.compare(0, 5, "file:") == 0)
                places.files.push_back(place.substr(5));
            else if (place.compare(0, 7, "folder:") == 0)
                places.folders.push_back(place.substr(7));
            else if (!addKey(places, place)) {
                fprintf(stderr, "snapshot-tool: unknown place %s\n", place.c_str());
                return 2;
            }
        }
        if (!save(TakeSnapshot(places), argv[2])) {
            fprintf(stderr, "snapshot-tool: cannot write %s\n", argv[2]);
            return 2;
        }
        return 0;
    }
    if (command == "compare" && argc == 4) {
        SystemSnapshot before, after;
        if (!load(argv[2], before) || !load(argv[3], after)) {
            fprintf(stderr, "snapshot-tool: cannot read the snapshots\n");
            return 2;
        }
        std::string differences = CompareSnapshots(before, after);
        fputs(differences.c_str(), stdout);
        return differences.empty() ? 0 : 1;
    }
    return usage();
}
