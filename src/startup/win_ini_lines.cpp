/*
 * Reads and writes the [windows] lines through the route IsWinNT picks: the profile calls on the
 * NT family, the ini helpers on winIniPath()'s file elsewhere. readProfileValue grows its buffer
 * until the value fits. spelledInFile finds the key as the file already spells it, so a write on
 * the 9x family replaces that line. WinIniLineItems splits a line at semicolons.
 */
#include "startup/win_ini_lines.h"

#include <cstdio>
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
    // The buffer sizes are 1 KiB, 4 KiB, 16 KiB, 64 KiB, 256 KiB and 1 MiB. A cut value returns
    // size - 1, so a shorter length means the whole value was read. A value that never fits reads
    // as "".
    for (DWORD size = 1024; size <= 1024 * 1024; size *= 4) {
        std::vector<char> buffer(size);
        DWORD length = GetProfileStringA(Section, key, "", buffer.data(), size);
        if (length < size - 1)
            return std::string(buffer.data(), length);
    }
    return "";
}

// The key as the file spells it in [windows] ("Run" where the file has
// "Run="), so that rewriting a line keeps its letters; `key` when the file
// has no such line.
std::string spelledInFile(const std::string &path, const char *key) {
    std::string content;
    // A missing or unreadable file leaves the content empty, so `key` itself is returned.
    if (FILE *file = fopen(path.c_str(), "rb")) {
        char buffer[4096];
        for (size_t n; (n = fread(buffer, 1, sizeof buffer, file)) > 0;)
            content.append(buffer, n);
        fclose(file);
    }
    bool inSection = false;
    for (size_t start = 0; start < content.size();) {
        // A CR LF pair yields an empty line between them, which the blank-line test skips.
        size_t end = content.find_first_of("\r\n", start);
        if (end == std::string::npos)
            end = content.size();
        std::string line = content.substr(start, end - start);
        start = end + 1;
        size_t first = line.find_first_not_of(" \t");
        if (first == std::string::npos)
            continue;
        if (line[first] == '[') {
            size_t close = line.find(']', first);
            // A header without "]" also ends the section.
            inSection = close != std::string::npos &&
                        lstrcmpiA(line.substr(first + 1, close - first - 1).c_str(), Section) == 0;
            continue;
        }
        size_t equals = line.find('=', first);
        // The compared name is everything before "=", so in "Run =" the blank is part of it and
        // does not match "run".
        if (inSection && equals != std::string::npos &&
            lstrcmpiA(line.substr(first, equals - first).c_str(), key) == 0)
            return line.substr(first, equals - first);
    }
    return key;
}

} // namespace

bool WinIniLinesReadable() {
    if (IsWinNT())
        return true;
    // On the 9x family, the lines count as readable only when win.ini opens for reading.
    FileHandle file;
    return file.open(winIniPath().c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                     OPEN_EXISTING);
}

std::string ReadWinIniLine(const char *key) {
    if (IsWinNT())
        return readProfileValue(key);
    return IniReadValue(winIniPath().c_str(), Section, key);
}

std::vector<std::string> WinIniLineItems(const std::string &line) {
    std::vector<std::string> items;
    // Empty items are kept: "a;;b" gives "a", "", "b", and "a;" gives "a", "". Blanks around an
    // item stay in it.
    for (size_t start = 0; !line.empty();) {
        size_t end = line.find(';', start);
        items.push_back(line.substr(start, end - start));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return items;
}

bool WriteWinIniLine(const char *key, const std::string &text) {
    if (IsWinNT())
        return WriteProfileStringA(Section, key, text.c_str()) != FALSE;
    std::string path = winIniPath();
    bool written = false;
    // IniWriteValue reports its success through `written`.
    IniWriteValue(path.c_str(), Section, spelledInFile(path, key).c_str(), text.c_str(), &written);
    return written;
}
