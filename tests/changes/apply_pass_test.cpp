// The apply pass against the real registry and files of the test prefix: the
// undo data on disk before the first change, the areas in their order with
// their step lines, and nothing changed when the undo data cannot be written.
#include <functional>
#include <gtest/gtest.h>
#include <windows.h>

#include "analysis/analysis_driver.h"
#include "base/globals.h"
#include "base/language_file.h"
#include "changes/apply_pass.h"
#include "changes/change_operations.h"
#include "changes/rollback.h"
#include "changes/session_files.h"
#include "internet/internet_settings.h"
#include "junk_files/recycle_bin.h"
#include "performance/performance_settings.h"
#include "support/captured_log.h"
#include "support/english_texts.h"
#include "support/registry_fixture.h"
#include "support/recording_views.h"
#include "support/scratch_folder.h"
#include "support/session_files_folder.h"
#include "support/test_paths.h"
#include "support/win_ini_guard.h"
#include "support/windows_version_runner.h"

namespace {

// Builds a REG_SZ set-value command for one hive; selected defaults to 1, the ticked state the
// pass acts on.
RegistryCommand setting(uint32_t hive, const char *keyPath, const char *name, const char *data,
                        uint8_t selected = 1) {
    RegistryCommand c = emptyCommand();
    c.selected = selected;
    c.command = CommandSetValue;
    c.hive = hive;
    setField(c.keyPath, keyPath);
    setField(c.valueName, name);
    setField(c.data, data);
    c.valueType = REG_SZ;
    return c;
}

// A delete-value command, used here as the restore record for a value that did not exist before.
RegistryCommand deletion(uint32_t hive, const char *keyPath, const char *name) {
    RegistryCommand c = setting(hive, keyPath, name, "");
    c.command = CommandDeleteValue;
    return c;
}

// A junk file finding, ticked unless selected is false.
JunkFile junk(const std::string &path, bool selected = true) {
    JunkFile file = emptyJunkFile();
    file.selected = selected ? 1 : 0;
    setField(file.path, path.c_str());
    return file;
}

// The program folder, and with it both session files, in a scratch folder;
// the registry roots the pass may touch are the test's own.
class ApplyPassTest : public ::testing::Test {
  protected:
    // Session files go to the scratch folder, the reboot flag starts clear and the real recycle
    // bin calls are in place, since all of these are globals shared by every test.
    void SetUp() override {
        ASSERT_TRUE(UseEnglishTexts());
        UseSessionFilesIn(folder.path());
        rebootNeeded = false;
        RecycleBin = SystemRecycleBin;
    }
    // Puts back the real recycle bin calls after a test that replaced them.
    void TearDown() override { RecycleBin = SystemRecycleBin; }

    // The sessions the rollback file holds now.
    std::vector<RollbackSession> rollbackFile() {
        // Loading the file replaces rollbackSessions, so the in-memory list is set aside and
        // restored; callers see the file's sessions without the test's state changing.
        std::vector<RollbackSession> saved = rollbackSessions, loaded;
        loadRollbackFile();
        loaded = rollbackSessions;
        rollbackSessions = saved;
        return loaded;
    }

    // Holds the program folder and with it both session files.
    ScratchFolder folder;
    // Holds the junk files that the findings point to.
    ScratchFolder files;
    RegistryOverride machine{HKEY_LOCAL_MACHINE};
    RegistryOverride user{HKEY_CURRENT_USER};
    CapturedLog log;
    FindingsRecord findings;
    RollbackSession session;
    // Records the step lines and progress calls the pass makes.
    RecordingApplyView view;
};

// With nothing ticked, the pass still succeeds, logs its start and end, shows no step line, writes
// one empty session without a reboot and leaves keep.tmp in place.
TEST_F(ApplyPassTest, NothingSelectedWritesAnEmptySessionBetweenTheTwoLogLines) {
    findings.InternetCommands.push_back(setting(HiveLocalMachine, "Software\\Net", "A", "1", 0));
    findings.JunkFileFindings.temp.push_back(junk(files.write("keep.tmp", "x"), false));

    EXPECT_TRUE(runApplyPass(findings, session, view));

    EXPECT_EQ(log.take(), "-- Applying changes --\n-- Changes complete --\n");
    EXPECT_TRUE(view.lines.empty());
    EXPECT_FALSE(rebootNeeded);
    std::vector<RollbackSession> saved = rollbackFile();
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0].rebootNeeded, 0);
    EXPECT_EQ(saved[0].internetRestore.size(), 0u);
    EXPECT_EQ(saved[0].startupBackup.size(), 0u);
    EXPECT_EQ(saved[0].brokenInstallBackup.size(), 0u);
    EXPECT_TRUE(FileExists(files / "keep.tmp"));
}

