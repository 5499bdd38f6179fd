#include "base/ini_file.h"

#include <cstdio>
#include <cstring>

#ifdef _WIN32
#include <io.h>
#include <windows.h>

#include "base/handles.h"
#else
#include <cstdlib>
#include <unistd.h>
#endif

namespace {

bool isLeadByte(unsigned char c) {
#ifdef _WIN32
    return IsDBCSLeadByte(c) != 0;
#else
    (void)c;
    return false;
#endif
}

unsigned char foldAscii(unsigned char c) {
    return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c;
}

// Compares a run of the file with a name, ignoring the case of single-byte
// letters; the trail byte of a double-byte character is compared exactly.
bool namesEqual(const char *run, size_t runLength, const char *name) {
    size_t nameLength = std::strlen(name);
    if (runLength != nameLength)
        return false;
    for (size_t i = 0; i < runLength; ++i) {
        unsigned char a = run[i], b = name[i];
        if (isLeadByte(a) && i + 1 < runLength) {
            if (a != b || run[i + 1] != name[i + 1])
                return false;
            ++i;
            continue;
        }
        if (foldAscii(a) != foldAscii(b))
            return false;
    }
    return true;
}

bool isLineEnd(char c) {
    return c == '\r' || c == '\n';
}
bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

const size_t npos = std::string::npos;

// Finds the next header "[section]" from `from`; returns the position of its
// "[" or npos. Quoted runs and ";" comments are passed over.
size_t findSection(const std::string &s, size_t from, const char *section) {
    size_t i = from;
    while (i < s.size()) {
        char c = s[i];
        if (c == '"') {
            size_t close = s.find('"', i + 1);
            if (close == npos)
                return npos;
            i = close + 1;
        } else if (c == ';') {
            while (i < s.size() && !isLineEnd(s[i]))
                ++i;
        } else if (c == '[') {
            size_t close = s.find(']', i + 1);
            if (close == npos)
                return npos;
            if (namesEqual(s.data() + i + 1, close - i - 1, section))
                return i;
            i = close + 1;
        } else {
            ++i;
        }
    }
    return npos;
}

struct KeyLocation {
    size_t sectionHeader = npos; // "[" of the first header of the section
    size_t keyStart = npos;      // first character of the key's line
    size_t valueStart = npos;    // after "=" (or the line end when there is none)
    size_t valueEnd = npos;      // the line end after the value
};

KeyLocation findKey(const std::string &s, const char *section, const char *key) {
    KeyLocation where;
    size_t header = findSection(s, 0, section);
    where.sectionHeader = header;
    while (header != npos) {
        size_t i = s.find(']', header) + 1;
        for (;;) {
            while (i < s.size() && isBlank(s[i]))
                ++i;
            if (i >= s.size())
                return where;
            if (s[i] == ';') {
                while (i < s.size() && !isLineEnd(s[i]))
                    ++i;
                continue;
            }
            if (s[i] == '[')
                break; // the section ends; it may go on under a later header
            size_t lineStart = i;
            size_t nameEnd = i;
            while (nameEnd < s.size() && s[nameEnd] != '=' && !isLineEnd(s[nameEnd]))
                ++nameEnd;
            size_t lineEnd = nameEnd;
            while (lineEnd < s.size() && !isLineEnd(s[lineEnd]))
                ++lineEnd;
            if (namesEqual(s.data() + lineStart, nameEnd - lineStart, key)) {
                where.keyStart = lineStart;
                where.valueStart =
                    (nameEnd < s.size() && s[nameEnd] == '=') ? nameEnd + 1 : nameEnd;
                where.valueEnd = lineEnd;
                return where;
            }
            i = lineEnd;
        }
        header = findSection(s, i, section);
    }
    return where;
}

bool readWholeFile(const char *path, std::string &content) {
    FILE *file = std::fopen(path, "rb");
    if (!file)
        return false;
    char buffer[65536];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        content.append(buffer, got);
    bool ok = !std::ferror(file);
    std::fclose(file);
    return ok;
}

// Writes the whole content into the file and onto the disk; false when any
// part of that failed.
bool writeWholeFile(const std::string &path, const std::string &content) {
    FILE *file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    bool ok = std::fwrite(content.data(), 1, content.size(), file) == content.size();
    ok = std::fflush(file) == 0 && ok;
#ifdef _WIN32
    ok = ok && FlushFileBuffers(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file))));
#else
    ok = ok && fsync(fileno(file)) == 0;
#endif
    ok = std::fclose(file) == 0 && ok;
    return ok;
}

