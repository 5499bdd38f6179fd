/*
 * Records registry trees, files, folders and win.ini into one map from a readable place name to
 * text, and lists the differences between two such maps. Equal places in two snapshots share a
 * name, so comparison is by key. Values carry their type and bytes, with unprintable bytes escaped
 * by shown. On the NT family, TakeSnapshot drops the raw run and load values that recordKey stored
 * under NtWindowsKey and records them again through recordWinIni in normalised form.
 * CompareSnapshots walks both sorted maps side by side.
 */
#include "support/system_snapshot.h"

#include <algorithm>
#include <cstdio>

#include "base/handles.h"
#include "changes/change_operations.h"
#include "support/scratch_folder.h"
#include "support/win_ini_guard.h"

namespace {

std::string hiveName(HKEY hive) {
    if (hive == HKEY_CLASSES_ROOT)
        return "HKCR";
    if (hive == HKEY_CURRENT_USER)
        return "HKCU";
    if (hive == HKEY_LOCAL_MACHINE)
        return "HKLM";
    if (hive == HKEY_USERS)
        return "HKU";
    // Every other root is shown as "HKCC".
    return "HKCC";
}

const char *typeName(DWORD type) {
    switch (type) {
    case REG_NONE: return "REG_NONE";
    case REG_SZ: return "REG_SZ";
    case REG_EXPAND_SZ: return "REG_EXPAND_SZ";
    case REG_BINARY: return "REG_BINARY";
    case REG_DWORD: return "REG_DWORD";
    case REG_MULTI_SZ: return "REG_MULTI_SZ";
    // Other types still differ by the number printed after the name.
    default: return "REG_TYPE";
    }
}

// Bytes as text where they are printable, \xNN otherwise.
std::string shown(const std::string &bytes) {
    std::string text;
    for (unsigned char c : bytes) {
        // A backslash is escaped too, so data cannot mimic an escape: "a\b" becomes "a\x5Cb".
        if (c >= 0x20 && c < 0x7F && c != '\\') {
            text += static_cast<char>(c);
        } else {
            char escape[8];
            snprintf(escape, sizeof escape, "\\x%02X", c);
            text += escape;
        }
    }
    return text;
}

void recordKey(HKEY hive, const std::string &path, SystemSnapshot &snapshot) {
    RegKey key;
    // A key that cannot be opened adds no lines, the same as an absent key.
    if (key.open(hive, path.c_str(), KEY_READ) != ERROR_SUCCESS)
        return;
    const std::string place = hiveName(hive) + "\\" + path;
    snapshot.items[place] = "key";
    // A value larger than 1 MiB makes RegEnumValueA fail, which ends the value listing for this
    // key.
    std::vector<char> name(16384), data(1 << 20);
    for (DWORD index = 0;; ++index) {
        // Both lengths are reset each round because the call overwrites them.
        DWORD nameLength = static_cast<DWORD>(name.size()), dataLength =
                                                                 static_cast<DWORD>(data.size());
        DWORD type = 0;
        if (RegEnumValueA(key, index, name.data(), &nameLength, nullptr, &type,
                          reinterpret_cast<BYTE *>(data.data()), &dataLength) != ERROR_SUCCESS)
            break;
        char typeText[32];
        snprintf(typeText, sizeof typeText, "%s(%lu) ", typeName(type),
                 static_cast<unsigned long>(type));
        // For example, "HKCU\Software\X [Name]" maps to "REG_SZ(1) abc\x00".
        snapshot.items[place + " [" + std::string(name.data(), nameLength) + "]"] =
            typeText + shown(std::string(data.data(), dataLength));
    }
    // Names are collected first, so this key's listing finishes before any subkey is read.
    std::vector<std::string> subkeys;
    for (DWORD index = 0;; ++index) {
        DWORD length = static_cast<DWORD>(name.size());
        if (RegEnumKeyExA(key, index, name.data(), &length, nullptr, nullptr, nullptr, nullptr) !=
            ERROR_SUCCESS)
            break;
        subkeys.emplace_back(name.data(), length);
    }
    for (const std::string &subkey : subkeys)
        recordKey(hive, path.empty() ? subkey : path + "\\" + subkey, snapshot);
}

void recordFile(const std::string &path, SystemSnapshot &snapshot) {
    DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return;
    char text[32];
    // Folders are recorded as "folder" with their attributes only. Files also get their escaped
    // bytes.
    snprintf(text, sizeof text, "attributes %04lX ", static_cast<unsigned long>(attributes));
    snapshot.items["file " + path] =
        text + ((attributes & FILE_ATTRIBUTE_DIRECTORY) ? "folder" : shown(ReadFileBytes(path)));
}

void recordFolder(const std::string &folder, SystemSnapshot &snapshot) {
    std::string base = folder;
    if (!base.empty() && base.back() != '\\')
        base += '\\';
    WIN32_FIND_DATAA found;
    FindHandle search;
    // Each entry is recorded, and every subfolder is descended, reparse points included.
    for (bool more = search.first((base + "*").c_str(), found); more; more = search.next(found)) {
        std::string name = found.cFileName;
        if (name == "." || name == "..")
            continue;
        recordFile(base + name, snapshot);
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            recordFolder(base + name, snapshot);
    }
}

// Only ASCII letters are lowered.
std::string lowered(std::string text) {
    for (char &c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// The ";"-separated items of a line's value, sorted, duplicates kept (an
// undo record holds which items were taken out of a line, not where they
// stood).
std::string sortedItems(const std::string &value) {
    std::vector<std::string> items;
    // "b;a;;b" splits into "b", "a", "", "b" and joins sorted as ";a;b;b". An empty value yields
    // one empty item.
    for (size_t from = 0;;) {
        size_t semicolon = value.find(';', from);
        items.push_back(value.substr(from, semicolon - from));
        if (semicolon == std::string::npos)
            break;
        from = semicolon + 1;
    }
    std::sort(items.begin(), items.end());
    std::string joined;
    for (size_t i = 0; i < items.size(); ++i)
        joined += (i ? ";" : "") + items[i];
    return joined;
}

// Every line of the file in order, so that a duplicated item, a second
// "run=" line or a line in another place is a difference like any other. A
// "key=value" line reads as Windows reads it: the key in lower case, its
// items sorted. The NT family reads the "run" and "load" lines of
// [windows] from the registry instead: there they are recorded from the
// values Windows reads, the same way.
void recordWinIni(SystemSnapshot &snapshot) {
    std::string content = ReadFileBytes(winIniPath());
    size_t start = 0;
    // Lines are numbered from 1, and %04d keeps the names sorting in file order.
    for (int number = 1; start < content.size(); ++number) {
        size_t end = content.find('\n', start);
        if (end == std::string::npos)
            end = content.size();
        std::string line = content.substr(start, end - start);
        start = end + 1;
        // The "\r" is stripped so that CRLF and LF files compare alike.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        size_t equals = line.find('=');
        // Section headers and comment lines are kept as they are. A found '=' means line[0]
        // exists.
        if (equals != std::string::npos && line[0] != '[' && line[0] != ';')
            line = lowered(line.substr(0, equals)) + "=" + sortedItems(line.substr(equals + 1));
        char name[32];
        snprintf(name, sizeof name, "win.ini line %04d", number);
        // The quotes make leading and trailing spaces visible.
        snapshot.items[name] = "'" + line + "'";
    }
    if (!WinIniGuard::linesInRegistry())
        return;
    for (const char *key : {"run", "load"}) {
        std::string data;
        DWORD type;
        // c_str() cuts the data at its first NUL, dropping the REG_SZ terminator.
        if (WinIniGuard::readValue(key, type, data))
            snapshot.items[std::string("win.ini [windows] ") + key + " (registry)"] =
                "'" + sortedItems(data.c_str()) + "'";
    }
}

} // namespace

SystemSnapshot TakeSnapshot(const SnapshotPlaces &places) {
    SystemSnapshot snapshot;
    for (const auto &key : places.keys)
        recordKey(key.first, key.second, snapshot);
    for (const std::string &file : places.files)
        recordFile(file, snapshot);
    for (const std::string &folder : places.folders)
        recordFolder(folder, snapshot);
    if (places.winIni) {
        // On the NT family the two win.ini lines are registry values; they
        // count as lines, their items in any order, not as bytes.
        if (WinIniGuard::linesInRegistry())
            for (auto item = snapshot.items.begin(); item != snapshot.items.end();) {
                // Names are compared in lower case because registry names ignore case. This
                // removes only the entries recordKey stored for those two values.
                std::string name = lowered(item->first);
                std::string key = lowered("HKCU\\" + std::string(NtWindowsKey));
                if (name == key + " [run]" || name == key + " [load]")
                    item = snapshot.items.erase(item);
                else
                    ++item;
            }
        recordWinIni(snapshot);
    }
    return snapshot;
}

std::string CompareSnapshots(const SystemSnapshot &before, const SystemSnapshot &after) {
    std::string differences;
    auto b = before.items.begin(), a = after.items.begin();
    while (b != before.items.end() || a != after.items.end()) {
        // Both maps are sorted, so a before-name smaller than the current after-name is missing
        // from after. For before {a,c} and after {b,c}, this yields "only before a", then "only
        // after b", then compares c.
        if (a == after.items.end() || (b != before.items.end() && b->first < a->first)) {
            differences += "only before: " + b->first + " = " + b->second + "\n";
            ++b;
        } else if (b == before.items.end() || a->first < b->first) {
            differences += "only after:  " + a->first + " = " + a->second + "\n";
            ++a;
        } else {
            // Equal names with equal values add nothing.
            if (b->second != a->second)
                differences += "changed:     " + b->first + ": " + b->second + " -> " +
                               a->second + "\n";
            ++b;
            ++a;
        }
    }
    return differences;
}
