// Appends and loads many rollback sessions and prints how long that takes and
// how much memory the process needed, beside a baseline measured in the same
// run: writing and reading the same number of bytes with plain file calls.
// The append pushes every command image to disk on its own (FlushFileBuffers),
// so the baseline is also shown with one flush per 1,576 bytes, to tell the
// cost of that durability apart from the cost of the format: that flush is
// required, so the append cannot come near the plain write.
//
// The load is also run in a process of its own, whose peak memory is then
// that of the load alone: the decoded sessions and the read buffer.
//
// Usage: session_benchmark [sessions [commands per session]]   (200 100)
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "base/globals.h"
#include "changes/session_files.h"
#include "measure.h"

namespace {

// Writes `total` bytes in pieces of `piece`, flushing after each when asked.
double plainWrite(const char *path, size_t total, size_t piece, bool flushEach) {
    std::string block(piece, 'x');
    double start = now();
    HANDLE file = CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD written;
    for (size_t done = 0; done < total; done += piece) {
        WriteFile(file, block.data(), DWORD(piece < total - done ? piece : total - done), &written,
                  nullptr);
        if (flushEach)
            FlushFileBuffers(file);
    }
    CloseHandle(file);
    return now() - start;
}

// The memory the decoded sessions take: their records and the lists' room.
double decodedMegabytes() {
    size_t bytes = rollbackSessions.capacity() * sizeof(RollbackSession);
    for (const RollbackSession &session : rollbackSessions) {
        for (const std::vector<RegistryCommand> *list :
             {&session.internetRestore, &session.clsidRestore, &session.progIdRestore,
              &session.typeLibRestore, &session.interfaceRestore, &session.performanceRestore})
            bytes += list->capacity() * sizeof(RegistryCommand);
        bytes += (session.brokenInstallBackup.capacity() + session.startupBackup.capacity()) *
                 sizeof(RegistryBackupEntry);
        bytes += (session.winIniRun.capacity() + session.winIniLoad.capacity()) *
                 sizeof(std::string);
        bytes += session.startupFiles.capacity() * sizeof(SavedFile);
    }
    return double(bytes) / (1024.0 * 1024.0);
}

// The child's part: one load of the session file in `folder`, and the peak
// memory it needed.
int loadAlone(const char *folder) {
    snprintf(ModuleDirectory, sizeof ModuleDirectory, "%s\\", folder);
    snprintf(RollbackFilePath, sizeof RollbackFilePath, "%sdatarbk.dat", ModuleDirectory);
    double before = peakMegabytes();
    unsigned long size = 0;
    bool loaded = loadRollbackFile(&size);
    double peak = peakMegabytes();
    printf("load alone: peak memory %.1f MB over the %.1f MB before it; the decoded sessions "
           "hold %.1f MB, the read buffer %.1f MB\n",
           peak - before, before, decodedMegabytes(),
           double(SessionReadBufferSize) / (1024.0 * 1024.0));
    return loaded ? 0 : 1;
}

// Runs this program again for the load alone; false when that failed.
bool loadInChild() {
    char exe[MAX_PATH] = "";
    GetModuleFileNameA(nullptr, exe, sizeof exe);
    // The folder without its closing backslash, which would escape the quote.
    std::string folder(ModuleDirectory, strlen(ModuleDirectory) - 1);
    std::string commandLine = std::string("\"") + exe + "\" --load-alone \"" + folder + "\"";
    fflush(stdout);
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION process = {};
    if (!CreateProcessA(exe, &commandLine[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                        &startup, &process))
        return false;
    CloseHandle(process.hThread);
    DWORD code = 1;
    WaitForSingleObject(process.hProcess, INFINITE);
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hProcess);
    return code == 0;
}

// The time since `start` once the file is read whole into `bytes`.
double readInto(const char *path, char *bytes, size_t total, double start) {
    HANDLE file =
        CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    DWORD read;
    ReadFile(file, bytes, DWORD(total), &read, nullptr);
    CloseHandle(file);
    return now() - start;
}

// Reads the file whole into memory allocated beforehand, or, with
// `freshMemory`, into memory allocated within the time, as the load's
// records are.
double plainRead(const char *path, size_t total, bool freshMemory = false) {
    if (!freshMemory) {
        std::string bytes(total, '\0');
        return readInto(path, &bytes[0], total, now());
    }
    double start = now();
    std::unique_ptr<char[]> bytes(new char[total]);
    return readInto(path, bytes.get(), total, start);
}

} // namespace

