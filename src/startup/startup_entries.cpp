/*
 * Finds and removes blacklisted startup entries in seven Run keys, the run and load lines of
 * win.ini and the two Startup folders, and saves what undo needs. Each collector passes every
 * command it reads to a CommandTest and appends the hits to the matching list of StartupLists. The
 * StartupRegistryLists table drives the registry collector, the counting, the removal and the undo
 * alike. Removal and undo act only on entries whose selected flag is set. The undo data reads
 * values and files as they are, so saveStartupUndo has to run before disableStartupEntries deletes
 * them.
 */
#include "startup/startup_entries.h"

#include <cstdlib>
#include <cstring>
#include <windows.h>

#include <objbase.h>
#include <shlobj.h>

#include "base/handles.h"
#include "base/log.h"
#include "base/registry_value.h"
#include "base/shell_folder.h"
#include "base/windows_version.h"
#include "changes/change_operations.h"
#include "startup/win_ini_lines.h"

// The rows are indexed by removalOrder in disableStartupEntries: each user key sits just before
// its machine-wide twin, and RunServices, which is machine-wide only, is last. A row holds the
// StartupLists member to fill, the hive, the key's last name and a name for the list.
const StartupRegistryList StartupRegistryLists[7] = {
    {&StartupLists::CURun, HKEY_CURRENT_USER, "Run", "CURun"},
    {&StartupLists::LMRun, HKEY_LOCAL_MACHINE, "Run", "LMRun"},
    {&StartupLists::CURunOnce, HKEY_CURRENT_USER, "RunOnce", "CURunOnce"},
    {&StartupLists::LMRunOnce, HKEY_LOCAL_MACHINE, "RunOnce", "LMRunOnce"},
    {&StartupLists::CURunOnceEx, HKEY_CURRENT_USER, "RunOnceEx", "CURunOnceEx"},
    {&StartupLists::LMRunOnceEx, HKEY_LOCAL_MACHINE, "RunOnceEx", "LMRunOnceEx"},
    {&StartupLists::LMRunServices, HKEY_LOCAL_MACHINE, "RunServices", "LMRunServices"},
};