// A new, empty file in the folder of `path`, for the new content; "" when
// none could be made.
std::string newFileBeside(const std::string &path) {
#ifdef _WIN32
    size_t slash = path.find_last_of("\\/");
    std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    char name[MAX_PATH];
    if (!GetTempFileNameA(folder.c_str(), "ini", 0, name))
        return std::string();
    return name;
#else
    std::string name = path + ".XXXXXX";
    int handle = mkstemp(&name[0]);
    if (handle < 0)
        return std::string();
    close(handle);
    return name;
#endif
}

// Puts the fully written `fresh` file in the place of `target`.
bool replaceWithFresh(const char *target, const std::string &fresh, bool targetExists) {
#ifdef _WIN32
    if (!targetExists)
        return MoveFileA(fresh.c_str(), target) != FALSE;
    // The file keeps its attributes, as it would when written in place; and
    // a read-only file stays as it is, as it would then too.
    DWORD attributes = GetFileAttributesA(target);
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_READONLY))
        return false;
    SetFileAttributesA(fresh.c_str(), attributes & ~FILE_ATTRIBUTE_DIRECTORY);
    // NT replaces a file in one step; Windows 95, 98 and Me have no such call.
    typedef BOOL(WINAPI * MoveFileExFunction)(LPCSTR, LPCSTR, DWORD);
    static MoveFileExFunction moveFileEx =
        SystemFunction<MoveFileExFunction>("kernel32.dll", "MoveFileExA");
    if (moveFileEx &&
        moveFileEx(fresh.c_str(), target, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return true;
    if (moveFileEx && GetLastError() != ERROR_CALL_NOT_IMPLEMENTED)
        return false;
    return iniReplaceByRenaming(target, fresh.c_str());
#else
    (void)targetExists;
    return std::rename(fresh.c_str(), target) == 0;
#endif
}

// The new content goes beside the file first: the file itself changes only
// once its replacement is whole, so a failed or interrupted write never
// leaves it cut short.
bool replaceContent(const char *path, const std::string &content, bool existed) {
    std::string fresh = newFileBeside(path);
    if (fresh.empty())
        return false;
    bool ok = writeWholeFile(fresh, content) && replaceWithFresh(path, fresh, existed);
    if (!ok)
        std::remove(fresh.c_str());
    return ok;
}

} // namespace

#ifdef _WIN32
bool iniReplaceByRenaming(const char *target, const char *fresh) {
    std::string aside = newFileBeside(target);
    if (aside.empty())
        return false;
    // The name is ours now; the old file takes it over.
    DeleteFileA(aside.c_str());
    if (!MoveFileA(target, aside.c_str()))
        return false;
    if (!MoveFileA(fresh, target)) {
        MoveFileA(aside.c_str(), target);
        return false;
    }
    DeleteFileA(aside.c_str());
    return true;
}
#endif

std::string iniReadFromText(const std::string &content, const char *section, const char *key) {
    KeyLocation where = findKey(content, section, key);
    if (where.keyStart == npos)
        return std::string();
    return content.substr(where.valueStart, where.valueEnd - where.valueStart);
}

bool iniWriteToText(std::string &content, const char *section, const char *key, const char *text,
                    std::string *previous) {
    KeyLocation where = findKey(content, section, key);
    if (where.keyStart != npos) {
        if (previous)
            *previous = content.substr(where.valueStart, where.valueEnd - where.valueStart);
        std::string line = text ? std::string(key) + "=" + text : std::string();
        content.replace(where.keyStart, where.valueEnd - where.keyStart, line);
        return true;
    }
    if (previous)
        previous->clear();
    // Removing a key that is not there changes nothing.
    if (!text)
        return false;
    std::string entry = std::string(key) + "=" + text;
    if (where.sectionHeader != npos) {
        size_t afterHeader = content.find(']', where.sectionHeader) + 1;
        content.insert(afterHeader, "\r\n" + entry);
    } else {
        content += "\r\n[" + std::string(section) + "]\r\n" + entry + "\r\n";
    }
    return true;
}

std::string IniReadValue(const char *path, const char *section, const char *key) {
    std::string content;
    if (!readWholeFile(path, content))
        return std::string();
    return iniReadFromText(content, section, key);
}

std::string IniWriteValue(const char *path, const char *section, const char *key, const char *text,
                          bool *written) {
    if (written)
        *written = false;
    std::string content;
    FILE *probe = std::fopen(path, "rb");
    const bool existed = probe != nullptr;
    if (probe) {
        std::fclose(probe);
        if (!readWholeFile(path, content))
            return std::string();
    }
    std::string previous;
    if (!iniWriteToText(content, section, key, text, &previous)) {
        if (written)
            *written = true; // nothing needed changing
        return previous;
    }
    bool ok = replaceContent(path, content, existed);
    if (written)
        *written = ok;
    return previous;
}

bool ReplaceFileContent(const char *path, const std::string &content) {
    FILE *probe = std::fopen(path, "rb");
    if (probe)
        std::fclose(probe);
    return replaceContent(path, content, probe != nullptr);
}
