#include "base/log.h"

#include <cstdarg>
#include <ctime>
#include <windows.h>

#include "base/globals.h"
#include "base/handles.h"

FILE *LogStream;

namespace {

// The size of the log without opening it for writing; a missing file is 0.
long long currentLogSize(const char *path) {
    FileHandle file;
    if (!file.open(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING))
        return 0;
    DWORD high = 0;
    DWORD low = GetFileSize(file.get(), &high);
    if (low == INVALID_FILE_SIZE && GetLastError() != NO_ERROR)
        return 0;
    return (static_cast<long long>(high) << 32) | low;
}

} // namespace

void LogOpen() {
    char path[MAX_PATH + 32];
    snprintf(path, sizeof path, "%svantrel_log.txt", ModuleDirectory);

    long long size = currentLogSize(path);
    if (size > MaxLogSize) {
        LogStream = fopen(path, "w");
        if (LogStream)
            fprintf(LogStream, "(Truncated old log, %lld bytes)\n", size);
    } else {
        LogStream = fopen(path, "a+");
    }
    if (!LogStream)
        return;

    LogWrite("\n====== %s %s ======\n", ProductCaption, ProductVersion);
    time_t now = time(nullptr);
    const char *started = ctime(&now);
    LogWrite("Started: %s", started ? started : "\n");

    OSVERSIONINFOA version = {};
    version.dwOSVersionInfoSize = sizeof version;
    GetVersionExA(&version);
    LogWrite("Windows %d.%d.%d %s; %dMB RAM\n", (int)version.dwMajorVersion,
             (int)version.dwMinorVersion, (int)version.dwBuildNumber, version.szCSDVersion,
             TotalRamMB);
    LogWrite("\n");
}

void LogWrite(const char *format, ...) {
    if (!LogStream)
        return;
    va_list args;
    va_start(args, format);
    vfprintf(LogStream, format, args);
    va_end(args);
}

void LogWriteText(const char *text) {
    if (LogStream)
        fputs(text, LogStream);
}

void LogFlush() {
    if (LogStream)
        fflush(LogStream);
}

void LogClose() {
    if (!LogStream)
        return;
    LogWriteText("====== Done ======\n");
    fclose(LogStream);
    LogStream = nullptr;
}
