// The collectors, the removal and its undo against the real registry, win.ini
// and Startup folders of the test prefix.
#include <gtest/gtest.h>
#include <shlobj.h>
#include <windows.h>

#include "base/ini_file.h"
#include "changes/change_operations.h"
#include "startup_test_support.h"
#include "support/windows_version_runner.h"

namespace {

std::vector<std::string> names(const std::vector<StartupEntry> &list) {
    std::vector<std::string> result;
    for (const StartupEntry &entry : list)
        result.push_back(entry.name + " = " + entry.command);
    return result;
}

std::vector<std::string> items(const std::vector<WinIniEntry> &list) {
    std::vector<std::string> result;
    for (const WinIniEntry &entry : list)
        result.push_back(entry.name);
    return result;
}

typedef std::vector<std::string> Texts;

// Each list in found is filled from one key of one hive. The expectations show the current user's
// RunOnce and both RunOnceEx lists staying empty, while RunServices is read from the machine hive.
TEST_F(StartupPlaces, RegistryListsHoldTheBlacklistedValuesInKeyOrder) {
    // Names in the order they were made and in alphabetical order alike, as
    // registries differ in which order they enumerate.
    user.setString(RunKey, "", "c:\\program files\\quicktime\\qttask.exe -atboottime");
    user.setString(RunKey, "Agent", "C:\\Tools\\agent.exe /tray");
    // "Clean" points at clean.exe, which blacklisted() does not match anywhere in these tests, so
    // this value must be filtered out.
    user.setString(RunKey, "Clean", "C:\\Tools\\clean.exe");
    // REG_EXPAND_SZ data comes back unexpanded, exactly as stored.
    machine.setString(RunKey, "QuickTime Task", "C:\\QT\\QTTASK.EXE", REG_EXPAND_SZ);
    // Data of any type is read as text up to its first NUL.
    machine.setBinary(RunOnceKey, "Once", "C:\\agent.exe\0junk", 17);
    // RunOnceEx keeps its programs in numbered subkeys, which are not visited.
    user.setString((std::string(RunOnceExKey) + "\\0001").c_str(), "Step", "C:\\agent.exe");
    machine.setString((std::string(RunOnceExKey) + "\\0002").c_str(), "", "C:\\agent.exe");
    machine.setString(RunServicesKey, "Bell", "C:\\Real\\TkBell.exe -s");

    // collectStartupEntries fills every list of found and logs each match as it goes.
    collectStartupEntries(found, blacklisted());

    EXPECT_EQ(names(found.CURun), (Texts{" = c:\\program files\\quicktime\\qttask.exe -atboottime",
                                         "Agent = C:\\Tools\\agent.exe /tray"}));
    EXPECT_EQ(names(found.LMRun), (Texts{"QuickTime Task = C:\\QT\\QTTASK.EXE"}));
    EXPECT_TRUE(found.CURunOnce.empty());
    EXPECT_EQ(names(found.LMRunOnce), (Texts{"Once = C:\\agent.exe"}));
    EXPECT_TRUE(found.CURunOnceEx.empty());
    EXPECT_TRUE(found.LMRunOnceEx.empty());
    EXPECT_EQ(names(found.LMRunServices), (Texts{"Bell = C:\\Real\\TkBell.exe -s"}));
    // Every collected entry starts selected, so by default a removal takes all matches.
    for (const StartupEntry &entry : found.CURun)
        EXPECT_TRUE(entry.selected);
    // The log follows the order the lists are filled: current-user Run, machine Run, machine
    // RunOnce, then RunServices. The registry path omits the hive and joins key and value name
    // with a backslash. The unnamed value therefore leaves a trailing backslash, and entries from
    // both hives' Run keys show the same key.
    EXPECT_EQ(log.take(),
              "* Blacklisted startup program: c:\\program files\\quicktime\\qttask.exe "
              "-atboottime\n"
              "  (registry path = SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run\\)\n"
              "* Blacklisted startup program: C:\\Tools\\agent.exe /tray\n"
              "  (registry path = SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run\\Agent)\n"
              "* Blacklisted startup program: C:\\QT\\QTTASK.EXE\n"
              "  (registry path = SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run\\QuickTime "
              "Task)\n"
              "* Blacklisted startup program: C:\\agent.exe\n"
              "  (registry path = SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce\\Once)\n"
              "* Blacklisted startup program: C:\\Real\\TkBell.exe -s\n"
              "  (registry path = SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunServices\\Bell)"
              "\n");
}

TEST_F(StartupPlaces, ValuesTooLongForTheBuffersHideNothingAfterThem) {
    // A name beyond 512 bytes and data beyond 16,384 bytes, both blacklisted,
    // come first; the values after them must still be found.
    user.setString(RunKey, std::string(600, 'n').c_str(), "C:\\agent.exe");
    // The data is over 20,000 bytes with the blacklisted program at its front, so a shortened read
    // would still match. Its absence from the result shows the whole value is skipped.
    std::string longData = "C:\\agent.exe " + std::string(20000, 'x');
    user.setString(RunKey, "Long", longData.c_str());
    user.setString(RunKey, "Zulu after", "C:\\Tools\\tkbell.exe");

    // collectRegistryEntries reads one key of one hive into one list, which is the piece
    // collectStartupEntries runs for each key.
    collectRegistryEntries(HKEY_CURRENT_USER, RunKey, found.CURun, blacklisted());

    // Neither oversized value appears, though both name a blacklisted program; only the value
    // after them is found.
    EXPECT_EQ(names(found.CURun), (Texts{"Zulu after = C:\\Tools\\tkbell.exe"}));
}

// An absent key is not an error: the list stays empty and nothing is logged.
TEST_F(StartupPlaces, AKeyThatIsMissingGivesNoEntries) {
    collectRegistryEntries(HKEY_LOCAL_MACHINE, RunServicesKey, found.LMRunServices, blacklisted());
    EXPECT_TRUE(found.LMRunServices.empty());
    EXPECT_EQ(log.take(), "");
}

// The win.ini lines under each family: Windows 95, 98 and Me read the file,
// the NT family the registry values that the profile calls map win.ini's
// [windows] section to.
class WinIniLines : public StartupPlaces, public ::testing::WithParamInterface<const char *> {};

// Every name is handed to UnderWindowsVersion; where that returns false, the test body returns
// early and passes. win7 appears only among the NT parameters.
const char *const WindowsFamilies[] = {"win95", "win98", "winme", "nt40", "win2k", "winxp"};
const char *const NtFamily[] = {"nt40", "win2k", "winxp", "win7"};

TEST_P(WinIniLines, ItemsAreSplitAtSemicolonsUntrimmed) {
    if (!UnderWindowsVersion(GetParam()))
        return;
    // The section and key names differ in case from the lower-case log labels, and the run line
    // ends in a semicolon. The expected items show that matching ignores that case, that clean.exe
    // and the empty last item drop out, and that the leading space of " tkbell.exe a.exe"
    // survives.
    winIni.write("[Windows]\r\nRun=C:\\Tools\\agent.exe;clean.exe; tkbell.exe a.exe;\r\n"
                 "LOAD=Quick Launcher.exe\r\n");
    collectWinIniEntries(found, blacklisted());
    EXPECT_EQ(items(found.WinIniRunEntries), (Texts{"C:\\Tools\\agent.exe", " tkbell.exe a.exe"}));
    EXPECT_EQ(items(found.WinIniLoadEntries), (Texts{"Quick Launcher.exe"}));
    // The label after each program is "(win.ini,run)" or "(win.ini,load)" in lower case, whatever
    // case the file uses.
    EXPECT_EQ(log.take(), "* Blacklisted startup program: C:\\Tools\\agent.exe (win.ini,run)\n"
                          "* Blacklisted startup program:  tkbell.exe a.exe (win.ini,run)\n"
                          "* Blacklisted startup program: Quick Launcher.exe (win.ini,load)\n");

    StartupLists none;
    // In the second half the places are emptied and a fresh StartupLists must gain nothing. Where
    // the lines live in the registry, blacklisted lines written to the file alone with writeFile
    // must be ignored.
    if (WinIniGuard::linesInRegistry()) {
        // The file is not what Windows starts programs from.
        WinIniGuard::deleteValue("run");
        WinIniGuard::deleteValue("load");
        winIni.writeFile("[windows]\r\nrun=C:\\Tools\\agent.exe\r\nload=tkbell.exe\r\n");
    } else {
        // Without win.ini there is nothing to collect.
        DeleteFileA(winIni.path().c_str());
    }
    collectWinIniEntries(none, blacklisted());
    EXPECT_TRUE(none.WinIniRunEntries.empty());
    EXPECT_TRUE(none.WinIniLoadEntries.empty());
}

// The name generator turns each family string into the instance name, so a failure names its
// family.
INSTANTIATE_TEST_SUITE_P(UnderWine, WinIniLines, ::testing::ValuesIn(WindowsFamilies),
                         [](const ::testing::TestParamInfo<const char *> &info) {
                             return std::string(info.param);
                         });

// Same fixture, instantiated only with NtFamily so that the registry-backed lines are the ones
// exercised.
class NtWinIniLines : public WinIniLines {};

// Seeded in the registry, found there, removed there and put back byte for
// byte; the file, which Windows does not read for them, is never touched.
TEST_P(NtWinIniLines, LiveInTheRegistryFromCollectionToRestore) {
    if (!UnderWindowsVersion(GetParam()))
        return;
    // Both values are stored with their terminating NUL inside the data, so the later byte
    // comparison also checks that the restore writes the terminator back.
    const std::string run = std::string("clean.exe;C:\\Tools\\agent.exe /q") + '\0';
    const std::string load = std::string("Quick Launcher.exe") + '\0';
    WinIniGuard::setValue("run", REG_SZ, run);
    WinIniGuard::setValue("load", REG_SZ, load);
    // The file carries a different blacklisted program under run; it must neither be reported nor
    // changed.
    const std::string file = "[windows]\r\nrun=C:\\Old\\tkbell.exe\r\nload=\r\n";
    winIni.writeFile(file);

    collectWinIniEntries(found, blacklisted());
    // clean.exe stays out, and the argument " /q" stays part of the item text.
    EXPECT_EQ(items(found.WinIniRunEntries), (Texts{"C:\\Tools\\agent.exe /q"}));
    EXPECT_EQ(items(found.WinIniLoadEntries), (Texts{"Quick Launcher.exe"}));
    EXPECT_EQ(log.take(),
              "* Blacklisted startup program: C:\\Tools\\agent.exe /q (win.ini,run)\n"
              "* Blacklisted startup program: Quick Launcher.exe (win.ini,load)\n");

    RollbackSession session;
    // saveStartupUndo records the texts of the selected win.ini items in the session, one list per
    // line.
    saveStartupUndo(found, session);
    EXPECT_EQ(session.winIniRun, (Texts{"C:\\Tools\\agent.exe /q"}));
    EXPECT_EQ(session.winIniLoad, (Texts{"Quick Launcher.exe"}));

    RecordingProgress progress;
    disableStartupEntries(found, &progress);
    // Progress is first told the number of selected entries, then gets positions 0 up to that
    // number: two items give "range 2" and three steps.
    EXPECT_EQ(progress.calls, (Texts{"range 2", "0", "1", "2"}));
    // The removed item goes together with its separator, leaving "clean.exe"; the load line
    // becomes empty.
    EXPECT_EQ(winIni.line("run"), "clean.exe");
    EXPECT_EQ(winIni.line("load"), "");
    EXPECT_EQ(winIni.read(), file);

    // Both calls return 0. The line name is accepted as either "Run" or "load".
    EXPECT_EQ(restoreWinIniEntries(session.winIniRun, "Run"), 0);
    EXPECT_EQ(restoreWinIniEntries(session.winIniLoad, "load"), 0);
    // Each restored value must have the same type and bytes as seeded, NUL included.
    for (const auto &expected : {std::make_pair("run", run), std::make_pair("load", load)}) {
        DWORD type = 0;
        std::string data;
        ASSERT_TRUE(WinIniGuard::readValue(expected.first, type, data)) << expected.first;
        EXPECT_EQ(type, DWORD(REG_SZ)) << expected.first;
        EXPECT_EQ(data, expected.second) << expected.first;
    }
    EXPECT_EQ(winIni.read(), file);
}

INSTANTIATE_TEST_SUITE_P(UnderWine, NtWinIniLines, ::testing::ValuesIn(NtFamily),
                         [](const ::testing::TestParamInfo<const char *> &info) {
                             return std::string(info.param);
                         });

// shortcut returns the .lnk path, which becomes the entry's name, with the link's target program
// as its command. The log names the entry by title and by the folder it sits in.
TEST_F(StartupPlaces, StartupFoldersGiveTheirBlacklistedShortcuts) {
    std::string agent = shortcut(false, "Agent Helper", "agent.exe");
    shortcut(false, "Clean", "clean.exe");
    // A program file itself and the folder's desktop.ini are no shortcuts.
    folderFile(false, "tkbell.exe", "MZ tkbell.exe");
    // desktop.ini names agent.exe, and tkbell.exe's own file lies in the folder, yet neither is
    // reported.
    folderFile(false, "desktop.ini", "[.ShellClassInfo]\r\nLocalizedResourceName=agent.exe\r\n");
    std::string quick = shortcut(true, "Quick", "Quick Launcher.exe");

    collectStartupFolderEntries(found, blacklisted());

    EXPECT_EQ(names(found.LocalSMEntries), (Texts{agent + " = " + programPath("agent.exe")}));
    EXPECT_EQ(names(found.CommonSMEntries),
              (Texts{quick + " = " + programPath("Quick Launcher.exe")}));
    EXPECT_EQ(log.take(), "* Blacklisted startup program: Agent Helper (Startup Menu)\n"
                          "* Blacklisted startup program: Quick (Common Startup Menu)\n");
}

// Under the win98 family a shortcut in the all-users folder is not collected, while the current
// user's still is.
TEST_F(StartupPlaces, Windows9xNeverLooksAtTheAllUsersFolder) {
    if (!UnderWindowsVersion("win98"))
        return;
    std::string agent = shortcut(false, "Agent", "agent.exe");
    shortcut(true, "Quick", "Quick Launcher.exe");
    collectStartupFolderEntries(found, blacklisted());
    EXPECT_EQ(names(found.LocalSMEntries), (Texts{agent + " = " + programPath("agent.exe")}));
    EXPECT_TRUE(found.CommonSMEntries.empty());
}

// A fresh found counts 0. Entries added by resize count as selected, so the default flag is true.
// The count spans registry, win.ini and folder lists: four added and one cleared gives 3.
TEST_F(StartupPlaces, CountingTheSelectedEntries) {
    EXPECT_EQ(countSelectedStartupEntries(found), 0);
    EXPECT_TRUE(noStartupEntrySelected(found));
    found.LMRunServices.resize(2);
    found.WinIniLoadEntries.resize(1);
    found.CommonSMEntries.resize(1);
    found.LMRunServices[0].selected = false;
    EXPECT_EQ(countSelectedStartupEntries(found), 3);
    EXPECT_FALSE(noStartupEntrySelected(found));
    found.LMRunServices[1].selected = false;
    found.WinIniLoadEntries[0].selected = false;
    found.CommonSMEntries[0].selected = false;
    EXPECT_TRUE(noStartupEntrySelected(found));
}

// A value as it lies in the registry: type and raw bytes.
struct RawValue {
    DWORD type = 0;
    std::string data;
    bool operator==(const RawValue &other) const {
        return type == other.type && data == other.data;
    }
};

// Selected registry values sit in both hives, next to an unselected RunOnce value and win.ini load
// item, a shortcut, and a DWORD flag at 0 that disabling changes.
TEST_F(StartupPlaces, DisablingRemovesTheSelectedEntriesAndTheUndoPutsThemBack) {
    user.setString(RunKey, "Agent", "C:\\Tools\\agent.exe /tray");
    user.setString(RunKey, "Keep", "C:\\Tools\\clean.exe");
    user.setString(RunKey, "quicktime", "C:\\QT\\qttask.exe -lower");
    machine.setString(RunKey, "QuickTime Task", "C:\\QT\\QTTASK.EXE -atboottime", REG_EXPAND_SZ);
    machine.setString(RunServicesKey, "TkBellExe", "%ProgramFiles%\\Real\\tkbell.exe",
                      REG_EXPAND_SZ);
    machine.setString(RunOnceKey, "Kept by the user", "C:\\agent.exe");
    // This DWORD starts at 0 and reads 2 after disabling. The log marks that change as having no
    // undo, and the restore below does not put it back.
    machine.setDword("Software\\Apple Computer, Inc.\\QuickTime\\ActiveX", "QTTaskRunFlags", 0);
    std::string agentLink = shortcut(false, "Agent", "agent.exe");
    // The link's bytes are read now, to compare with the undo copy and later with the restored
    // file.
    std::string agentLinkBytes = ReadFileBytes(agentLink);
    winIni.write("[windows]\r\nload=tkbell.exe -q\r\nrun=C:\\Tools\\agent.exe;b.exe;\r\n");

    collectStartupEntries(found, blacklisted());
    ASSERT_EQ(found.CURun.size(), 2u);
    ASSERT_EQ(found.LMRunOnce.size(), 1u);
    ASSERT_EQ(found.WinIniLoadEntries.size(), 1u);
    // Two matches are unticked; they must survive disabling and stay out of the undo.
    found.LMRunOnce[0].selected = false;
    found.WinIniLoadEntries[0].selected = false;
    // Drops the collection log so that the later take holds only what disabling wrote.
    log.take();

    const char *values[][2] = {{RunKey, "Agent"}, {RunKey, "quicktime"}};
    // The raw type and bytes of the four selected registry values, captured before removal to
    // compare after the undo.
    RawValue before[2], machineRun, services;
    for (int i = 0; i < 2; ++i)
        user.read(values[i][0], values[i][1], before[i].data, &before[i].type);
    machine.read(RunKey, "QuickTime Task", machineRun.data, &machineRun.type);
    machine.read(RunServicesKey, "TkBellExe", services.data, &services.type);

    RollbackSession session;
    saveStartupUndo(found, session);
    // There are four backups: the two current-user Run values, the machine Run value and the
    // RunServices value. The unticked RunOnce value has none.
    ASSERT_EQ(session.startupBackup.size(), 4u);
    EXPECT_EQ(session.winIniRun, (Texts{"C:\\Tools\\agent.exe"}));
    EXPECT_TRUE(session.winIniLoad.empty());
    ASSERT_EQ(session.startupFiles.size(), 1u);
    EXPECT_EQ(session.startupFiles[0].content, agentLinkBytes);

    RecordingProgress progress;
    disableStartupEntries(found, &progress);

    // Six entries are selected (four registry values, one win.ini item and one shortcut), so
    // progress gets "range 6" and steps 0 to 6.
    EXPECT_EQ(progress.calls, (Texts{"range 6", "0", "1", "2", "3", "4", "5", "6"}));
    EXPECT_FALSE(user.valueExists(RunKey, "Agent"));
    EXPECT_FALSE(user.valueExists(RunKey, "quicktime"));
    EXPECT_TRUE(user.valueExists(RunKey, "Keep"));
    EXPECT_FALSE(machine.valueExists(RunKey, "QuickTime Task"));
    EXPECT_FALSE(machine.valueExists(RunServicesKey, "TkBellExe"));
    EXPECT_TRUE(machine.valueExists(RunOnceKey, "Kept by the user"));
    EXPECT_EQ(
        machine.readDword("Software\\Apple Computer, Inc.\\QuickTime\\ActiveX", "QTTaskRunFlags"),
        2u);
    EXPECT_FALSE(FileExists(agentLink));
    // Removing the first item leaves "b.exe;" with its trailing semicolon, and the unticked load
    // item stays.
    EXPECT_EQ(winIni.line("run"), "b.exe;");
    EXPECT_EQ(winIni.line("load"), "tkbell.exe -q");
    // Machine keys first; the lower-case "quicktime" brings no flag change;
    // RealPlayer's key is missing here.
    EXPECT_EQ(log.take(), "+ Changing QTTaskRunFlags (no undo)\n"
                          "+ Changing Realplayer Message Center (no undo)\n"
                          "! Unable to change CheckWhenPlayerIsRunning\n");
    // The entries still describe what was removed, for the report.
    EXPECT_EQ(countSelectedStartupEntries(found), 6);

    // The undo is replayed store by store: registry values, then saved files, then each win.ini
    // line.
    restoreBackupEntries(session.startupBackup);
    restoreSavedFiles(session.startupFiles);
    restoreWinIniEntries(session.winIniRun, "Run");
    restoreWinIniEntries(session.winIniLoad, "load");

    RawValue after[2], machineRunAfter, servicesAfter;
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(user.read(values[i][0], values[i][1], after[i].data, &after[i].type));
        EXPECT_TRUE(after[i] == before[i]) << values[i][1];
    }
    machine.read(RunKey, "QuickTime Task", machineRunAfter.data, &machineRunAfter.type);
    machine.read(RunServicesKey, "TkBellExe", servicesAfter.data, &servicesAfter.type);
    EXPECT_TRUE(machineRunAfter == machineRun);
    EXPECT_TRUE(servicesAfter == services);
    // The type survives the round trip: the value comes back as REG_EXPAND_SZ, not REG_SZ.
    EXPECT_EQ(servicesAfter.type, DWORD(REG_EXPAND_SZ));
    EXPECT_EQ(ReadFileBytes(agentLink), agentLinkBytes);
    // The item is back in its line, after the ones that stayed.
    EXPECT_EQ(winIni.line("run"), "b.exe;;C:\\Tools\\agent.exe");
    EXPECT_EQ(winIni.line("load"), "tkbell.exe -q");
}