namespace {

// The collectors and the undo data spell the keys in capitals, the removal
// does not; the registry treats both alike.
std::string runKeyPath(const char *prefix, const char *keyName) {
    return std::string(prefix) + "\\Microsoft\\Windows\\CurrentVersion\\" + keyName;
}

// A value whose name or data exceeds these sizes is skipped by collectRegistryEntries.
const size_t NameBufferSize = 512;
const size_t DataBufferSize = 16384;

// The items of a win.ini line, split at every ";" (not trimmed; empty items
// stay).
std::vector<std::string> splitItems(const std::string &line) {
    // Example: "a;;b" gives a, an empty item and b, and an empty line gives one empty item.
    // joinItems restores the exact line from the result.
    std::vector<std::string> items;
    size_t start = 0;
    for (;;) {
        size_t end = line.find(';', start);
        items.push_back(line.substr(start, end - start));
        if (end == std::string::npos)
            return items;
        start = end + 1;
    }
}

std::string joinItems(const std::vector<std::string> &items) {
    std::string line;
    for (size_t i = 0; i < items.size(); ++i)
        line += (i ? ";" : "") + items[i];
    return line;
}

void collectWinIniLine(const char *key, const char *logKey, std::vector<WinIniEntry> &list,
                       const CommandTest &isBlacklisted) {
    // Each item is tested on its own, so one win.ini line can yield several entries, and a
    // repeated item gives one entry per copy.
    for (const std::string &item : splitItems(ReadWinIniLine(key))) {
        if (!isBlacklisted(item))
            continue;
        WinIniEntry entry;
        entry.name = item;
        list.push_back(entry);
        LogWrite("* Blacklisted startup program: %s (win.ini,%s)\n", item.c_str(), logKey);
    }
}

// The code page in which a path in the program's own (ANSI) text is turned
// into the UTF-16 the shell link loads: the thread's own from Windows 2000 on,
// before that the default of the thread's locale, else the system's.
UINT pathCodePage() {
    OSVERSIONINFOA version = {};
    version.dwOSVersionInfoSize = sizeof version;
    // Windows 2000 is NT 5.0. The Windows 9x family reports another platform id and falls through
    // to the locale.
    if (GetVersionExA(&version) && version.dwPlatformId == VER_PLATFORM_WIN32_NT &&
        version.dwMajorVersion >= 5)
        return CP_THREAD_ACP;
    char number[8] = "";
    if (GetLocaleInfoA(GetThreadLocale(), LOCALE_IDEFAULTANSICODEPAGE, number, sizeof number) > 0) {
        // atoi yields 0 for a non-numeric answer, which falls back to CP_ACP.
        UINT page = static_cast<UINT>(atoi(number));
        if (page)
            return page;
    }
    return CP_ACP;
}

void collectFolder(const std::string &folder, const char *logName, IShellLinkA *link,
                   IPersistFile *file, std::vector<StartupEntry> &list,
                   const CommandTest &isBlacklisted) {
    if (folder.empty())
        return;
    UINT codePage = pathCodePage();
    WIN32_FIND_DATAA found;
    FindHandle search;
    for (bool more = search.first((folder + "\\*").c_str(), found); more;
         more = search.next(found)) {
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            continue;
        if (lstrcmpiA(found.cFileName, "desktop.ini") == 0)
            continue;
        std::string path = folder + "\\" + found.cFileName;
        WCHAR widePath[MAX_PATH];
        // A path whose UTF-16 form, NUL included, exceeds MAX_PATH characters fails to convert and
        // is skipped.
        if (!MultiByteToWideChar(codePage, 0, path.c_str(), -1, widePath, MAX_PATH))
            continue;
        // One IShellLinkA serves every file: each Load replaces what the previous file put into
        // it.
        if (FAILED(file->Load(widePath, STGM_READ)))
            continue; // not a shortcut
        char target[4096] = "";
        // GetPath answers S_FALSE for a shortcut without a file-system path, and only S_OK counts.
        if (link->GetPath(target, sizeof target, nullptr, 0) != S_OK)
            continue;
        if (!isBlacklisted(target))
            continue;
        StartupEntry entry;
        // name holds the shortcut file's own path, which saveStartupUndo reads back, and command
        // holds its target.
        entry.name = path;
        entry.command = target;
        list.push_back(entry);
        // The log shows the shortcut's name without its extension, for example Foo for a file
        // Foo.lnk.
        LogWrite("* Blacklisted startup program: %s (%s)\n", pathFileName(path, false).c_str(),
                 logName);
    }
}

bool readWholeFile(const std::string &path, std::string &content) {
    FileHandle file;
    // Sharing write access lets the read succeed while another process has the file open for
    // writing.
    if (!file.open(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING))
        return false;
    DWORD size = GetFileSize(file.get(), nullptr);
    if (size == INVALID_FILE_SIZE)
        return false;
    content.assign(size, '\0');
    DWORD read = 0;
    // An empty file needs no read and succeeds with empty content. A short read fails.
    if (size && (!ReadFile(file.get(), &content[0], size, &read, nullptr) || read != size))
        return false;
    return true;
}

// A side change that comes with removing certain programs' startup values,
// so that the program does not put its value back; it is not undone.
void setSideValue(HKEY hive, const char *keyPath, const char *valueName, DWORD type,
                  const void *data, DWORD size, const char *failure) {
    RegKey key;
    if (key.open(hive, keyPath, KEY_SET_VALUE) != ERROR_SUCCESS) {
        LogWriteText(failure);
        return;
    }
    RegSetValueExA(key, valueName, 0, type, static_cast<const BYTE *>(data), size);
    // RegFlushKey writes the key's changes to disk before returning.
    RegFlushKey(key);
}

void disableRegistryValue(HKEY hive, const char *keyName, const StartupEntry &entry) {
    std::string keyPath = runKeyPath("Software", keyName);
    deleteValueLogged(hive, keyPath.c_str(), entry.name.c_str());
    // The prefixes are compared byte for byte: "quicktime" is not QuickTime's.
    if (entry.name.compare(0, 9, "QuickTime") == 0) {
        LogWrite("+ Changing QTTaskRunFlags (no undo)\n");
        DWORD flags = 2;
        setSideValue(HKEY_LOCAL_MACHINE, "Software\\Apple Computer, Inc.\\QuickTime\\ActiveX",
                     "QTTaskRunFlags", REG_DWORD, &flags, sizeof flags,
                     "! Unable to change QTTaskRunFlags\n");
    }
    if (entry.name.compare(0, 9, "TkBellExe") == 0) {
        LogWrite("+ Changing Realplayer Message Center (no undo)\n");
        // A null value name sets the key's default value, and the size of 2 counts the text and
        // its NUL.
        setSideValue(HKEY_CURRENT_USER,
                     "Software\\RealNetworks\\Msg\\Preferences\\CheckWhenPlayerIsRunning", nullptr,
                     REG_SZ, "1", 2, "! Unable to change CheckWhenPlayerIsRunning\n");
    }
}

// Drops the selected items from a win.ini line; the line is written back
// only when it changed. Returns the number of items dropped.
int disableWinIniItems(const std::vector<WinIniEntry> &entries, const char *key) {
    std::string line = ReadWinIniLine(key);
    std::vector<std::string> kept;
    int dropped = 0;
    // Each ticked entry drops one item, of exactly its text: an item that
    // differs only in letter case, or a second copy, is another entry.
    std::vector<bool> used(entries.size(), false);
    // Example: for the line a;b;a and one ticked entry a, the first a is dropped and b;a is
    // written back.
    for (const std::string &item : splitItems(line)) {
        bool selected = false;
        for (size_t i = 0; i < entries.size() && !selected; ++i)
            if (entries[i].selected && !used[i] && entries[i].name == item)
                used[i] = selected = true;
        if (selected)
            ++dropped;
        else
            kept.push_back(item);
    }
    std::string changed = joinItems(kept);
    // Splitting and then joining gives back the same text, so an unchanged line is never
    // rewritten.
    if (changed != line)
        WriteWinIniLine(key, changed);
    return dropped;
}

template <class Entry> int countSelected(const std::vector<Entry> &list) {
    int count = 0;
    for (const Entry &entry : list)
        count += entry.selected ? 1 : 0;
    return count;
}

} // namespace

