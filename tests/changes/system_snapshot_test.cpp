// The snapshot tool of the undo tests: every difference a user could observe
// shows, and nothing else does.
#include <gtest/gtest.h>

#include <functional>
#include <shlwapi.h>
#include <string>
#include <windows.h>

#include "base/handles.h"
#include "support/registry_fixture.h"
#include "support/scratch_folder.h"
#include "support/system_snapshot.h"
#include "support/win_ini_guard.h"

namespace {

// Checks that the snapshot comparison reports each observable change and nothing else. Every case
// starts from the same reset state: two values and an empty subkey under an overridden
// current-user key, one file in a scratch folder, and a win.ini run line. Each case takes a
// snapshot, applies one change, takes a second snapshot and inspects the comparison text. The last
// case, which reorders the win.ini items and changes the key's letter case, must produce no text
// at all.
TEST(SystemSnapshotTool, ShowsEachObservableDifferenceAndNothingElse) {
    RegistryOverride user(HKEY_CURRENT_USER);
    ScratchFolder folder;
    WinIniGuard winIni;
    // Deletes the whole Software key first, so keys and values a case added cannot carry into the
    // next case.
    auto reset = [&] {
        SHDeleteKeyA(HKEY_CURRENT_USER, "Software");
        user.setString("Software\\A", "Text", "abc");
        user.setDword("Software\\A", "Number", 7);
        RegKey empty;
        empty.create(HKEY_CURRENT_USER, "Software\\A\\Empty");
        DeleteTree(folder / "f");
        folder.write("f\\one.txt", "one");
        // Sets the run line both through writeFile and through write, so that the snapshot starts
        // from the same items wherever Windows reads them.
        winIni.writeFile("[windows]\r\nrun=a.exe;b.exe\r\n");
        winIni.write("[windows]\r\nrun=a.exe;b.exe\r\n");
    };
    // Where Windows reads the startup lines: the file, or on the NT family
    // the registry.
    const std::string itemGone = WinIniGuard::linesInRegistry()
                                     ? "win.ini [windows] run (registry): 'a.exe;b.exe' -> 'a.exe'"
                                     : "win.ini line 0002: 'run=a.exe;b.exe' -> 'run=a.exe'";
    // Only the listed keys and folders are captured, so changes made elsewhere in the overridden
    // root cannot show.
    SnapshotPlaces places;
    // Not the whole root: on the NT family win.ini's startup lines are values
    // in it, whose order of items does not count.
    places.keys = {{HKEY_CURRENT_USER, "Software\\A"}};
    places.folders = {folder / "f"};

    struct Case {
        const char *what;
        std::function<void()> change;
        // A case with expected text only needs that text to appear somewhere in the comparison.
        std::string shows; // a part of the difference, or "" for none
    };
    // In the duplicate-item case, the file's 'a.exe;b.exe;a.exe' is reported as
    // 'a.exe;a.exe;b.exe'. The items are listed in sorted order and the repeated item is kept, so
    // the doubling still shows as a change.
    const Case cases[] = {
        {"nothing", [] {}, ""},
        {"a value's bytes", [&] { user.setString("Software\\A", "Text", "abd"); },
         "changed:     HKCU\\Software\\A [Text]"},
        {"a value's type only", [&] { user.setString("Software\\A", "Text", "abc", REG_EXPAND_SZ); },
         "REG_SZ(1) abc\\x00 -> REG_EXPAND_SZ(2) abc\\x00"},
        {"a value gone", [&] { SHDeleteValueA(HKEY_CURRENT_USER, "Software\\A", "Number"); },
         "only before: HKCU\\Software\\A [Number]"},
        {"an empty subkey gone", [&] { RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\A\\Empty"); },
         "only before: HKCU\\Software\\A\\Empty = key"},
        {"a new empty subkey",
         [&] {
             RegKey key;
             key.create(HKEY_CURRENT_USER, "Software\\A\\New");
         },
         "only after:  HKCU\\Software\\A\\New = key"},
        {"a file's bytes", [&] { folder.write("f\\one.txt", "two"); }, "file "},
        {"a file's attributes",
         [&] { SetFileAttributesA((folder / "f\\one.txt").c_str(), FILE_ATTRIBUTE_READONLY); },
         "attributes"},
        {"a new file", [&] { folder.write("f\\new.txt", ""); }, "only after:  file "},
        {"a startup item gone", [&] { winIni.write("[windows]\r\nrun=a.exe\r\n"); }, itemGone},
        {"a win.ini item twice in the file",
         [&] { winIni.writeFile("[windows]\r\nrun=a.exe;b.exe;a.exe\r\n"); },
         "-> 'run=a.exe;a.exe;b.exe'"},
        {"a second run= line in the file",
         [&] { winIni.writeFile("[windows]\r\nrun=a.exe;b.exe\r\nrun=c.exe\r\n"); },
         "only after:  win.ini line 0003"},
        {"a win.ini line moved",
         [&] { winIni.writeFile("\r\n[windows]\r\nrun=a.exe;b.exe\r\n"); },
         "win.ini line 0002"},
        {"win.ini items in another order, the key in other letters",
         [&] {
             // Both forms are rewritten, so neither the file nor the registry keeps the old order.
             // A difference could then come only from the order or letter case, which the
             // comparison must ignore.
             winIni.writeFile("[windows]\r\nRun=b.exe;a.exe\r\n");
             winIni.write("[windows]\r\nRun=b.exe;a.exe\r\n");
         },
         ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        reset();
        SystemSnapshot before = TakeSnapshot(places);
        c.change();
        std::string differences = CompareSnapshots(before, TakeSnapshot(places));
        // An empty expectation is checked against the whole comparison text, so any stray
        // difference fails the case.
        if (c.shows.empty()) {
            EXPECT_EQ(differences, "");
        } else {
            EXPECT_NE(differences.find(c.shows), std::string::npos) << differences;
        }
        // Clears the read-only attribute that one case sets, so the next reset starts from a
        // writable file.
        SetFileAttributesA((folder / "f\\one.txt").c_str(), FILE_ATTRIBUTE_NORMAL);
    }
}

} // namespace