// The key exists in the user hive holding "0" and holds "1" after disabling. The machine Run value
// still leads to an attempt at QTTaskRunFlags, which fails because that key was never made.
TEST_F(StartupPlaces, RealPlayerFlagIsSetWhenItsKeyExists) {
    const char *realKey = "Software\\RealNetworks\\Msg\\Preferences\\CheckWhenPlayerIsRunning";
    user.setString(realKey, "", "0");
    // No QuickTime key: its flag cannot be set.
    machine.setString(RunKey, "QuickTimeTask", "C:\\QT\\qttask.exe");
    machine.setString(RunKey, "TkBellExe", "C:\\Real\\tkbell.exe");
    collectStartupEntries(found, blacklisted());
    log.take();
    // A null progress pointer is accepted.
    disableStartupEntries(found, nullptr);
    std::string data;
    DWORD type = 0;
    ASSERT_TRUE(user.read(realKey, "", data, &type));
    EXPECT_EQ(type, DWORD(REG_SZ));
    // Two bytes, the digit and its terminating NUL, stored as REG_SZ.
    EXPECT_EQ(data, std::string("1\0", 2));
    EXPECT_EQ(log.take(), "+ Changing QTTaskRunFlags (no undo)\n"
                          "! Unable to change QTTaskRunFlags\n"
                          "+ Changing Realplayer Message Center (no undo)\n");
}

