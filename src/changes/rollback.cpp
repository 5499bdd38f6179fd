#include "changes/rollback.h"

#include <cstdint>
#include <vector>

#include "analysis/analysis_driver.h"
#include "analysis/findings.h"
#include "base/globals.h"
#include "base/handles.h"
#include "base/log.h"
#include "base/registry_value.h"
#include "changes/change_operations.h"
#include "changes/session_files.h"

namespace {

// True when the key or value a failed deletion aimed at is not there (any
// more): then nothing was left to undo.
bool deletionTargetGone(const RegistryCommand &command) {
    RegKey key;
    LONG error = key.open(HiveKey(command.hive), fieldText(command.keyPath).c_str(), KEY_READ);
    if (command.command == CommandDeleteKeyTree)
        return error == ERROR_FILE_NOT_FOUND;
    if (error == ERROR_FILE_NOT_FOUND)
        return true;
    if (error != ERROR_SUCCESS)
        return false;
    return RegQueryValueExA(key, fieldText(command.valueName).c_str(), nullptr, nullptr, nullptr,
                            nullptr) == ERROR_FILE_NOT_FOUND;
}

// Executes a restore list as the apply pass executes its lists; returns the
// commands that could not be carried out.
int restoreCommands(std::vector<RegistryCommand> &commands) {
    std::vector<uint8_t> wanted;
    wanted.reserve(commands.size());
    for (const RegistryCommand &command : commands)
        wanted.push_back(command.selected);
    executeCommandList(commands, nullptr);
    int failures = 0;
    for (size_t i = 0; i < commands.size(); ++i) {
        const RegistryCommand &command = commands[i];
        if (!wanted[i] || command.selected)
            continue;
        bool deletion =
            command.command == CommandDeleteValue || command.command == CommandDeleteKeyTree;
        if (!(deletion && deletionTargetGone(command)))
            ++failures;
    }
    return failures;
}

int restoreSession(RollbackSession &session) {
    int failures = 0;
    failures += restoreCommands(session.internetRestore);
    failures += restoreCommands(session.performanceRestore);
    failures += restoreCommands(session.clsidRestore);
    failures += restoreCommands(session.progIdRestore);
    failures += restoreCommands(session.typeLibRestore);
    failures += restoreCommands(session.interfaceRestore);
    failures += restoreBackupEntries(session.brokenInstallBackup);
    failures += restoreBackupEntries(session.startupBackup);
    failures += restoreSavedFiles(session.startupFiles);
    failures += restoreWinIniEntries(session.winIniRun, "Run");
    failures += restoreWinIniEntries(session.winIniLoad, "load");
    return failures;
}

// Cuts the rollback file at `offset`, so that the header and the sessions
// before it stay. False when the file could not be opened or cut.
bool cutRollbackFile(uint32_t offset) {
    // Another copy of the program may have added a session since this one
    // read the file: cutting now would take that session's undo data away.
    if (!rollbackFileUnchangedSinceRead()) {
        LogWrite("! The rollback file %s has changed since it was read; the undone sessions "
                 "stay in it\n",
                 RollbackFilePath);
        return false;
    }
    FileHandle file;
    if (!file.open(RollbackFilePath, GENERIC_WRITE, 0, OPEN_EXISTING) ||
        SetFilePointer(file.get(), static_cast<LONG>(offset), nullptr, FILE_BEGIN) ==
            INVALID_SET_FILE_POINTER ||
        !SetEndOfFile(file.get())) {
        LogWrite("! The rollback file %s could not be cut back to %lu bytes (error %lu); the "
                 "undone sessions stay in it\n",
                 RollbackFilePath, static_cast<unsigned long>(offset), GetLastError());
        return false;
    }
    FlushFileBuffers(file.get());
    return true;
}

} // namespace

RollbackOutcome rollBackNewestSessions(int count) {
    RollbackOutcome outcome;
    rebootNeeded = false;
    const int total = static_cast<int>(rollbackSessions.size());
    if (count > total)
        count = total;
    if (count < 0)
        count = 0;
    outcome.sessions = count;
    LogWrite("!!!!!! Rolling back last %d sessions !!!!!!\n", count);
    for (int index = total - 1; index >= total - count; --index) {
        RollbackSession &session = rollbackSessions[index];
        outcome.failures += restoreSession(session);
        if (session.rebootNeeded)
            rebootNeeded = true;
    }
    if (count > 0)
        outcome.fileCut = cutRollbackFile(rollbackSessions[total - count].fileOffset);
    if (outcome.failures > 0)
        LogWrite("! %d changes could not be undone\n", outcome.failures);
    LogWrite("!!!!!! Rollback complete !!!!!!\n");
    loadRollbackFile();
    return outcome;
}

DWORD WINAPI rollbackWorker(void *argument) {
    int line = static_cast<int>(reinterpret_cast<INT_PTR>(argument));
    RollbackOutcome outcome = rollBackNewestSessions(line + 1);
    PostMessageA(static_cast<HWND>(Findings.reportWindow), WorkerDoneMessage,
                 static_cast<WPARAM>(outcome.failures), outcome.fileCut ? 0 : 1);
    return 0;
}

namespace {

// An analysis that was cancelled may still be finishing: it writes to the
// findings and owns WorkerThread until it ends.
bool refusedWhileAnalysing(const char *what) {
    if (!analysisRunning())
        return false;
    LogWrite("! %s refused: an analysis is still running\n", what);
    return true;
}

} // namespace

bool startRollback(HWND page, int line) {
    if (refusedWhileAnalysing("Rollback"))
        return false;
    Findings.reportWindow = page;
    if (WorkerThread)
        CloseHandle(WorkerThread); // a worker of an earlier pass, long finished
    WorkerThread = CreateThread(nullptr, 0, rollbackWorker,
                                reinterpret_cast<void *>(static_cast<INT_PTR>(line)), 0, nullptr);
    return WorkerThread != nullptr;
}

bool loadHistoryIntoFindings(int line) {
    if (refusedWhileAnalysing("Review"))
        return false;
    int count = static_cast<int>(historySessions.size());
    if (line < 0 || line >= count)
        return false;
    const int32_t connectionType = Findings.ConnectionType;
    void *reportWindow = Findings.reportWindow;
    Findings = historySessions[count - 1 - line].findings;
    Findings.ConnectionType = connectionType;
    Findings.reportWindow = reportWindow;
    return true;
}

bool emptyHistory() {
    if (!DeleteFileA(HistoryFilePath))
        return false;
    historySessions.clear();
    return true;
}
