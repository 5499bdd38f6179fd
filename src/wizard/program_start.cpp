/*
 * Starts and ends the process. InitInstance first decides whether to run at all: a "-boot" start,
 * another running copy, the language file. It then fills the process-wide values, does the
 * first-run and update-timing bookkeeping in the registry, and runs the wizard. Finally it stops
 * the worker threads within one shared time budget before closing the log, the marker and COM. The
 * registry times are kept as decimal text of seconds.
 */
#include "wizard/program_start.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <windows.h>

#include <commctrl.h>
#include <objbase.h>

#include "analysis/analysis_driver.h"
#include "base/globals.h"
#include "base/handles.h"
#include "base/language.h"
#include "base/log.h"
#include "base/registry_value.h"
#include "base/schedule.h"
#include "changes/pending_renames.h"
#include "wizard/instance_marker.h"
#include "wizard/wizard.h"

namespace {

void readProductVersion(const char *exePath) {
    DWORD ignored = 0;
    // Any failure here leaves ProductVersion as it was.
    DWORD size = GetFileVersionInfoSizeA(exePath, &ignored);
    if (size == 0)
        return;
    std::string block(size, '\0');
    if (!GetFileVersionInfoA(exePath, 0, size, &block[0]))
        return;
    VS_FIXEDFILEINFO *info = nullptr;
    UINT length = 0;
    if (!VerQueryValueA(&block[0], "\\", reinterpret_cast<void **>(&info), &length) || !info ||
        length < sizeof *info)
        return;
    snprintf(ProductVersion, sizeof ProductVersion, "%u.%u.%u.%u",
             (unsigned)HIWORD(info->dwProductVersionMS), (unsigned)LOWORD(info->dwProductVersionMS),
             (unsigned)HIWORD(info->dwProductVersionLS),
             (unsigned)LOWORD(info->dwProductVersionLS));
}

// Installed memory in MB, rounded up from 1,023 KB. GlobalMemoryStatusEx is
// looked up at run time: the oldest Windows lack it.
int installedMemoryMB() {
    // Static, so the lookup runs once per process.
    static auto statusEx =
        SystemFunction<BOOL(WINAPI *)(LPMEMORYSTATUSEX)>("kernel32.dll", "GlobalMemoryStatusEx");
    unsigned long long total = 0;
    MEMORYSTATUSEX extended = {};
    extended.dwLength = sizeof extended;
    if (statusEx && statusEx(&extended)) {
        total = extended.ullTotalPhys;
    } else {
        MEMORYSTATUS classic = {};
        classic.dwLength = sizeof classic;
        GlobalMemoryStatus(&classic);
        total = classic.dwTotalPhys;
    }
    // Adding 1023 KB before dividing rounds up: exactly 512 MB gives 512, 512 MB plus 1 KB gives
    // 513, and 512 MB plus 1000 bytes stays 512.
    return static_cast<int>((total + 1047552ULL) / 1048576ULL);
}

// A decimal text value of the open key, or false when it cannot be read.
bool readDecimal(HKEY key, const char *name, long long &number) {
    char text[1024] = "";
    DWORD size = sizeof text - 1;
    if (RegQueryValueExA(key, name, nullptr, nullptr, reinterpret_cast<BYTE *>(text), &size) !=
        ERROR_SUCCESS)
        return false;
    // The query leaves size at no more than 1023, so the terminator always lands inside the buffer
    // after the last byte read.
    text[size < sizeof text ? size : sizeof text - 1] = '\0';
    // Text that is not a number reads as 0 and still counts as read.
    number = _atoi64(text);
    return true;
}

void writeDecimal(HKEY key, const char *name, long long number) {
    char text[32];
    snprintf(text, sizeof text, "%lld", number);
    // The length counts the terminator, as REG_SZ data should.
    RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE *>(text),
                   static_cast<DWORD>(strlen(text) + 1));
}

