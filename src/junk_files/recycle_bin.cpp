/*
 * Binds the RecycleBinShell seam to the shell's SHQueryRecycleBinA and SHEmptyRecycleBinA. Each
 * function is looked up once through a function-local static and reused on later calls, and
 * RecycleBin starts out as that system pair.
 */
#include "junk_files/recycle_bin.h"

#include <windows.h>

#include <shellapi.h>

#include "base/handles.h"

namespace {

bool querySystemBin(const char *root, RecycleBinInfo &info) {
    info = RecycleBinInfo{};
    static auto query = SystemFunction<HRESULT(WINAPI *)(LPCSTR, LPSHQUERYRBINFO)>(
        "shell32.dll", "SHQueryRecycleBinA");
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
    static auto empty =
        SystemFunction<HRESULT(WINAPI *)(HWND, LPCSTR, DWORD)>("shell32.dll", "SHEmptyRecycleBinA");
    if (!empty)
        return false;
    // Passes no owner window, with the flags that suppress the confirmation, the progress window
    // and the sound.
    return SUCCEEDED(empty(nullptr, root, SHERB_NOCONFIRMATION | SHERB_NOPROGRESSUI | SHERB_NOSOUND));
}

} // namespace

// Ties the cbSize of 20 written in querySystemBin to the structure's real size.
static_assert(sizeof(SHQUERYRBINFO) == 20, "the shell reads a 20-byte query structure");

const RecycleBinShell SystemRecycleBin = {querySystemBin, emptySystemBin};
RecycleBinShell RecycleBin = SystemRecycleBin;