// The file of Windows 95, 98 and Me, where a needless write would show.
TEST_F(StartupPlaces, WinIniIsNotRewrittenWhenNoItemGoes) {
    // Runs only for the win98 family, whose win.ini is the file itself.
    if (!UnderWindowsVersion("win98"))
        return;
    winIni.write("[windows]\r\nrun=C:\\Tools\\agent.exe;b.exe;\r\nload=\r\n");
    collectStartupEntries(found, blacklisted());
    ASSERT_EQ(found.WinIniRunEntries.size(), 1u);
    // Unticking the only match leaves nothing to remove.
    found.WinIniRunEntries[0].selected = false;

    // An old time stamp shows whether the file was written again.
    HANDLE file = CreateFileA(winIni.path().c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    FILETIME old = {0x8D72C000u, 0x01BE0000u};
    SetFileTime(file, nullptr, nullptr, &old);
    CloseHandle(file);

    RecordingProgress progress;
    disableStartupEntries(found, &progress);

    WIN32_FILE_ATTRIBUTE_DATA data;
    ASSERT_TRUE(GetFileAttributesExA(winIni.path().c_str(), GetFileExInfoStandard, &data));
    // An unchanged last-write time means the file was not written again.
    EXPECT_EQ(data.ftLastWriteTime.dwHighDateTime, old.dwHighDateTime);
    EXPECT_EQ(data.ftLastWriteTime.dwLowDateTime, old.dwLowDateTime);
    // With no entry selected, progress gets "range 0" and a single step 0.
    EXPECT_EQ(progress.calls, (Texts{"range 0", "0"}));
}

} // namespace
