#include "junk_files/recycle_bin.h"

#include <windows.h>

#include <shellapi.h>

namespace {

FARPROC shellFunction(const char *name) {
    HMODULE shell = GetModuleHandleA("shell32.dll");
    if (!shell)
        shell = LoadLibraryA("shell32.dll");
    return shell ? GetProcAddress(shell, name) : nullptr;
}

bool querySystemBin(const char *root, RecycleBinInfo &info) {
    info = RecycleBinInfo{};
    typedef HRESULT(WINAPI * Query)(LPCSTR, LPSHQUERYRBINFO);
    Query query = reinterpret_cast<Query>(reinterpret_cast<void *>(shellFunction("SHQueryRecycleBinA")));
    if (!query)
        return false;
    // The counters are zeroed first, so a failed query reads as an empty bin.
    SHQUERYRBINFO bin = {};
    bin.cbSize = 20;
    HRESULT result = query(root, &bin);
    info.items = static_cast<unsigned long long>(bin.i64NumItems);
    info.bytes = static_cast<unsigned long long>(bin.i64Size);
    return SUCCEEDED(result);
}

bool emptySystemBin(const char *root) {
    typedef HRESULT(WINAPI * Empty)(HWND, LPCSTR, DWORD);
    Empty empty = reinterpret_cast<Empty>(reinterpret_cast<void *>(shellFunction("SHEmptyRecycleBinA")));
    if (!empty)
        return false;
    return SUCCEEDED(empty(nullptr, root, SHERB_NOCONFIRMATION | SHERB_NOPROGRESSUI | SHERB_NOSOUND));
}

} // namespace

static_assert(sizeof(SHQUERYRBINFO) == 20, "the shell reads a 20-byte query structure");

const RecycleBinShell SystemRecycleBin = {querySystemBin, emptySystemBin};
RecycleBinShell RecycleBin = SystemRecycleBin;
