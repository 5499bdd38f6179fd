#include "startup/win_ini_lines.h"

#include <vector>
#include <windows.h>

#include "base/handles.h"
#include "base/ini_file.h"
#include "base/windows_version.h"
#include "changes/change_operations.h"

namespace {

const char Section[] = "windows";

// The profile calls cut a value at the buffer's end: read again with more
// room until it fits.
std::string readProfileValue(const char *key) {
    for (DWORD size = 1024; size <= 1024 * 1024; size *= 4) {
        std::vector<char> buffer(size);
        DWORD length = GetProfileStringA(Section, key, "", buffer.data(), size);
        if (length < size - 1)
            return std::string(buffer.data(), length);
    }
    return "";
}

} // namespace

bool WinIniLinesReadable() {
    if (IsWinNT())
        return true;
    FileHandle file;
    return file.open(winIniPath().c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                     OPEN_EXISTING);
}

std::string ReadWinIniLine(const char *key) {
    if (IsWinNT())
        return readProfileValue(key);
    return IniReadValue(winIniPath().c_str(), Section, key);
}

bool WriteWinIniLine(const char *key, const std::string &text) {
    if (IsWinNT())
        return WriteProfileStringA(Section, key, text.c_str()) != FALSE;
    bool written = false;
    IniWriteValue(winIniPath().c_str(), Section, key, text.c_str(), &written);
    return written;
}