TEST_F(ApplyPassTest, PerformanceSettingsAloneAreOneStepAndNeedARestart) {
    const char *key = "Control Panel\\Desktop";
    user.setString(key, "Old", "was");
    findings.PerformanceCommands.push_back(setting(HiveCurrentUser, key, "Old", "0"));
    findings.PerformanceCommands.push_back(setting(HiveCurrentUser, key, "New", "1"));
    session.performanceRestore.push_back(setting(HiveCurrentUser, key, "Old", "was"));
    session.performanceRestore.push_back(deletion(HiveCurrentUser, key, "New"));

    EXPECT_TRUE(runApplyPass(findings, session, view));

    // One step line covers the whole list; the progress range is the command count, 2, followed by
    // the positions 0, 1 and 2.
    EXPECT_EQ(view.lines, std::vector<std::string>{"Improving system performance"});
    EXPECT_EQ(view.progress.calls, (std::vector<std::string>{"range 2", "0", "1", "2"}));
    EXPECT_TRUE(rebootNeeded);
    EXPECT_EQ(user.readString(key, "Old"), "0");
    EXPECT_EQ(user.readString(key, "New"), "1");
    // After the pass, selected records whether the change was made.
    EXPECT_EQ(findings.PerformanceCommands[0].selected, 1) << "the outcome";
    std::vector<RollbackSession> saved = rollbackFile();
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0].rebootNeeded, 1);
    ASSERT_EQ(saved[0].performanceRestore.size(), 2u);
    EXPECT_STREQ(saved[0].performanceRestore[0].data, "was");
    EXPECT_EQ(saved[0].performanceRestore[1].command, CommandDeleteValue);
}

// A setting the pass could not change keeps its restore command out of the
// rollback: in the file, in the loaded list and in the session, so that
// undoing the session leaves the setting as it is then.
TEST_F(ApplyPassTest, ASettingThatCouldNotBeChangedIsNotUndone) {
    const char *key = "Control Panel\\Desktop";
    // No key name may be that long: creating the key fails.
    const std::string unusable = "Control Panel\\" + std::string(300, 'x');
    user.setString(key, "Old", "was");
    findings.PerformanceCommands.push_back(setting(HiveCurrentUser, key, "Old", "0"));
    findings.PerformanceCommands.push_back(setting(HiveCurrentUser, unusable.c_str(), "New", "1"));
    session.performanceRestore.push_back(setting(HiveCurrentUser, key, "Old", "was"));
    session.performanceRestore.push_back(deletion(HiveCurrentUser, unusable.c_str(), "New"));

    EXPECT_TRUE(runApplyPass(findings, session, view));

    EXPECT_EQ(user.readString(key, "Old"), "0");
    EXPECT_EQ(findings.PerformanceCommands[0].selected, 1);
    EXPECT_EQ(findings.PerformanceCommands[1].selected, 0) << "the change failed";
    // The failed change's unticked restore must agree in all three copies: the session passed in,
    // the newest session in memory and the file.
    for (const RollbackSession &undo : {session, rollbackSessions.back(), rollbackFile().back()}) {
        ASSERT_EQ(undo.performanceRestore.size(), 2u);
        EXPECT_EQ(undo.performanceRestore[0].selected, 1);
        EXPECT_EQ(undo.performanceRestore[1].selected, 0);
    }

    // A later hand edit of the changed setting is still undone to "was", because that restore
    // stays ticked.
    user.setString(key, "Old", "set by hand later");
    EXPECT_EQ(rollBackNewestSessions(1).failures, 0);
    EXPECT_EQ(user.readString(key, "Old"), "was");
}

