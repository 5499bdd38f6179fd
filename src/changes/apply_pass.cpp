#include "changes/apply_pass.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "analysis/analysis_driver.h"
#include "base/globals.h"
#include "base/handles.h"
#include "base/language_file.h"
#include "base/log.h"
#include "base/registry_value.h"
#include "changes/change_operations.h"
#include "changes/session_files.h"
#include "internet/setting_change.h"
#include "junk_files/recycle_bin.h"
#include "registry_cleaner/broken_installations.h"
#include "registry_cleaner/finding_recheck.h"
#include "resources/resource.h"
#include "startup/startup_entries.h"
#include "startup/win_ini_lines.h"

namespace {

const char Section[] = "wizOptimize";

template <class List> bool anySelected(const List &list) {
    for (const auto &item : list)
        if (item.selected)
            return true;
    return false;
}

// A key path without its trailing backslashes, for comparing.
std::string trimmedKey(const char *keyPath) {
    std::string key(keyPath);
    while (!key.empty() && key.back() == '\\')
        key.pop_back();
    return key;
}

bool sameSetting(const RegistryCommand &a, const RegistryCommand &b) {
    return a.hive == b.hive && lstrcmpiA(trimmedKey(a.keyPath).c_str(),
                                         trimmedKey(b.keyPath).c_str()) == 0 &&
           lstrcmpiA(a.valueName, b.valueName) == 0;
}

// `inner` is `outer` or lies below it.
bool keyWithin(const RegistryCommand &inner, const RegistryCommand &outer) {
    if (inner.hive != outer.hive)
        return false;
    std::string in = trimmedKey(inner.keyPath), out = trimmedKey(outer.keyPath);
    if (in.size() < out.size())
        return false;
    if (in.size() > out.size() && in[out.size()] != '\\')
        return false;
    return lstrcmpiA(in.substr(0, out.size()).c_str(), out.c_str()) == 0;
}

// True when `matches(record, c)` holds for a selected command `c` of `list`.
template <class Matches>
bool anySelected(const std::vector<RegistryCommand> &list, const RegistryCommand &record,
                 Matches matches) {
    return std::any_of(list.begin(), list.end(), [&](const RegistryCommand &c) {
        return c.selected && matches(record, c);
    });
}

// Each selected setting is judged again and its undo taken again just
// before the pass: one that meanwhile holds its recommendation is left
// alone, and a rollback puts back the value found now, not the one found by
// the analysis (which the user may have changed since).
void retakeSettingUndo(std::vector<RegistryCommand> &changes, std::vector<RegistryCommand> &undo) {
    for (RegistryCommand &change : changes) {
        if (!change.selected)
            continue;
        RegistryCommand now, undoNow, display;
        std::string keyPath = fieldText(change.keyPath), valueName = fieldText(change.valueName);
        if (!prepareSettingChange(change.hive, change.valueType, keyPath.c_str(),
                                  valueName.c_str(), fieldText(change.data).c_str(), now, undoNow,
                                  display)) {
            LogWrite("! Setting %s\\%s left alone: it no longer differs from the recommended "
                     "value\n",
                     keyPath.c_str(), valueName.c_str());
            change.selected = 0;
            continue;
        }
        for (RegistryCommand &u : undo)
            if (sameSetting(u, change)) {
                uint8_t selected = u.selected;
                u = undoNow;
                u.selected = selected;
            }
    }
}

void followSettings(const std::vector<RegistryCommand> &changes, bool allowed,
                    std::vector<RegistryCommand> &undo) {
    for (RegistryCommand &u : undo)
        u.selected = allowed && anySelected(changes, u, sameSetting) ? 1 : 0;
}

void followKeys(const std::vector<RegistryCommand> &findings,
                std::vector<RegistryCommand> &snapshots) {
    for (RegistryCommand &s : snapshots)
        s.selected = anySelected(findings, s, keyWithin) ? 1 : 0;
}

bool keyMissing(HKEY hive, const char *keyPath) {
    RegKey key;
    return key.open(hive, keyPath) == ERROR_FILE_NOT_FOUND;
}

// Copies one key tree into `backup`. False when the key is there but could
// not be read whole: deleting it would lose what the copy lacks. A key that
// is not there leaves no entry: a rollback would create it empty, and an
// empty installer product key is a product that was never installed.
bool saveTree(HKEY hive, const std::string &keyPath, std::vector<RegistryBackupEntry> &backup) {
    return keyMissing(hive, keyPath.c_str()) || backupKeyTree(hive, keyPath.c_str(), backup);
}

// Step 2: the registrations of each broken installation that the pass
// removes. A record whose keys cannot all be copied is left alone.
void saveBrokenInstallations(BrokenProgramList &broken, RollbackSession &session) {
    session.brokenInstallBackup.clear();
    std::vector<RegistryBackupEntry> &backup = session.brokenInstallBackup;
    for (InstalledProgram &program : broken.programs) {
        // Only broken records are ever removed; a valid one is never touched.
        if (program.valid)
            program.selected = false;
        if (!program.selected)
            continue;
        size_t start = backup.size();
        bool whole = saveTree(HKEY_LOCAL_MACHINE,
                              std::string(UninstallKeyPath) + "\\" + program.keyName, backup);
        if (program.isWindowsInstaller && !program.productCode.empty()) {
            const std::string &code = program.productCode;
            whole = saveTree(HKEY_LOCAL_MACHINE, program.userDataKeyPath, backup) && whole;
            whole = saveTree(HKEY_CLASSES_ROOT, "Installer\\Products\\" + code, backup) && whole;
            whole = saveTree(HKEY_LOCAL_MACHINE, "SOFTWARE\\Classes\\Installer\\Products\\" + code,
                             backup) &&
                    whole;
            auto components = broken.InstallerComponents.find(code);
            if (components != broken.InstallerComponents.end())
                for (const ComponentEntry &entry : components->second)
                    whole = saveTree(HKEY_LOCAL_MACHINE, entry.componentKeyPath, backup) && whole;
        }
        if (!whole) {
            LogWrite("! Broken installation \"%s\" left alone: its registry keys could not be "
                     "saved\n",
                     program.displayName.c_str());
            program.selected = false;
            backup.resize(start);
        }
    }
}

// A selected Run value that is gone, cannot be read, or holds another
// command than the one the user reviewed is left alone: it could not be put
// back, or it is no longer what was found. So is a win.ini item that is no
// longer in its line.
bool leaveChangedRunValuesAlone(StartupLists &startup) {
    bool skipped = false;
    for (const StartupRegistryList &place : StartupRegistryLists) {
        std::string keyPath =
            std::string("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\") + place.keyName;
        for (StartupEntry &entry : startup.*place.list) {
            if (!entry.selected)
                continue;
            RegistryBackupEntry now;
            const char *why = nullptr;
            if (!backupValue(now, place.hive, keyPath.c_str(), entry.name.c_str()))
                why = "it could not be saved";
            else if (std::string(now.data.c_str()) != entry.command)
                why = "it has changed since the analysis";
            if (!why)
                continue;
            LogWrite("! Startup entry \"%s\" left alone: %s\n", entry.name.c_str(), why);
            entry.selected = false;
            skipped = true;
        }
    }
    // A win.ini item must still be in its line, by its exact text, once for
    // each entry that names it.
    struct IniLine {
        std::vector<WinIniEntry> *entries;
        const char *key;
    };
    for (const IniLine &line : {IniLine{&startup.WinIniRunEntries, "run"},
                                IniLine{&startup.WinIniLoadEntries, "load"}}) {
        std::vector<std::string> items = WinIniLineItems(ReadWinIniLine(line.key));
        for (WinIniEntry &entry : *line.entries) {
            if (!entry.selected)
                continue;
            auto item = std::find(items.begin(), items.end(), entry.name);
            if (item != items.end()) {
                items.erase(item);
                continue;
            }
            LogWrite("! Startup entry \"%s\" left alone: it is no longer there\n",
                     entry.name.c_str());
            entry.selected = false;
            skipped = true;
        }
    }
    return skipped;
}

// Step 3: what undoes the startup removals. A shortcut whose content cannot
// be read is not deleted, since it could not be put back.
void saveStartup(StartupLists &startup, RollbackSession &session) {
    bool skipped = leaveChangedRunValuesAlone(startup);
    saveStartupUndo(startup, session);
    for (std::vector<StartupEntry> *list : {&startup.LocalSMEntries, &startup.CommonSMEntries})
        for (StartupEntry &entry : *list) {
            if (!entry.selected)
                continue;
            for (const SavedFile &saved : session.startupFiles)
                if (saved.path == entry.name && saved.content.empty()) {
                    LogWrite("! Startup file \"%s\" left alone: it could not be saved\n",
                             entry.name.c_str());
                    entry.selected = false;
                    skipped = true;
                    break;
                }
        }
    if (skipped)
        saveStartupUndo(startup, session);
}

// After the removal, an entry that is still in its place was not removed:
// it is deselected, so that the report and the history do not list it as
// disabled.
void keepStartupOutcome(StartupLists &startup) {
    auto stillThere = [](const std::string &name, bool present, bool &selected) {
        if (!present)
            return;
        LogWrite("! Startup entry \"%s\" could not be removed\n", name.c_str());
        selected = false;
    };
    for (const StartupRegistryList &place : StartupRegistryLists) {
        std::string keyPath = std::string("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\") +
                              place.keyName;
        for (StartupEntry &entry : startup.*place.list) {
            if (!entry.selected)
                continue;
            RegKey key;
            bool present = key.open(place.hive, keyPath.c_str(), KEY_QUERY_VALUE) ==
                               ERROR_SUCCESS &&
                           RegQueryValueExA(key, entry.name.c_str(), nullptr, nullptr, nullptr,
                                            nullptr) == ERROR_SUCCESS;
            stillThere(entry.name, present, entry.selected);
        }
    }
    for (std::vector<StartupEntry> *list : {&startup.LocalSMEntries, &startup.CommonSMEntries})
        for (StartupEntry &entry : *list)
            if (entry.selected)
                stillThere(entry.name,
                           GetFileAttributesA(entry.name.c_str()) != INVALID_FILE_ATTRIBUTES,
                           entry.selected);
    struct IniLine {
        std::vector<WinIniEntry> *entries;
        const char *key;
    };
    for (const IniLine &line : {IniLine{&startup.WinIniRunEntries, "run"},
                                IniLine{&startup.WinIniLoadEntries, "load"}}) {
        std::string text = ";" + ReadWinIniLine(line.key) + ";";
        for (WinIniEntry &entry : *line.entries)
            if (entry.selected)
                stillThere(entry.name, text.find(";" + entry.name + ";") != std::string::npos,
                           entry.selected);
    }
}

// After a session that could not be recorded: nothing is changed, and the
// findings say so to the report and the history.
void clearSelections(FindingsRecord &findings) {
    for (std::vector<JunkFile> *list :
         {&findings.JunkFileFindings.temp, &findings.JunkFileFindings.cache,
          &findings.JunkFileFindings.recbin})
        for (JunkFile &file : *list)
            file.selected = 0;
    findings.ApplyInternetSettings = false;
    for (std::vector<RegistryCommand> *list :
         {&findings.InternetCommands, &findings.InvalidClsids, &findings.InvalidProgIds,
          &findings.InvalidTypeLibs, &findings.InvalidInterfaces, &findings.PerformanceCommands})
        for (RegistryCommand &command : *list)
            command.selected = 0;
    StartupLists &startup = findings.StartupFindings;
    for (const StartupRegistryList &place : StartupRegistryLists)
        for (StartupEntry &entry : startup.*place.list)
            entry.selected = false;
    for (std::vector<StartupEntry> *list : {&startup.LocalSMEntries, &startup.CommonSMEntries})
        for (StartupEntry &entry : *list)
            entry.selected = false;
    for (std::vector<WinIniEntry> *list : {&startup.WinIniRunEntries, &startup.WinIniLoadEntries})
        for (WinIniEntry &entry : *list)
            entry.selected = false;
    for (InstalledProgram &program : findings.BrokenPrograms.programs)
        program.selected = false;
}

ProgressTarget *announce(ApplyView &view, const char *key) {
    return view.announceStep(GetText(Section, key));
}

void runCommands(ApplyView &view, const char *key, std::vector<RegistryCommand> &commands) {
    if (anySelected(commands))
        executeCommandList(commands, announce(view, key));
}

// A setting that could not be changed is left as it is by a rollback too:
// the pass has cleared its change's `selected`, and the restore command's
// flag is cleared in the rollback file as well. (Key deletions keep theirs:
// a tree that was deleted only in part is put back whole.)
void keepSettingOutcomes(const std::vector<RegistryCommand> &changes, RollbackSession &session,
                         RestoreList list) {
    std::vector<RegistryCommand> &undo = session.*list;
    for (size_t i = 0; i < undo.size(); ++i) {
        if (!undo[i].selected || anySelected(changes, undo[i], sameSetting))
            continue;
        if (!markRestoreNotNeeded(session, list, i))
            LogWrite("! The rollback file \"%s\" could not be updated: %s\\%s was not "
                     "changed\n",
                     RollbackFilePath, fieldText(undo[i].keyPath).c_str(),
                     fieldText(undo[i].valueName).c_str());
    }
}

// The optimize page's step list and progress bar.
class StepListView : public ApplyView {
  public:
    explicit StepListView(HWND page) : page_(page), bar_(GetDlgItem(page, IDC_PROGRESS)) {}
    ProgressTarget *announceStep(const std::string &text) override {
        HWND list = GetDlgItem(page_, IDC_APPLY_STEPS);
        SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
        LRESULT count = SendMessageA(list, LB_GETCOUNT, 0, 0);
        SendMessageA(list, LB_SETCURSEL, static_cast<WPARAM>(count - 1), 0);
        return &bar_;
    }

  private:
    HWND page_;
    ProgressBar bar_;
};

} // namespace

void selectUndoForChanges(const FindingsRecord &findings, RollbackSession &session) {
    followSettings(findings.InternetCommands, findings.ApplyInternetSettings,
                   session.internetRestore);
    followSettings(findings.PerformanceCommands, true, session.performanceRestore);
    followKeys(findings.InvalidClsids, session.clsidRestore);
    followKeys(findings.InvalidProgIds, session.progIdRestore);
    followKeys(findings.InvalidTypeLibs, session.typeLibRestore);
    followKeys(findings.InvalidInterfaces, session.interfaceRestore);
}

bool runApplyPass(FindingsRecord &findings, RollbackSession &session, ApplyView &view) {
    LogWrite("-- Applying changes --\n");
    // Judged again now: what was mended since the analysis stays as it is,
    // and its undo data is not taken.
    leaveMendedComFindingsAlone(findings);
    if (findings.ApplyInternetSettings)
        retakeSettingUndo(findings.InternetCommands, session.internetRestore);
    retakeSettingUndo(findings.PerformanceCommands, session.performanceRestore);
    BrokenProgramList &broken = findings.BrokenPrograms;
    // The registrations are copied only when they are going to be removed:
    // a rollback writes back every copy it holds.
    if (broken.RemoveBrokenPrograms) {
        leaveMendedInstallationsAlone(broken);
        saveBrokenInstallations(broken, session);
    } else {
        session.brokenInstallBackup.clear();
    }
    saveStartup(findings.StartupFindings, session);
    rebootNeeded = anySelected(findings.InternetCommands) ||
                   anySelected(findings.PerformanceCommands);
    session.rebootNeeded = rebootNeeded ? 1 : 0;
    selectUndoForChanges(findings, session);

    if (!appendRollbackSession(session)) {
        LogWrite("! The rollback file \"%s\" could not be written: no changes made\n",
                 RollbackFilePath);
        clearSelections(findings);
        rebootNeeded = false;
        LogWrite("-- No changes made --\n");
        return false;
    }

    JunkFileLists &junk = findings.JunkFileFindings;
    if (anySelected(junk.temp))
        deleteJunkFiles(junk.temp, announce(view, "Removing_temporary_files"));
    if (anySelected(junk.cache))
        deleteJunkFiles(junk.cache, announce(view, "Removing_Internet_cache"));
    for (JunkFile &bin : junk.recbin) {
        if (!bin.selected)
            continue;
        char line[1024];
        snprintf(line, sizeof line, "%s %s", GetText(Section, "Cleaning_Recycle_Bin_on"),
                 bin.path);
        view.announceStep(line);
        bin.deleted = RecycleBin.empty(bin.path) ? 1 : 0;
    }
    // Like every other area, the Internet step shows only when it changes
    // something: the switch on and at least one change selected.
    if (findings.ApplyInternetSettings) {
        runCommands(view, "Changing_internet_connection_settings", findings.InternetCommands);
        keepSettingOutcomes(findings.InternetCommands, session, &RollbackSession::internetRestore);
    }
    if (!noStartupEntrySelected(findings.StartupFindings)) {
        disableStartupEntries(findings.StartupFindings,
                              announce(view, "RemovingStartupPrograms"));
        keepStartupOutcome(findings.StartupFindings);
    }
    runCommands(view, "Improving_system_performance", findings.PerformanceCommands);
    keepSettingOutcomes(findings.PerformanceCommands, session,
                        &RollbackSession::performanceRestore);
    runCommands(view, "DeletingCLSIDs", findings.InvalidClsids);
    runCommands(view, "DeletingProgIDs", findings.InvalidProgIds);
    runCommands(view, "DeletingTypeLibs", findings.InvalidTypeLibs);
    runCommands(view, "DeletingInterfaces", findings.InvalidInterfaces);
    if (broken.RemoveBrokenPrograms && anySelected(broken.programs))
        removeBrokenInstallations(broken, announce(view, "RemovingBrokenPrograms"));
    LogWrite("-- Changes complete --\n");
    return true;
}

DWORD WINAPI applyWorker(void *argument) {
    FindingsRecord &findings = *static_cast<FindingsRecord *>(argument);
    HWND page = static_cast<HWND>(findings.reportWindow);
    // The shell's recycle-bin calls want COM on the calling thread.
    HRESULT com = CoInitialize(nullptr);
    StepListView view(page);
    bool recorded = runApplyPass(findings, CurrentRollback, view);
    if (SUCCEEDED(com))
        CoUninitialize();
    PostMessageA(page, WorkerDoneMessage, recorded ? 1 : 0, 0);
    return 0;
}

bool startApplyPass(HWND page) {
    if (ApplyThread)
        CloseHandle(ApplyThread); // a pass that finished earlier in this run
    Findings.reportWindow = page;
    ApplyThread = CreateThread(nullptr, 0, applyWorker, &Findings, 0, nullptr);
    return ApplyThread != nullptr;
}
