#include "base/ini_file.h"

#include <cstdio>
#include <cstring>

#ifdef _WIN32
#include <windows.h>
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

} // namespace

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
    FILE *file = std::fopen(path, "wb");
    if (!file)
        return previous;
    bool ok = std::fwrite(content.data(), 1, content.size(), file) == content.size();
    ok = (std::fclose(file) == 0) && ok;
    if (written)
        *written = ok;
    return previous;
}