// Settings moved between the analysis and the apply: one set to the
// recommended value by hand is left alone, one set to another value is
// changed, and the rollback puts back the value it held at the apply.
TEST_F(ApplyPassTest, SettingsAreJudgedAndSavedAgainAtTheApply) {
    const char *key = "Control Panel\\Desktop";
    findings.PerformanceCommands.push_back(setting(HiveCurrentUser, key, "Fixed", "0"));
    findings.PerformanceCommands.push_back(setting(HiveCurrentUser, key, "Moved", "0"));
    // What the analysis found: both at 400.
    session.performanceRestore.push_back(setting(HiveCurrentUser, key, "Fixed", "400"));
    session.performanceRestore.push_back(setting(HiveCurrentUser, key, "Moved", "400"));
    // At the apply, Fixed already holds the recommended 0 and Moved holds 300, not the 400 the
    // analysis saw.
    user.setString(key, "Fixed", "0");
    user.setString(key, "Moved", "300");

    EXPECT_TRUE(runApplyPass(findings, session, view));

    EXPECT_EQ(findings.PerformanceCommands[0].selected, 0);
    EXPECT_EQ(findings.PerformanceCommands[1].selected, 1);
    EXPECT_NE(log.take().find("! Setting Control Panel\\Desktop\\Fixed left alone: it no longer "
                              "differs from the recommended value\n"),
              std::string::npos);
    EXPECT_EQ(user.readString(key, "Moved"), "0");
    // Moved's saved restore now holds 300, its value at the apply, and Fixed's restore is
    // unticked.
    const RollbackSession saved = rollbackFile().back();
    EXPECT_EQ(saved.performanceRestore[0].selected, 0);
    EXPECT_STREQ(saved.performanceRestore[1].data, "300");

    EXPECT_EQ(rollBackNewestSessions(1).failures, 0);
    // Fixed keeps 0 because nothing is restored for it.
    EXPECT_EQ(user.readString(key, "Fixed"), "0");
    EXPECT_EQ(user.readString(key, "Moved"), "300");
}

TEST_F(ApplyPassTest, InternetChangesWithTheSwitchOffChangeNothingButAskForARestart) {
    // With the Internet switch off the value is not written and no step line appears, yet
    // rebootNeeded is set; the restore record is saved unticked.
    findings.ApplyInternetSettings = false;
    findings.InternetCommands.push_back(setting(HiveLocalMachine, "Software\\Net", "A", "1"));
    session.internetRestore.push_back(deletion(HiveLocalMachine, "Software\\Net", "A"));

    EXPECT_TRUE(runApplyPass(findings, session, view));

    EXPECT_TRUE(view.lines.empty());
    EXPECT_FALSE(machine.valueExists("Software\\Net", "A"));
    EXPECT_TRUE(rebootNeeded);
    std::vector<RollbackSession> saved = rollbackFile();
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0].rebootNeeded, 1);
    ASSERT_EQ(saved[0].internetRestore.size(), 1u);
    EXPECT_EQ(saved[0].internetRestore[0].selected, 0) << "nothing to undo";
}

std::vector<std::string> emptiedBins;
bool recordEmpty(const char *root) {
    emptiedBins.push_back(root);
    return std::string(root) == "C:\\";
}
// The query always fails; this test needs only the empty call.
bool noQuery(const char *, RecycleBinInfo &) {
    return false;
}

TEST_F(ApplyPassTest, EachSelectedRecycleBinHasItsOwnLine) {
    emptiedBins.clear();
    RecycleBin = RecycleBinShell{noQuery, recordEmpty};
    // E: is unticked and must not be emptied; G: is emptied but reported as failed, so only C: is
    // marked deleted.
    findings.JunkFileFindings.recbin = {junk("C:\\"), junk("E:\\", false), junk("G:\\")};

    EXPECT_TRUE(runApplyPass(findings, session, view));

    EXPECT_EQ(view.lines, (std::vector<std::string>{"Emptying the Recycle Bin on drive C:\\",
                                                    "Emptying the Recycle Bin on drive G:\\"}));
    EXPECT_EQ(emptiedBins, (std::vector<std::string>{"C:\\", "G:\\"}));
    EXPECT_TRUE(view.progress.calls.empty()) << "the bins use no progress bar";
    EXPECT_EQ(findings.JunkFileFindings.recbin[0].deleted, 1);
    EXPECT_EQ(findings.JunkFileFindings.recbin[1].deleted, 0);
    EXPECT_EQ(findings.JunkFileFindings.recbin[2].deleted, 0) << "the shell failed on G:";
}

TEST_F(ApplyPassTest, TheUndoDataIsOnDiskBeforeTheFirstFileIsDeleted) {
    std::string first = files.write("first.tmp", "1"), second = files.write("second.tmp", "2");
    findings.JunkFileFindings.temp = {junk(first), junk(second)};
    findings.PerformanceCommands.push_back(setting(HiveCurrentUser, "Software\\P", "V", "1"));
    session.performanceRestore.push_back(deletion(HiveCurrentUser, "Software\\P", "V"));
    bool fileThere = false;
    size_t sessionsOnDisk = 0;
    // Called when a step sets its progress range. With exactly one step line shown, this is the
    // temporary-files step, before any file is gone; it records whether the first file still
    // exists and how many sessions the file holds.
    view.progress.onRange = [&] {
        if (view.lines.size() != 1)
            return;
        fileThere = FileExists(first);
        sessionsOnDisk = rollbackFile().size();
    };

    EXPECT_TRUE(runApplyPass(findings, session, view));

    EXPECT_TRUE(fileThere) << "observed before the deletion";
    EXPECT_EQ(sessionsOnDisk, 1u);
    EXPECT_FALSE(FileExists(first));
    EXPECT_FALSE(FileExists(second));
    EXPECT_EQ(findings.JunkFileFindings.temp[1].deleted, 1);
    // Temporary files come before performance settings in the step order.
    EXPECT_EQ(view.lines, (std::vector<std::string>{"Deleting temporary files",
                                                    "Improving system performance"}));
}

