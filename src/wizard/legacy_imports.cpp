// The runtime libraries linked into the program (the thread library above all)
// call a few kernel32 functions that older Windows lack: GetTickCount64 came
// with Vista, the vectored exception handlers with XP, TryEnterCriticalSection
// and GetHandleInformation and SetProcessAffinityMask exist only on NT,
// IsDebuggerPresent only from 98 on.
// Imported directly, any one of them would stop the program from loading there.
//
// So this file defines the import slots itself: each points to a small
// function that calls the system's own function when kernel32 exports it and
// does the nearest harmless thing when it does not. The linker then takes
// these slots instead of kernel32's, and the import table stays free of them.
// Only the program links this file; tests check its import table.
#include <windows.h>

namespace {

// Resolved once per function; a race resolves the same address twice.
FARPROC kernel32Function(FARPROC volatile &slot, const char *name) {
    if (!slot) {
        FARPROC found = GetProcAddress(GetModuleHandleA("kernel32.dll"), name);
        slot = found ? found : reinterpret_cast<FARPROC>(1);
    }
    return slot == reinterpret_cast<FARPROC>(1) ? nullptr : slot;
}

template <typename Function> Function lookUp(FARPROC volatile &slot, const char *name) {
    return reinterpret_cast<Function>(reinterpret_cast<void *>(kernel32Function(slot, name)));
}

FARPROC volatile tickCount64, addHandler, removeHandler, tryEnter, handleInformation,
    debuggerPresent, setAffinity;

ULONGLONG WINAPI GetTickCount64Shim() {
    if (auto real = lookUp<ULONGLONG(WINAPI *)()>(tickCount64, "GetTickCount64"))
        return real();
    return GetTickCount(); // only timeouts are measured with it
}

PVOID WINAPI AddVectoredExceptionHandlerShim(ULONG first, PVECTORED_EXCEPTION_HANDLER handler) {
    if (auto real = lookUp<PVOID(WINAPI *)(ULONG, PVECTORED_EXCEPTION_HANDLER)>(
            addHandler, "AddVectoredExceptionHandler"))
        return real(first, handler);
    return nullptr; // not installed; the callers treat that as optional
}

ULONG WINAPI RemoveVectoredExceptionHandlerShim(PVOID handler) {
    if (auto real = lookUp<ULONG(WINAPI *)(PVOID)>(removeHandler, "RemoveVectoredExceptionHandler"))
        return real(handler);
    return 0;
}

BOOL WINAPI TryEnterCriticalSectionShim(LPCRITICAL_SECTION section) {
    if (auto real = lookUp<BOOL(WINAPI *)(LPCRITICAL_SECTION)>(tryEnter, "TryEnterCriticalSection"))
        return real(section);
    // Without a non-blocking entry, wait for the section instead of failing.
    EnterCriticalSection(section);
    return TRUE;
}

BOOL WINAPI GetHandleInformationShim(HANDLE handle, LPDWORD flags) {
    if (auto real =
            lookUp<BOOL(WINAPI *)(HANDLE, LPDWORD)>(handleInformation, "GetHandleInformation"))
        return real(handle, flags);
    if (flags)
        *flags = 0;
    return handle != nullptr && handle != INVALID_HANDLE_VALUE;
}

BOOL WINAPI IsDebuggerPresentShim() {
    if (auto real = lookUp<BOOL(WINAPI *)()>(debuggerPresent, "IsDebuggerPresent"))
        return real();
    return FALSE;
}

BOOL WINAPI SetProcessAffinityMaskShim(HANDLE process, DWORD_PTR mask) {
    if (auto real =
            lookUp<BOOL(WINAPI *)(HANDLE, DWORD_PTR)>(setAffinity, "SetProcessAffinityMask"))
        return real(process, mask);
    SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
    return FALSE;
}

} // namespace

// The import slots, under the names the import library would give them.
extern "C" {
void *importGetTickCount64 __asm__("__imp__GetTickCount64@0") =
    reinterpret_cast<void *>(&GetTickCount64Shim);
void *importAddVectoredExceptionHandler __asm__("__imp__AddVectoredExceptionHandler@8") =
    reinterpret_cast<void *>(&AddVectoredExceptionHandlerShim);
void *importRemoveVectoredExceptionHandler __asm__("__imp__RemoveVectoredExceptionHandler@4") =
    reinterpret_cast<void *>(&RemoveVectoredExceptionHandlerShim);
void *importTryEnterCriticalSection __asm__("__imp__TryEnterCriticalSection@4") =
    reinterpret_cast<void *>(&TryEnterCriticalSectionShim);
void *importGetHandleInformation __asm__("__imp__GetHandleInformation@8") =
    reinterpret_cast<void *>(&GetHandleInformationShim);
void *importIsDebuggerPresent __asm__("__imp__IsDebuggerPresent@0") =
    reinterpret_cast<void *>(&IsDebuggerPresentShim);
void *importSetProcessAffinityMask __asm__("__imp__SetProcessAffinityMask@8") =
    reinterpret_cast<void *>(&SetProcessAffinityMaskShim);
}