// Example: C:\Dir\App.exe gives App.exe, or App without the extension. In C:App the colon at index
// 1 counts as a separator, giving App. For x.tar.gz only the last dot goes, giving x.tar. A dot
// seen before a separator is forgotten, so a.b\c gives c.
std::string pathFileName(const std::string &path, bool withExtension) {
    // Walked by characters, so that the second byte of a double-byte
    // character is never taken for a backslash.
    size_t nameStart = 0, dot = std::string::npos;
    for (size_t i = 0; i < path.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(path[i]);
        if (IsDBCSLeadByte(c) && i + 1 < path.size()) {
            ++i;
            continue;
        }
        if (c == '\\' || c == '/' || (c == ':' && i == 1)) {
            nameStart = i + 1;
            dot = std::string::npos;
        } else if (c == '.') {
            dot = i;
        }
    }
    size_t end = withExtension || dot == std::string::npos ? path.size() : dot;
    return path.substr(nameStart, end - nameStart);
}

std::string specialFolderPath(int csidl) {
    std::string path = ShellFolderPath(csidl);
    while (!path.empty() && path.back() == '\\')
        path.pop_back();
    return path;
}

void collectRegistryEntries(HKEY hive, const char *keyPath, std::vector<StartupEntry> &list,
                            const CommandTest &isBlacklisted) {
    RegKey key;
    if (key.open(hive, keyPath, KEY_READ) != ERROR_SUCCESS)
        return;
    // The data buffer is one byte longer than RegEnumValueA may fill, so a NUL always fits after
    // the data.
    std::vector<char> name(NameBufferSize), data(DataBufferSize + 1);
    for (DWORD index = 0;; ++index) {
        // The sizes are reset before each call because RegEnumValueA overwrites them with the
        // lengths it found.
        DWORD nameLength = NameBufferSize, size = DataBufferSize, type;
        LONG result = RegEnumValueA(key, index, name.data(), &nameLength, nullptr, &type,
                                    reinterpret_cast<BYTE *>(data.data()), &size);
        // A name or data too long for the buffers hides only that value:
        // the ones after it may still be blacklisted.
        if (result == ERROR_MORE_DATA)
            continue;
        // Any other result, ERROR_NO_MORE_ITEMS included, ends the walk.
        if (result != ERROR_SUCCESS)
            break;
        data[size] = '\0';
        // The command is the text up to the first NUL, whatever the value's type: a REG_SZ
        // terminator is dropped, and of a multi-string only the first string remains.
        std::string command(data.data(), strnlen(data.data(), size));
        if (!isBlacklisted(command))
            continue;
        StartupEntry entry;
        entry.name.assign(name.data(), nameLength);
        entry.command = command;
        list.push_back(entry);
        LogWrite("* Blacklisted startup program: %s\n  (registry path = %s\\%s)\n", command.c_str(),
                 keyPath, entry.name.c_str());
    }
}

void collectWinIniEntries(StartupLists &startup, const CommandTest &isBlacklisted) {
    if (!WinIniLinesReadable())
        return;
    collectWinIniLine("Run", "run", startup.WinIniRunEntries, isBlacklisted);
    collectWinIniLine("Load", "load", startup.WinIniLoadEntries, isBlacklisted);
}

void collectStartupFolderEntries(StartupLists &startup, const CommandTest &isBlacklisted) {
    IShellLinkA *link = nullptr;
    // CoCreateInstance needs COM initialised on the calling thread, and findStartupProgramsFrom
    // does that around the collection.
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                                reinterpret_cast<void **>(&link))))
        return;
    IPersistFile *file = nullptr;
    if (FAILED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void **>(&file)))) {
        link->Release();
        return;
    }
    collectFolder(specialFolderPath(CSIDL_STARTUP), "Startup Menu", link, file,
                  startup.LocalSMEntries, isBlacklisted);
    // Windows 95, 98 and Me have no all-users Startup folder of their own.
    if (IsWinNT())
        collectFolder(specialFolderPath(CSIDL_COMMON_STARTUP), "Common Startup Menu", link, file,
                      startup.CommonSMEntries, isBlacklisted);
    // The two interfaces are released in the reverse order of their creation, once both folders
    // have been read.
    file->Release();
    link->Release();
}