// The pass must not change what it could not undo.
TEST_F(ApplyPassTest, ARollbackFileThatCannotBeWrittenStopsEveryChange) {
    HANDLE held = INVALID_HANDLE_VALUE;
    struct Case {
        const char *what;
        // Each case puts something at the rollback file's path so that writing it fails.
        std::function<void(const std::string &path)> block;
    };
    const Case cases[] = {
        {"a folder in the file's place",
         [](const std::string &path) { CreateDirectoryA(path.c_str(), nullptr); }},
        {"a file another program holds open",
         [&](const std::string &path) {
             // Share mode 0 makes any other open of the file fail until this handle is closed.
             held = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ScratchFolder program;
        // Each case gets its own program folder, so the folder left by the first case does not
        // affect the second.
        snprintf(RollbackFilePath, sizeof RollbackFilePath, "%sdatarbk.dat",
                 program.path().c_str());
        c.block(RollbackFilePath);
        FindingsRecord findings;
        RollbackSession session;
        RecordingApplyView view;
        std::string file = files.write("junk.tmp", "x");
        findings.JunkFileFindings.temp.push_back(junk(file));
        findings.PerformanceCommands.push_back(setting(HiveCurrentUser, "Software\\P", "V", "1"));
        findings.InvalidClsids.push_back(setting(HiveClassesRoot, "CLSID\\{1}", "", ""));
        findings.StartupFindings.CURun.push_back({true, "Tool", "tool.exe"});
        user.setString("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run", "Tool", "tool.exe");
        // Set beforehand, so the test can show that a failed pass clears it.
        rebootNeeded = true;

        // The pass fails before any change: the junk file, the performance value and the Run value
        // all stay, no step line shows and no session is kept.
        EXPECT_FALSE(runApplyPass(findings, session, view));

        EXPECT_TRUE(FileExists(file));
        EXPECT_FALSE(user.valueExists("Software\\P", "V"));
        EXPECT_TRUE(user.valueExists("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run", "Tool"));
        EXPECT_TRUE(view.lines.empty());
        EXPECT_FALSE(rebootNeeded);
        EXPECT_TRUE(rollbackSessions.empty());
        // The findings now say that nothing was done, for the report and history.
        EXPECT_EQ(findings.JunkFileFindings.temp[0].selected, 0);
        EXPECT_EQ(findings.PerformanceCommands[0].selected, 0);
        EXPECT_EQ(findings.InvalidClsids[0].selected, 0);
        EXPECT_FALSE(findings.StartupFindings.CURun[0].selected);
        EXPECT_FALSE(findings.ApplyInternetSettings);
        std::string lines = log.take();
        EXPECT_NE(lines.find(std::string("! The rollback file \"") + RollbackFilePath +
                             "\" could not be written: no changes made\n"),
                  std::string::npos)
            << lines;
        EXPECT_EQ(lines.find("-- Changes complete --"), std::string::npos);
        // The held file is closed before the next case and before its folder goes.
        if (held != INVALID_HANDLE_VALUE)
            CloseHandle(held);
        held = INVALID_HANDLE_VALUE;
    }
}

TEST_F(ApplyPassTest, BrokenInstallationsAreCopiedOnlyWhenTheyAreRemoved) {
    const char *uninstall = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Gone";
    machine.setString(uninstall, "DisplayName", "Gone");
    machine.setString(uninstall, "UninstallString", "C:\\gone\\unins.exe");
    InstalledProgram gone;
    gone.valid = false;
    gone.selected = true;
    gone.keyName = "Gone";
    gone.displayName = "Gone";
    findings.BrokenPrograms.programs.push_back(gone);

    findings.BrokenPrograms.RemoveBrokenPrograms = false;
    // When not removing, the uninstall key stays and no backup is taken, since a rollback would
    // write it back.
    EXPECT_TRUE(runApplyPass(findings, session, view));
    EXPECT_TRUE(machine.keyExists(uninstall));
    EXPECT_TRUE(session.brokenInstallBackup.empty()) << "a rollback must not write it back";

    findings.BrokenPrograms.RemoveBrokenPrograms = true;
    // When removing, the key goes, the second saved session holds three backup entries, and
    // restoring them brings DisplayName back.
    EXPECT_TRUE(runApplyPass(findings, session, view));
    EXPECT_FALSE(machine.keyExists(uninstall));
    EXPECT_EQ(view.lines, std::vector<std::string>{"Removing broken installations"});
    std::vector<RollbackSession> saved = rollbackFile();
    ASSERT_EQ(saved.size(), 2u);
    ASSERT_EQ(saved[1].brokenInstallBackup.size(), 3u);
    EXPECT_EQ(saved[1].brokenInstallBackup[1].valueName, "DisplayName");

    restoreBackupEntries(saved[1].brokenInstallBackup);
    EXPECT_EQ(machine.readString(uninstall, "DisplayName"), "Gone");
}

// An installer product's keys that are not there (a per-user product has
// none in the machine's classes) are not part of its undo data: a rollback
// must not create them empty.
TEST_F(ApplyPassTest, KeysThatAreNotThereAreNotBroughtBack) {
    // A Windows Installer product with an uninstall key and a UserData key, but nothing under the
    // classes root.
    RegistryOverride classes(HKEY_CLASSES_ROOT);
    const std::string uninstall = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\{P1}";
    const std::string userData =
        "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Installer\\UserData\\S-1-5-18\\Products\\1P";
    machine.setString(uninstall.c_str(), "DisplayName", "Product");
    machine.setDword(uninstall.c_str(), "WindowsInstaller", 1);
    machine.setString(uninstall.c_str(), "InstallLocation", "C:\\Program Files\\Vantrel Gone\\");
    machine.setString((userData + "\\InstallProperties").c_str(), "DisplayName", "Product");
    InstalledProgram product;
    product.valid = false;
    product.selected = true;
    product.keyName = "{P1}";
    product.displayName = "Product";
    product.isWindowsInstaller = true;
    product.productCode = "1P";
    product.userDataKeyPath = userData;
    findings.BrokenPrograms.programs.push_back(product);
    // operator[] adds an empty component list for the product code.
    findings.BrokenPrograms.InstallerComponents["1P"];
    findings.BrokenPrograms.RemoveBrokenPrograms = true;

    EXPECT_TRUE(runApplyPass(findings, session, view));
    EXPECT_FALSE(machine.keyExists(uninstall.c_str()));
    EXPECT_FALSE(machine.keyExists(userData.c_str()));
    std::vector<RollbackSession> saved = rollbackFile();
    ASSERT_EQ(saved.size(), 1u);
    // No backup entry may lie under a Classes key, since none of those keys existed.
    for (const RegistryBackupEntry &entry : saved[0].brokenInstallBackup)
        EXPECT_EQ(entry.keyPath.find("Classes"), std::string::npos) << entry.keyPath;

    restoreBackupEntries(saved[0].brokenInstallBackup);
    EXPECT_EQ(machine.readString(uninstall.c_str(), "DisplayName"), "Product");
    EXPECT_EQ(machine.readString((userData + "\\InstallProperties").c_str(), "DisplayName"),
              "Product");
    // The restore leaves the classes keys absent, both under the classes root and under the
    // machine's SOFTWARE\Classes.
    EXPECT_FALSE(classes.keyExists("Installer\\Products\\1P"));
    EXPECT_FALSE(machine.keyExists("SOFTWARE\\Classes\\Installer\\Products\\1P"));
}

// Between the analysis and the apply, Run values move: one removed by hand,
// one pointed at another program. Both are left alone (no empty value comes
// back with the rollback, and the new command stays); the unchanged one is
// removed and comes back.
TEST_F(ApplyPassTest, RunValuesThatMovedSinceTheAnalysisAreLeftAlone) {
    const char *run = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
    user.setString(run, "Kept", "kept.exe");
    user.setString(run, "Changed", "other.exe /now");
    // Kept matches the registry, Gone has no value, and Changed now holds another command.
    findings.StartupFindings.CURun = {
        {true, "Kept", "kept.exe"}, {true, "Gone", "gone.exe"}, {true, "Changed", "agent.exe"}};

    EXPECT_TRUE(runApplyPass(findings, session, view));

    EXPECT_FALSE(user.valueExists(run, "Kept"));
    EXPECT_EQ(user.readString(run, "Changed"), "other.exe /now");
    const std::vector<StartupEntry> &entries = findings.StartupFindings.CURun;
    EXPECT_TRUE(entries[0].selected);
    EXPECT_FALSE(entries[1].selected) << "the report must not list it";
    EXPECT_FALSE(entries[2].selected);
    std::string lines = log.take();
    for (const char *line : {"! Startup entry \"Gone\" left alone: it could not be saved\n",
                             "! Startup entry \"Changed\" left alone: it has changed since the "
                             "analysis\n"})
        EXPECT_NE(lines.find(line), std::string::npos) << lines;
    // Only Kept was removed, so it is the one backup entry and the only value the rollback writes.
    ASSERT_EQ(session.startupBackup.size(), 1u);
    EXPECT_EQ(session.startupBackup[0].valueName, "Kept");

    EXPECT_EQ(rollBackNewestSessions(1).failures, 0);
    EXPECT_EQ(user.readString(run, "Kept"), "kept.exe");
    EXPECT_FALSE(user.valueExists(run, "Gone"));
    EXPECT_EQ(user.readString(run, "Changed"), "other.exe /now");
}

// win.ini items: a ticked one is dropped once, by its exact text (its twin
// in other letters stays); one removed by hand before the apply is left
// alone; the rollback writes a line only to put an item back, and keeps the
// key's letters. Where Windows reads the lines: the file on 9x, the
// registry on NT.
void winIniRoundTrip(RollbackSession &session, ApplyView &view, CapturedLog &log) {
    // WinIniGuard holds the win.ini lines; writeFile and write put the same text in both places
    // Windows may read them.
    WinIniGuard winIni;
    winIni.writeFile("[windows]\r\nRun=C:\\Tools\\agent.exe;C:\\TOOLS\\AGENT.EXE;keep.exe\r\n"
                     "load=gone.exe\r\n");
    winIni.write(winIni.read());
    FindingsRecord findings;
    // A ticked item and an unticked twin that differs only in letter case.
    findings.StartupFindings.WinIniRunEntries = {{true, "C:\\Tools\\agent.exe"},
                                                 {false, "C:\\TOOLS\\AGENT.EXE"}};
    findings.StartupFindings.WinIniLoadEntries = {{true, "gone.exe"}};
    // Removed by hand while the review pages were open.
    const std::string reviewed = "[windows]\r\nRun=C:\\Tools\\agent.exe;C:\\TOOLS\\AGENT.EXE;keep.exe\r\n";
    winIni.writeFile(reviewed);
    winIni.write(reviewed);

    EXPECT_TRUE(runApplyPass(findings, session, view));

    // Only the exact ticked text leaves the Run list. The load line was already gone, so that
    // entry is unticked, logged and not kept for undo.
    EXPECT_EQ(winIni.line("run"), "C:\\TOOLS\\AGENT.EXE;keep.exe");
    EXPECT_EQ(winIni.line("load"), "");
    EXPECT_TRUE(findings.StartupFindings.WinIniRunEntries[0].selected);
    EXPECT_FALSE(findings.StartupFindings.WinIniLoadEntries[0].selected);
    std::string lines = log.take();
    EXPECT_NE(lines.find("! Startup entry \"gone.exe\" left alone: it is no longer there\n"),
              std::string::npos)
        << lines;
    EXPECT_EQ(session.winIniLoad.size(), 0u);

    EXPECT_EQ(rollBackNewestSessions(1).failures, 0);
    // The rollback appends the item at the end of the Run list.
    EXPECT_EQ(winIni.line("run"), "C:\\TOOLS\\AGENT.EXE;keep.exe;C:\\Tools\\agent.exe");
    // On the registry route the check is that no load value was created; on the file route the
    // whole file text is compared.
    if (WinIniGuard::linesInRegistry()) {
        DWORD type;
        std::string data;
        EXPECT_FALSE(WinIniGuard::readValue("load", type, data)) << "no empty load value";
    } else {
        EXPECT_EQ(winIni.read(), "[windows]\r\nRun=C:\\TOOLS\\AGENT.EXE;keep.exe;C:\\Tools\\agent.exe\r\n")
            << "the key keeps its letters, and no empty load line is added";
    }
}

TEST_F(ApplyPassTest, WinIniItemsGoByTheirExactTextAndComeBackOnlyWhenTaken) {
    winIniRoundTrip(session, view, log);
}

TEST_F(ApplyPassTest, WinIniItemsGoByTheirExactTextAndComeBackOnlyWhenTakenOnWindows98) {
    // Runs only when the Windows 98 setting is active.
    if (!UnderWindowsVersion("win98"))
        return;
    winIniRoundTrip(session, view, log);
}

// The report and the history list a startup entry as disabled only when it
// is gone; its undo data is kept either way.
TEST_F(ApplyPassTest, StartupEntriesAreReportedRemovedOnlyWhenGoneAndTouchedOnlyWithTheirCopy) {
    const char *run = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
    user.setString(run, "Nag", "nag.exe");
    // Three shortcut files: held stays readable but cannot be deleted, free can go, and locked
    // cannot even be read.
    std::string held = files.write("Held.lnk", "shortcut"), free = files.write("Free.lnk", "x");
    // Readable, so its copy is saved, but not deletable while it is open.
    HANDLE open = CreateFileA(held.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              0, nullptr);
    ASSERT_NE(open, INVALID_HANDLE_VALUE);
    // Not even readable: without its copy it is not touched at all.
    std::string locked = files.write("Locked.lnk", "secret");
    HANDLE lock = CreateFileA(locked.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(lock, INVALID_HANDLE_VALUE);
    findings.StartupFindings.CURun.push_back({true, "Nag", "nag.exe"});
    findings.StartupFindings.LocalSMEntries = {
        {true, held, "held.exe"}, {true, free, "free.exe"}, {true, locked, "locked.exe"}};

    EXPECT_TRUE(runApplyPass(findings, session, view));
    CloseHandle(open);
    CloseHandle(lock);
    // Without a readable copy, the locked file is left in place and unticked.
    EXPECT_TRUE(FileExists(locked));
    EXPECT_FALSE(findings.StartupFindings.LocalSMEntries[2].selected);

    EXPECT_FALSE(user.valueExists(run, "Nag"));
    EXPECT_TRUE(findings.StartupFindings.CURun[0].selected);
    EXPECT_TRUE(FileExists(held));
    // The held file was saved but could not be removed, so it stays and is unticked; the Run value
    // and the free file go and stay ticked.
    EXPECT_FALSE(findings.StartupFindings.LocalSMEntries[0].selected) << "still there";
    EXPECT_TRUE(findings.StartupFindings.LocalSMEntries[1].selected);
    std::string lines = log.take();
    EXPECT_NE(lines.find("! Startup entry \"" + held + "\" could not be removed\n"),
              std::string::npos)
        << lines;
    EXPECT_NE(lines.find("! Startup file \"" + locked + "\" left alone: it could not be saved\n"),
              std::string::npos)
        << lines;
    // Copies are kept for held and free, in that order, so the first content is held's.
    ASSERT_EQ(session.startupFiles.size(), 2u);
    EXPECT_EQ(session.startupFiles[0].content, "shortcut");
}

// selectUndoForChanges ticks each restore record to match the outcome of its finding. Key paths
// and value names match regardless of letter case or a trailing backslash. A tree deletion ticks
// the restores for the key and its subkeys, but not for a sibling whose name merely starts the
// same. With ApplyInternetSettings off, the Internet restores are unticked.
TEST(SelectUndoForChanges, EachUndoRecordFollowsItsChange) {
    FindingsRecord findings;
    RollbackSession session;
    findings.InternetCommands = {setting(HiveLocalMachine, "Net", "A", "1", 1),
                                 setting(HiveLocalMachine, "Net", "B", "1", 0)};
    session.internetRestore = {deletion(HiveLocalMachine, "Net", "A"),
                               deletion(HiveLocalMachine, "Net", "B")};
    findings.PerformanceCommands = {setting(HiveCurrentUser, "Perf", "X", "1", 0),
                                    setting(HiveCurrentUser, "Perf\\", "Y", "1", 1)};
    // Y's restore starts unticked, so its tick must come from the finding.
    session.performanceRestore = {setting(HiveCurrentUser, "Perf", "X", "old"),
                                  setting(HiveCurrentUser, "perf", "y", "old", 0)};
    // Two findings: one ticked, one not; their snapshots cover their subkeys.
    RegistryCommand ticked = setting(HiveClassesRoot, "CLSID\\{A}\\InprocServer32", "", "", 1);
    RegistryCommand unticked = setting(HiveClassesRoot, "CLSID\\{B}\\InprocServer32", "", "", 0);
    ticked.command = unticked.command = CommandDeleteKeyTree;
    findings.InvalidClsids = {ticked, unticked};
    session.clsidRestore = {setting(HiveClassesRoot, "CLSID\\{A}\\InprocServer32", "", "a.dll"),
                            setting(HiveClassesRoot, "CLSID\\{A}\\InprocServer32\\Sub", "", "s"),
                            setting(HiveClassesRoot, "CLSID\\{A}\\InprocServer32x", "", "x"),
                            setting(HiveClassesRoot, "CLSID\\{B}\\InprocServer32", "", "b.dll")};

    selectUndoForChanges(findings, session);
    EXPECT_EQ(session.internetRestore[0].selected, 1);
    EXPECT_EQ(session.internetRestore[1].selected, 0);
    EXPECT_EQ(session.performanceRestore[0].selected, 0);
    EXPECT_EQ(session.performanceRestore[1].selected, 1) << "names and paths ignore case";
    EXPECT_EQ(session.clsidRestore[0].selected, 1);
    EXPECT_EQ(session.clsidRestore[1].selected, 1);
    EXPECT_EQ(session.clsidRestore[2].selected, 0) << "a sibling key, not a subkey";
    EXPECT_EQ(session.clsidRestore[3].selected, 0);

    findings.ApplyInternetSettings = false;
    selectUndoForChanges(findings, session);
    EXPECT_EQ(session.internetRestore[0].selected, 0) << "the Internet box is off";
}

// Steps that do nothing, filling the analysis table around the two real ones.
void nothing(FindingsRecord &) {}
void nothingStartup(StartupLists &) {}
void nothingBroken(BrokenProgramList &) {}
void noScan() {}
bool noDownload(int &) {
    return false;
}
int noPing() {
    return 0;
}

// Two analyses in one run, one proposal of each settings list unticked, the
// pass, then a later value of the user's own in the unticked places: undoing
// the session puts back only what the pass changed.
TEST_F(ApplyPassTest, RollingBackUndoesOnlyTheAppliedChanges) {
    // Only the Internet and performance steps are real; ConnectionType 1 is set for the Internet
    // analysis.
    const AnalysisSteps steps = {nothing,      nothing,        nothing,   noDownload,
                                 noPing,       static_cast<void (*)()>(analyzeInternetSettings), nothingStartup,
                                 noScan,       noScan,         noScan,    noScan,
                                 nothingBroken, analyzePerformanceSettings};
    Findings = FindingsRecord();
    Findings.ConnectionType = 1;
    CurrentRollback = RollbackSession();
    RecordingAnalysisView analysisView;
    // Two analyses in a row; afterwards each restore list must still pair one record with each
    // command, as checked just below.
    ASSERT_TRUE(runAnalysis(Findings, analysisView, steps));
    ASSERT_TRUE(runAnalysis(Findings, analysisView, steps));
    ASSERT_GE(Findings.InternetCommands.size(), 2u);
    ASSERT_GE(Findings.PerformanceCommands.size(), 2u);
    EXPECT_EQ(CurrentRollback.internetRestore.size(), Findings.InternetCommands.size());
    EXPECT_EQ(CurrentRollback.performanceRestore.size(), Findings.PerformanceCommands.size());

    // Copies are kept before the pass changes selected; the first entry of each list is unticked
    // so that it is skipped.
    RegistryCommand skippedNet = Findings.InternetCommands[0];
    RegistryCommand skippedPerf = Findings.PerformanceCommands[0];
    Findings.InternetCommands[0].selected = 0;
    Findings.PerformanceCommands[0].selected = 0;
    ASSERT_TRUE(runApplyPass(Findings, CurrentRollback, view));
    RegistryCommand appliedNet = Findings.InternetCommands[1];
    RegistryCommand appliedPerf = Findings.PerformanceCommands[1];
    ASSERT_EQ(appliedNet.selected, 1);
    ASSERT_EQ(appliedPerf.selected, 1);

    // Any hive other than the local machine is looked up under the user root.
    auto present = [&](const RegistryCommand &c) {
        RegistryOverride &r = c.hive == HiveLocalMachine ? machine : user;
        return r.valueExists(c.keyPath, c.valueName);
    };
    auto plant = [&](const RegistryCommand &c) {
        RegistryOverride &r = c.hive == HiveLocalMachine ? machine : user;
        r.setString(c.keyPath, c.valueName, "mine");
    };
    // The skipped value was never written; the applied one was.
    ASSERT_FALSE(present(skippedNet));
    ASSERT_TRUE(present(appliedNet));
    plant(skippedNet);
    plant(skippedPerf);

    std::vector<RollbackSession> saved = rollbackFile();
    ASSERT_EQ(saved.size(), 1u);
    // Runs the saved restore commands directly, as a rollback of this session would.
    for (std::vector<RegistryCommand> *list :
         {&saved[0].internetRestore, &saved[0].performanceRestore})
        executeCommandList(*list, nullptr);

    EXPECT_FALSE(present(appliedNet)) << appliedNet.valueName;
    EXPECT_FALSE(present(appliedPerf)) << appliedPerf.valueName;
    RegistryOverride &netRoot = skippedNet.hive == HiveLocalMachine ? machine : user;
    RegistryOverride &perfRoot = skippedPerf.hive == HiveLocalMachine ? machine : user;
    // The values planted after the pass stay, since their restore records were unticked.
    EXPECT_EQ(netRoot.readString(skippedNet.keyPath, skippedNet.valueName), "mine");
    EXPECT_EQ(perfRoot.readString(skippedPerf.keyPath, skippedPerf.valueName), "mine");
    // Resets the globals so later tests start from empty findings and an empty session.
    Findings = FindingsRecord();
    CurrentRollback = RollbackSession();
}

} // namespace