// InitCommonControlsEx came with later versions of the common controls, so it
// is looked up at run time; the classic call registers the classes elsewhere.
void InitCommonControlsLibrary() {
    // The classic call always runs; the extended one adds classes when comctl32 exports it.
    InitCommonControls();
    static auto initEx = SystemFunction<BOOL(WINAPI *)(const INITCOMMONCONTROLSEX *)>(
        "comctl32.dll", "InitCommonControlsEx");
    if (initEx) {
        INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_WIN95_CLASSES | ICC_DATE_CLASSES |
                                                              ICC_USEREX_CLASSES |
                                                              ICC_INTERNET_CLASSES};
        initEx(&controls);
    }
}

} // namespace

void InitProcessValues() {
    char exePath[MAX_PATH] = "";
    DWORD length = GetModuleFileNameA(nullptr, exePath, sizeof exePath);
    // A failed or truncated path is treated as empty rather than used cut short.
    if (length == 0 || length >= sizeof exePath)
        exePath[0] = '\0';
    readProductVersion(exePath);

    const char *lastSlash = strrchr(exePath, '\\');
    // The directory keeps its trailing backslash: "C:\Prog\Tool.exe" gives "c:\prog\" after
    // lowering. Without a backslash the directory is empty, and the data file paths are relative.
    size_t dirLength = lastSlash ? static_cast<size_t>(lastSlash - exePath + 1) : 0;
    memcpy(ModuleDirectory, exePath, dirLength);
    ModuleDirectory[dirLength] = '\0';
    CharLowerA(ModuleDirectory);
    snprintf(HistoryFilePath, sizeof HistoryFilePath, "%sdatares.dat", ModuleDirectory);
    snprintf(RollbackFilePath, sizeof RollbackFilePath, "%sdatarbk.dat", ModuleDirectory);

    OSVERSIONINFOA version = {};
    version.dwOSVersionInfoSize = sizeof version;
    // If the call fails, IsNT and IsNtMinorNonZero keep their previous values.
    if (GetVersionExA(&version)) {
        IsNT = version.dwPlatformId == VER_PLATFORM_WIN32_NT;
        IsNtMinorNonZero = IsNT && version.dwMinorVersion > 0;
    }
    TotalRamMB = installedMemoryMB();
}

void FirstRunBookkeeping(long long nowSeconds) {
    RegKey key;
    if (key.open(HKEY_LOCAL_MACHINE, SettingsKeyPath, KEY_ALL_ACCESS) != ERROR_SUCCESS)
        return;
    char firstRun[9] = "";
    DWORD size = sizeof firstRun;
    bool isFirst = RegQueryValueExA(key, "FirstRun", nullptr, nullptr,
                                    reinterpret_cast<BYTE *>(firstRun), &size) == ERROR_SUCCESS &&
                   strnlen(firstRun, size) == 1 && firstRun[0] == '1';
    // Written on every start, so only one start ever sees the first-run mark.
    RegSetValueExA(key, "FirstRun", 0, REG_SZ, reinterpret_cast<const BYTE *>("0"), 2);
    if (isFirst) {
        // On a first run both times start now, so the update check is not due for 30 days.
        writeDecimal(key, "LastCheckUpdate", nowSeconds);
        writeDecimal(key, "LastUpdateData", nowSeconds);
    }
    RegFlushKey(key);
    key.close();
    if (isFirst) {
        // Set after the key is closed; 0 is what LoadIntroSettings reads as not scheduled.
        RegDwordValue schedule(HKEY_LOCAL_MACHINE, SettingsKeyPath, "Schedule", 0);
        schedule.value = 0;
        IsFirstRun = true;
    }
}

void UpdateCheckTiming(long long nowSeconds) {
    RegKey key;
    if (key.open(HKEY_LOCAL_MACHINE, SettingsKeyPath, KEY_ALL_ACCESS) != ERROR_SUCCESS)
        return;
    long long lastCheck = 0;
    if (readDecimal(key, "LastCheckUpdate", lastCheck)) {
        // 86400 seconds per day: a check 40 days ago gives 40, which is due; 29 days is not.
        long long elapsedDays = (nowSeconds - lastCheck) / 86400;
        if (elapsedDays >= 30) {
            long long lastUpdate = 0;
            if (readDecimal(key, "LastUpdateData", lastUpdate))
                DaysSinceLastUpdate = static_cast<int>((nowSeconds - lastUpdate) / 86400);
            IsUpdateCheckDue = true;
            // Resetting the check time puts the next prompt at least 30 days away.
            writeDecimal(key, "LastCheckUpdate", nowSeconds);
        }
    } else {
        // Without a recorded check the count starts now, and nothing is due this run.
        writeDecimal(key, "LastCheckUpdate", nowSeconds);
    }
    RegFlushKey(key);
}