int main(int argc, char **argv) {
    if (argc > 2 && strcmp(argv[1], "--load-alone") == 0)
        return loadAlone(argv[2]);
    int sessions = argc > 1 ? atoi(argv[1]) : 200;
    int commands = argc > 2 ? atoi(argv[2]) : 100;

    char folder[MAX_PATH];
    GetTempPathA(sizeof folder, folder);
    snprintf(ModuleDirectory, sizeof ModuleDirectory, "%svantrel-bench-%lu\\", folder,
             GetCurrentProcessId());
    CreateDirectoryA(ModuleDirectory, nullptr);
    snprintf(RollbackFilePath, sizeof RollbackFilePath, "%sdatarbk.dat", ModuleDirectory);
    std::string plainPath = std::string(ModuleDirectory) + "plain.dat";

    RollbackSession session;
    RegistryCommand command = emptyCommand();
    command.selected = 1;
    command.command = CommandSetValue;
    command.hive = HiveClassesRoot;
    setField(command.keyPath, "CLSID\\{00000000-1111-2222-3333-444444444444}\\InprocServer32");
    setField(command.data, "c:\\program files\\gone\\server.dll");
    command.valueType = 1;
    session.clsidRestore.assign(commands, command);

    double baseMemory = peakMegabytes();
    double start = now();
    for (int i = 0; i < sessions; ++i)
        appendRollbackSession(session);
    double appendTime = now() - start;
    rollbackSessions.clear();
    rollbackSessions.shrink_to_fit();

    // The load and the plain read in turns, three times, keeping the fastest.
    unsigned long size = 0;
    bool loaded = true;
    size_t loadedCount = 0;
    double loadTime = 1e9, readPlain = 1e9, readFresh = 1e9, peak = 0;
    double writePlain = 0, writeFlushed = 0;
    for (int round = 0; round < 3; ++round) {
        double loadStart = now();
        loaded = loadRollbackFile(&size) && loaded;
        loadTime = std::min(loadTime, now() - loadStart);
        peak = peakMegabytes();
        loadedCount = rollbackSessions.size();
        rollbackSessions.clear();
        rollbackSessions.shrink_to_fit();
        if (round == 0) {
            writePlain = plainWrite(plainPath.c_str(), size, 65536, false);
            writeFlushed = plainWrite(plainPath.c_str(), size, sizeof(RegistryCommand), true);
        }
        readPlain = std::min(readPlain, plainRead(plainPath.c_str(), size));
        readFresh = std::min(readFresh, plainRead(plainPath.c_str(), size, true));
    }

    printf("%d sessions x %d commands: %lu bytes (%.1f MB), loaded %s with %u sessions\n", sessions,
           commands, size, size / (1024.0 * 1024.0), loaded ? "whole" : "PARTLY",
           unsigned(loadedCount));
    printf("append  %8.3f s   plain write %8.3f s   ratio %7.1f\n", appendTime, writePlain,
           appendTime / writePlain);
    printf("        (plain write with a flush per 1,576 bytes %8.3f s, ratio %5.2f)\n",
           writeFlushed, appendTime / writeFlushed);
    printf("load    %8.3f s   plain read  %8.3f s   ratio %7.1f\n", loadTime, readPlain,
           loadTime / readPlain);
    printf("        (plain read into memory allocated meanwhile, as the records are %8.3f s, "
           "ratio %5.2f)\n",
           readFresh, loadTime / readFresh);
    printf("peak memory %.1f MB (%.1f MB before the sessions)\n", peak, baseMemory);
    bool alone = loadInChild();

    DeleteFileA(RollbackFilePath);
    DeleteFileA(plainPath.c_str());
    RemoveDirectoryA(ModuleDirectory);
    return loaded && alone && loadedCount == size_t(sessions) ? 0 : 1;
}
