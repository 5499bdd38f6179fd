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

// Log calls under way. A closing waits for them, so that no line is written
// into a closed stream; one left behind by a terminated thread marks the
// stream's lock as possibly held for ever.
volatile LONG Writers;

class Writing {
  public:
    Writing() { InterlockedIncrement(&Writers); }
    ~Writing() { InterlockedDecrement(&Writers); }
    Writing(const Writing &) = delete;
    Writing &operator=(const Writing &) = delete;
};

FILE *currentStream() {
    return __atomic_load_n(&LogStream, __ATOMIC_SEQ_CST);
}

// Takes the stream away from later log calls and waits up to `milliseconds`
// for the ones still inside it; null when one stays (or there was none).
FILE *takeStream(DWORD milliseconds) {
    FILE *stream = __atomic_exchange_n(&LogStream, nullptr, __ATOMIC_SEQ_CST);
    DWORD start = GetTickCount();
    while (InterlockedCompareExchange(&Writers, 0, 0) != 0) {
        if (GetTickCount() - start >= milliseconds)
            return nullptr;
        Sleep(1);
    }
    return stream;
}

const char ClosingLine[] = "====== Done ======\n";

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
    Writing writing;
    FILE *stream = currentStream();
    if (!stream)
        return;
    va_list args;
    va_start(args, format);
    vfprintf(stream, format, args);
    va_end(args);
}

void LogWriteText(const char *text) {
    Writing writing;
    if (FILE *stream = currentStream())
        fputs(text, stream);
}

void LogFlush() {
    Writing writing;
    if (FILE *stream = currentStream())
        fflush(stream);
}

void LogClose() {
    FILE *stream = takeStream(1000);
    if (!stream)
        return;
    fputs(ClosingLine, stream);
    fclose(stream);
}

void LogCloseAfterTerminatedThread() {
    // A thread terminated inside a log call may hold the stream's lock, and
    // one terminated anywhere the heap's: the line is written only when no
    // log call was under way, and the stream is flushed but not closed,
    // since closing frees its buffer.
    FILE *stream = takeStream(0);
    if (!stream)
        return;
    fputs(ClosingLine, stream);
    fflush(stream);
}