bool StopWorkerThreads(DWORD milliseconds) {
    HANDLE lingering = takeLingeringWorker();
    HANDLE *threads[] = {&WorkerThread, &lingering, &ApplyThread};
    // Set before any wait, so the request stands for the whole wait.
    CancelRequested = true;
    DWORD start = GetTickCount();
    bool allEnded = true;
    for (HANDLE *thread : threads) {
        if (!*thread)
            continue;
        DWORD elapsed = GetTickCount() - start;
        // One budget covers all threads: of 5000 ms, a first wait of 3000 ms leaves 2000 ms for
        // the next. The unsigned subtraction stays right across a GetTickCount wrap.
        DWORD left = elapsed < milliseconds ? milliseconds - elapsed : 0;
        // A handle that no longer names a thread counts as ended.
        if (WaitForSingleObject(*thread, 0) == WAIT_TIMEOUT && !waitForWorker(*thread, left)) {
            // Reached only when waitForWorker gives up on a thread that is still running.
            TerminateThread(*thread, 0);
            WaitForSingleObject(*thread, 1000); // the termination completes on its own time
            allEnded = false;
        }
        *thread = nullptr;
    }
    // False when any thread had to be terminated.
    return allEnded;
}

void EndAfterTerminatedWorker(int exitCode) {
    // The marker goes first, so that the next start finds no running copy;
    // then the log's closing line where that is safe.
    ReleaseInstanceMarker();
    LogCloseAfterTerminatedThread();
    // TerminateProcess skips the normal end of InitInstance, so LogClose and CoUninitialize do not
    // run on this path.
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(exitCode));
}

bool CWizardApp::InitInstance() {
    // "-boot" anywhere in the command line counts as a scheduled start.
    bool scheduledStart = strstr(GetCommandLineA(), "-boot") != nullptr;
    // Tested before this process creates its own marker, which happens when the intro page
    // initializes, so only another process can be found.
    bool anotherInstance = IsAnotherInstanceRunning();

    if (scheduledStart) {
        // A scheduled start never shows a message: with a copy running, or when
        // AllowScheduledStart refuses, it quits before any setup.
        if (anotherInstance)
            return false;
        if (!AllowScheduledStart(CurrentTimeSeconds()))
            return false;
    }

    InitCommonControlsLibrary();
    CoInitialize(nullptr);
    LoadLibraryA("Riched20.dll"); // kept for the process: the pages' rich edit controls

    InitProcessValues();
    LogOpen();

    // The language is loaded before the already-running message, so that message can use its text.
    if (!SelectLanguage(UserCountryCode())) {
        MessageBoxA(nullptr, "Cannot load language file!", ProductCaption, MB_OK | MB_ICONERROR);
        // Exit code 1 marks a language file that could not be loaded.
        exitCode = 1;
        return false;
    }
    if (anotherInstance) {
        char text[1024];
        snprintf(text, sizeof text, "%s %s.", ProductCaption,
                 GetText("Global", "IsAlreadyRunning"));
        MessageBoxA(nullptr, text, ProductCaption, MB_OK | MB_ICONINFORMATION);
        return false;
    }

    long long now = CurrentTimeSeconds();
    // The first-run bookkeeping comes first, so on a first run LastCheckUpdate is now and
    // UpdateCheckTiming finds 0 days elapsed.
    FirstRunBookkeeping(now);
    UpdateCheckTiming(now);
    checkPendingRenames();

    RunWizard();

    // The workers get 5000 ms in all. If any had to be terminated, the process ends at once with
    // exitCode.
    if (!StopWorkerThreads(5000))
        EndAfterTerminatedWorker(exitCode);
    LogClose();
    ReleaseInstanceMarker();
    CoUninitialize();
    // Every path returns false; WinMain uses exitCode, not this value.
    return false;
}
