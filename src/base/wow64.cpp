#include "base/wow64.h"

#include "base/handles.h"

namespace {

// The WOW64 calls came with Windows XP and Server 2003 SP1: looked up, so
// that the program still loads on Windows 95.
bool askWow64() {
    auto isWow64Process =
        SystemFunction<BOOL(WINAPI *)(HANDLE, PBOOL)>("kernel32.dll", "IsWow64Process");
    BOOL wow64 = FALSE;
    return isWow64Process && isWow64Process(GetCurrentProcess(), &wow64) && wow64;
}

} // namespace

// Asked once: a process does not change its kind, and the scans ask per key.
bool IsWow64() {
    static const bool wow64 = askWow64();
    return wow64;
}

bool IsRegistryViewNode(const char *keyName) {
    return lstrcmpiA(keyName, "Wow6432Node") == 0 || lstrcmpiA(keyName, "Wow6464Node") == 0;
}

REGSAM NativeViewAccess() {
    return IsWow64() ? KEY_WOW64_64KEY : 0;
}

NativeFileSystemScope::NativeFileSystemScope() {
    static auto disable =
        SystemFunction<BOOL(WINAPI *)(PVOID *)>("kernel32.dll", "Wow64DisableWow64FsRedirection");
    if (disable && IsWow64())
        active_ = disable(&old_) != FALSE;
}

NativeFileSystemScope::~NativeFileSystemScope() {
    static auto revert =
        SystemFunction<BOOL(WINAPI *)(PVOID)>("kernel32.dll", "Wow64RevertWow64FsRedirection");
    if (active_ && revert)
        revert(old_);
}