void collectStartupEntries(StartupLists &startup, const CommandTest &isBlacklisted) {
    // Path example: SOFTWARE\Microsoft\Windows\CurrentVersion\RunOnce under the row's hive.
    for (const StartupRegistryList &place : StartupRegistryLists)
        collectRegistryEntries(place.hive, runKeyPath("SOFTWARE", place.keyName).c_str(),
                               startup.*place.list, isBlacklisted);
    collectWinIniEntries(startup, isBlacklisted);
    collectStartupFolderEntries(startup, isBlacklisted);
}

int countSelectedStartupEntries(const StartupLists &startup) {
    int count = 0;
    for (const StartupRegistryList &place : StartupRegistryLists)
        count += countSelected(startup.*place.list);
    // Seven registry lists plus the two win.ini lines and the two folders, eleven places in all.
    return count + countSelected(startup.WinIniRunEntries) +
           countSelected(startup.WinIniLoadEntries) + countSelected(startup.LocalSMEntries) +
           countSelected(startup.CommonSMEntries);
}

bool noStartupEntrySelected(const StartupLists &startup) {
    return countSelectedStartupEntries(startup) == 0;
}

void disableStartupEntries(StartupLists &startup, ProgressTarget *progress) {
    if (progress) {
        // The range is the number of ticked entries, so each removed registry value moves the bar
        // by one.
        progress->setRange(countSelectedStartupEntries(startup));
        progress->setPosition(0);
    }
    int counter = 0;
    // advance leaves the position alone for zero steps, as when no win.ini item was dropped.
    auto advance = [&](int steps) {
        counter += steps;
        if (progress && steps)
            progress->setPosition(counter);
    };
    // Each machine-wide key before its user key.
    static const int removalOrder[] = {1, 0, 3, 2, 5, 4, 6};
    // The indices point into StartupRegistryLists: 1 then 0 is LMRun before CURun, and so on, and
    // RunServices at index 6 has no user twin.
    for (int index : removalOrder) {
        const StartupRegistryList &place = StartupRegistryLists[index];
        for (const StartupEntry &entry : startup.*place.list) {
            if (!entry.selected)
                continue;
            disableRegistryValue(place.hive, place.keyName, entry);
            advance(1);
        }
    }
    deleteStartupFolderFiles(startup.LocalSMEntries, progress, counter);
    deleteStartupFolderFiles(startup.CommonSMEntries, progress, counter);
    // The win.ini step moves the bar by the number of items actually dropped. This can be fewer
    // than the ticked entries when the line no longer holds one of their items.
    advance(disableWinIniItems(startup.WinIniRunEntries, "run"));
    advance(disableWinIniItems(startup.WinIniLoadEntries, "load"));
}

void saveStartupUndo(const StartupLists &startup, RollbackSession &session) {
    // Each call starts the session's startup records afresh, then fills them with ticked entries
    // only.
    session.startupBackup.clear();
    for (const StartupRegistryList &place : StartupRegistryLists) {
        std::string keyPath = runKeyPath("SOFTWARE", place.keyName);
        for (const StartupEntry &entry : startup.*place.list) {
            if (!entry.selected)
                continue;
            RegistryBackupEntry backup;
            // Kept even when the value cannot be read, as a record of the attempt.
            backupValue(backup, place.hive, keyPath.c_str(), entry.name.c_str());
            session.startupBackup.push_back(backup);
        }
    }
    // For win.ini only the text of the ticked items is saved.
    auto items = [](const std::vector<WinIniEntry> &list, std::vector<std::string> &saved) {
        saved.clear();
        for (const WinIniEntry &entry : list)
            if (entry.selected)
                saved.push_back(entry.name);
    };
    items(startup.WinIniRunEntries, session.winIniRun);
    items(startup.WinIniLoadEntries, session.winIniLoad);
    session.startupFiles.clear();
    for (const std::vector<StartupEntry> *list :
         {&startup.LocalSMEntries, &startup.CommonSMEntries})
        for (const StartupEntry &entry : *list) {
            if (!entry.selected)
                continue;
            SavedFile saved;
            saved.path = entry.name;
            // The record is kept whether or not the read succeeds, as with the registry backups
            // above.
            readWholeFile(entry.name, saved.content);
            session.startupFiles.push_back(saved);
        }
}
