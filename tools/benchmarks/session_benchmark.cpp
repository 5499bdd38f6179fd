// Appends and loads many rollback sessions and prints how long that takes and
// how much memory the process needed, beside a baseline measured in the same
// run: writing and reading the same number of bytes with plain file calls.
// The append pushes every command image to disk on its own (FlushFileBuffers),
// so the baseline is also shown with one flush per 1,576 bytes, to tell the
// cost of that durability apart from the cost of the format.
//
// Usage: session_benchmark [sessions [commands per session]]   (200 100)
#include <windows.h>

#include <cstdio>
#include <cstdlib>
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

double plainRead(const char *path, size_t total) {
    std::string bytes(total, '\0');
    double start = now();
    HANDLE file =
        CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    DWORD read;
    ReadFile(file, &bytes[0], DWORD(total), &read, nullptr);
    CloseHandle(file);
    return now() - start;
}

} // namespace

int main(int argc, char **argv) {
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

    unsigned long size = 0;
    double loadStart = now();
    bool loaded = loadRollbackFile(&size);
    double loadTime = now() - loadStart;
    double peak = peakMegabytes();
    size_t loadedCount = rollbackSessions.size();
    rollbackSessions.clear();

    double writePlain = plainWrite(plainPath.c_str(), size, 65536, false);
    double writeFlushed = plainWrite(plainPath.c_str(), size, sizeof(RegistryCommand), true);
    double readPlain = plainRead(plainPath.c_str(), size);

    printf("%d sessions x %d commands: %lu bytes (%.1f MB), loaded %s with %u sessions\n", sessions,
           commands, size, size / (1024.0 * 1024.0), loaded ? "whole" : "PARTLY",
           unsigned(loadedCount));
    printf("append  %8.3f s   plain write %8.3f s   ratio %7.1f\n", appendTime, writePlain,
           appendTime / writePlain);
    printf("        (plain write with a flush per 1,576 bytes %8.3f s, ratio %5.2f)\n",
           writeFlushed, appendTime / writeFlushed);
    printf("load    %8.3f s   plain read  %8.3f s   ratio %7.1f\n", loadTime, readPlain,
           loadTime / readPlain);
    printf("peak memory %.1f MB (%.1f MB before the sessions)\n", peak, baseMemory);

    DeleteFileA(RollbackFilePath);
    DeleteFileA(plainPath.c_str());
    RemoveDirectoryA(ModuleDirectory);
    return loaded && loadedCount == size_t(sessions) ? 0 : 1;
}
