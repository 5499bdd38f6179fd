/*
 * Carries out the registry and file changes of a pass and of a rollback, and copies what they
 * would lose. executeCommand and executeCommandList run set-value, delete-value and delete-tree
 * commands, log each one with "+ ", and leave a command's `selected` set only when it succeeded.
 * backupKeyTree, backupValue and the saved-file lists take copies, and restoreBackupEntries,
 * restoreSavedFiles and restoreWinIniEntries write them back. Progress goes to an optional
 * ProgressTarget: the range is the number of selected items and the position counts them as they
 * are done. Tree and value deletion use the shell utility functions when they are present and
 * plain registry calls otherwise.
 */
#include "changes/change_operations.h"

#include <cstdint>
#include <cstring>
#include <windows.h>

#include <commctrl.h>
#include <shlobj.h>

#include "base/handles.h"
#include "base/log.h"
#include "base/registry_value.h"
#include "base/shell_folder.h"
#include "startup/win_ini_lines.h"

void ProgressBar::setRange(int maximum) {
    // The range runs from 0 to `maximum` (wParam is the low end, lParam the high end), so a
    // position equal to the item count fills the bar.
    SendMessageA(bar_, PBM_SETRANGE32, 0, maximum);
}
void ProgressBar::setPosition(int position) {
    SendMessageA(bar_, PBM_SETPOS, position, 0);
}

namespace {

// The decimal conversion of a set-value command: leading blanks and a sign,
// then digits up to the first other character; no digits gives 0.
DWORD decimalValue(const std::string &text) {
    // Blanks are space and tab through carriage return. Digits accumulate modulo 2^32, so " -5"
    // gives 0 - 5 = 4294967291 (0xFFFFFFFB), "12ab" gives 12, and "x" gives 0.
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r')))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    DWORD value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        value = value * 10 + DWORD(text[i] - '0');
    return negative ? DWORD(0) - value : value;
}

bool isStringType(DWORD type) {
    return type == REG_SZ || type == REG_EXPAND_SZ;
}

// How a raw value shows in the log: text for string types, a number for a
// DWORD, hexadecimal bytes otherwise.
std::string rawDisplay(const RegistryCommand &command, int length) {
    // String data is cut at its first NUL within `length`. A DWORD is shown as a number only when
    // it is exactly 4 bytes long; a 2-byte REG_DWORD falls through to hex. For example, bytes 01
    // AB show as "01 AB", and `pair` holds one space, two digits and the NUL.
    const char *bytes = command.data;
    if (isStringType(command.valueType))
        return std::string(bytes, strnlen(bytes, length));
    if (command.valueType == REG_DWORD && length == 4) {
        DWORD value;
        memcpy(&value, bytes, 4);
        char text[16];
        snprintf(text, sizeof text, "%lu", (unsigned long)value);
        return text;
    }
    std::string hex;
    char pair[4];
    for (int i = 0; i < length; ++i) {
        snprintf(pair, sizeof pair, "%s%02X", i ? " " : "", (unsigned char)bytes[i]);
        hex += pair;
    }
    return hex;
}

// `shown` is both input and output. It comes in as the command's data text; for a raw snapshot it
// is replaced with that snapshot's display text for the log. The key is created if missing and
// stays open in the caller's `key`, so executeCommand can flush it afterwards.
bool setValue(const RegistryCommand &command, RegKey &key, std::string &shown) {
    std::string keyPath = fieldText(command.keyPath);
    std::string valueName = fieldText(command.valueName);
    if (key.create(HiveKey(command.hive), keyPath.c_str()) != ERROR_SUCCESS)
        return false;
    int raw = rawDataLength(command);
    if (raw >= 0) {
        // A snapshot of the value as it was: its own bytes under its own type.
        shown = rawDisplay(command, raw);
        return RegSetValueExA(key, valueName.c_str(), 0, command.valueType,
                              reinterpret_cast<const BYTE *>(command.data),
                              DWORD(raw)) == ERROR_SUCCESS;
    }
    // A string is written with its terminating NUL, hence size + 1. Any other type gets the 4-byte
    // decimal conversion of the text, so "1" becomes bytes 01 00 00 00.
    if (isStringType(command.valueType))
        return RegSetValueExA(key, valueName.c_str(), 0, command.valueType,
                              reinterpret_cast<const BYTE *>(shown.c_str()),
                              DWORD(shown.size() + 1)) == ERROR_SUCCESS;
    DWORD number = decimalValue(shown);
    return RegSetValueExA(key, valueName.c_str(), 0, command.valueType,
                          reinterpret_cast<const BYTE *>(&number), 4) == ERROR_SUCCESS;
}

// The data buffers of the backups: on the stack up to this size.
const DWORD LocalBufferSize = 4096;

// A buffer of `size` bytes, on the stack when it fits in `local`.
class Buffer {
  public:
    // The heap is used only above LocalBufferSize, so `local` must hold at least that many bytes.
    // Copying is deleted so `heap_` is freed exactly once.
    Buffer(char *local, DWORD size)
        : heap_(size > LocalBufferSize ? new char[size] : nullptr), p_(heap_ ? heap_ : local) {}
    ~Buffer() { delete[] heap_; }
    Buffer(const Buffer &) = delete;
    Buffer &operator=(const Buffer &) = delete;
    char *get() { return p_; }

  private:
    char *heap_;
    char *p_;
};

} // namespace

// The shell utility library comes with Internet Explorer 4 and later; a
// Windows 95 without it still gets the same result from the plain calls.
LONG deleteRegistryTree(HKEY hive, const char *keyPath) {
    // The lookup happens once, on the first call. If the function is not found there, every later
    // call walks the tree by hand.
    static auto shellDeleteKey =
        SystemFunction<LONG(WINAPI *)(HKEY, LPCSTR)>("shlwapi.dll", "SHDeleteKeyA");
    return shellDeleteKey ? shellDeleteKey(hive, keyPath) : deleteTreeByHand(hive, keyPath);
}

LONG deleteRegistryValue(HKEY hive, const char *keyPath, const char *valueName) {
    static auto shellDeleteValue =
        SystemFunction<LONG(WINAPI *)(HKEY, LPCSTR, LPCSTR)>("shlwapi.dll", "SHDeleteValueA");
    // The fallback opens only an existing key, so a missing key returns its open error, such as
    // ERROR_FILE_NOT_FOUND, and nothing is created.
    if (shellDeleteValue)
        return shellDeleteValue(hive, keyPath, valueName);
    RegKey key;
    LONG error = key.open(hive, keyPath, KEY_SET_VALUE);
    if (error != ERROR_SUCCESS)
        return error;
    return RegDeleteValueA(key, valueName);
}

// Deletes depth-first. The first child that fails stops the walk and returns its error; children
// already deleted stay deleted.
LONG deleteTreeByHand(HKEY hive, const char *keyPath) {
    RegKey key;
    LONG error = key.open(hive, keyPath, KEY_ALL_ACCESS);
    if (error != ERROR_SUCCESS)
        return error;
    // Always the first subkey: each one is gone once its subtree is.
    char name[MAX_PATH];
    for (;;) {
        // Reset on every round, because RegEnumKeyExA overwrites it with the length of the name it
        // found.
        DWORD length = sizeof name;
        if (RegEnumKeyExA(key, 0, name, &length, nullptr, nullptr, nullptr, nullptr) !=
            ERROR_SUCCESS)
            break;
        std::string child = std::string(keyPath) + "\\" + name;
        error = deleteTreeByHand(hive, child.c_str());
        if (error != ERROR_SUCCESS)
            return error;
    }
    key.close(); // a key is deleted once no handle holds it open
    return RegDeleteKeyA(hive, keyPath);
}

bool executeCommand(const RegistryCommand &command) {
    RegKey key;
    bool ok = false;
    std::string keyPath = fieldText(command.keyPath);
    std::string valueName = fieldText(command.valueName);
    // An unknown command returns false at once, with no log line and no flush.
    switch (command.command) {
    case CommandSetValue: {
        if (isKeyOnly(command)) {
            ok = key.create(HiveKey(command.hive), keyPath.c_str()) == ERROR_SUCCESS;
            LogWrite("+ %sCreate registry key %p\\%s\n", ok ? "" : "COULD NOT ",
                     HiveForLog(command.hive), keyPath.c_str());
            break;
        }
        std::string shown = fieldText(command.data);
        ok = setValue(command, key, shown);
        LogWrite("+ %sCreate registry value %p\\%s %s='%s'\n", ok ? "" : "COULD NOT ",
                 HiveForLog(command.hive), keyPath.c_str(), valueName.c_str(), shown.c_str());
        break;
    }
    case CommandDeleteValue:
        // A delete opens the key but never creates it, so a missing key counts as a failure and is
        // logged with "COULD NOT".
        ok = key.open(HiveKey(command.hive), keyPath.c_str(), KEY_ALL_ACCESS) == ERROR_SUCCESS &&
             RegDeleteValueA(key, valueName.c_str()) == ERROR_SUCCESS;
        LogWrite("+ %sDelete registry value %p\\%s\\%s\n", ok ? "" : "COULD NOT ",
                 HiveForLog(command.hive), keyPath.c_str(), valueName.c_str());
        break;
    case CommandDeleteKeyTree:
        // Tree deletion leaves `key` unopened, so the flush below is skipped for it.
        ok = deleteRegistryTree(HiveKey(command.hive), keyPath.c_str()) == ERROR_SUCCESS;
        LogWrite("+ %sDelete registry tree %p\\%s\n", ok ? "" : "COULD NOT ",
                 HiveForLog(command.hive), keyPath.c_str());
        break;
    default:
        return false;
    }
    // Flushes the key that a set or delete case opened, whether its write succeeded or not.
    if (key)
        RegFlushKey(key);
    return ok;
}

// After the loop, `selected` means the change was made. For example, with three selected commands
// where the second fails, the range is 3, the positions go 1, 2, 3, and only the second loses its
// flag. keepSettingOutcomes depends on this to clear the undo of settings that were not changed.
void executeCommandList(std::vector<RegistryCommand> &commands, ProgressTarget *progress) {
    if (progress) {
        int count = 0;
        for (const RegistryCommand &command : commands)
            count += command.selected ? 1 : 0;
        progress->setRange(count);
        progress->setPosition(0);
    }
    int done = 0;
    for (RegistryCommand &command : commands) {
        if (!command.selected)
            continue;
        command.selected = executeCommand(command) ? 1 : 0;
        if (progress)
            progress->setPosition(++done);
    }
}

void deleteJunkFiles(std::vector<JunkFile> &files, ProgressTarget *progress) {
    int count = 0;
    for (const JunkFile &file : files)
        count += file.selected ? 1 : 0;
    if (progress) {
        progress->setRange(count);
        progress->setPosition(0);
    }
    int done = 0;
    for (JunkFile &file : files) {
        if (!file.selected)
            continue;
        std::string path = fieldText(file.path);
        // Attributes are cleared first so a read-only file can still be deleted. The outcome goes
        // to `deleted`; `selected` is left as it was.
        SetFileAttributesA(path.c_str(), 0);
        file.deleted = DeleteFileA(path.c_str()) ? 1 : 0;
        if (!file.deleted)
            LogWrite("+ COULD NOT Delete '%s' %d\n", path.c_str(), (int)GetLastError());
        if (progress)
            progress->setPosition(++done);
    }
}

LONG deleteKeyLogged(HKEY hive, const char *keyPath) {
    char hiveName[8] = "";
    HiveAbbreviation(hive, hiveName);
    // A path ending in a separator names the parent of the key meant (an
    // empty key name appended to it), as a very short path names a branch.
    size_t length = strlen(keyPath);
    // For example, "Software" (8 characters) and "SOFTWARE\Foo\" are both refused with -1, and the
    // registry is not touched.
    if (length < 10 || keyPath[length - 1] == '\\' || keyPath[length - 1] == '/') {
        LogWrite("! Error while deleting registry key \"%s\\%s\\\"\n", hiveName, keyPath);
        return -1;
    }
    LONG error = deleteRegistryTree(hive, keyPath);
    if (error == ERROR_SUCCESS)
        LogWrite("+ Deleted registry key \"%s\\%s\\\"\n", hiveName, keyPath);
    else
        LogWrite("! Error while deleting registry key \"%s\\%s\\\"\n", hiveName, keyPath);
    return error;
}

LONG deleteValueLogged(HKEY hive, const char *keyPath, const char *valueName) {
    // Only a failure is logged, and it uses the "+" prefix; a success writes nothing.
    LONG error = deleteRegistryValue(hive, keyPath, valueName);
    if (error != ERROR_SUCCESS) {
        char hiveName[8] = "";
        HiveAbbreviation(hive, hiveName);
        LogWrite("+ Error while deleting registry value \"%s\\%s\\%s\"\n", hiveName, keyPath,
                 valueName);
    }
    return error;
}

// `counter` carries over from call to call, so several lists can advance one bar. It counts each
// selected entry whether or not its file was deleted.
void deleteStartupFolderFiles(const std::vector<StartupEntry> &entries, ProgressTarget *progress,
                              int &counter) {
    for (const StartupEntry &entry : entries) {
        if (!entry.selected)
            continue;
        // A read-only file cannot be deleted; one that still cannot be
        // deleted gets its attributes back.
        DWORD attributes = GetFileAttributesA(entry.name.c_str());
        SetFileAttributesA(entry.name.c_str(), 0);
        if (!DeleteFileA(entry.name.c_str())) {
            DWORD error = GetLastError();
            if (attributes != INVALID_FILE_ATTRIBUTES)
                SetFileAttributesA(entry.name.c_str(), attributes);
            // A file that is already gone is not logged, since the result is the same as deleting
            // it.
            if (error != ERROR_FILE_NOT_FOUND)
                LogWrite("+ Error while deleting file: \"%s\"\n", entry.name.c_str());
        }
        ++counter;
        if (progress)
            progress->setPosition(counter);
    }
}

// Entries go out as the key record, then its values, then each subkey's tree depth-first, so a
// replay creates each key before writing its values. The key record is pushed before the open, so
// on failure it stays in `entries`; saveBrokenInstallations cuts such partial output back with
// resize.
bool backupKeyTree(HKEY hive, const char *keyPath, std::vector<RegistryBackupEntry> &entries) {
    RegistryBackupEntry keyEntry;
    keyEntry.isKey = 1;
    keyEntry.hive = HiveNumber(hive);
    keyEntry.keyPath = keyPath;
    entries.push_back(keyEntry);

    RegKey key;
    if (key.open(hive, keyPath) != ERROR_SUCCESS)
        return false;
    DWORD longestSubkey = 0, longestValueName = 0, longestData = 0;
    if (RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, nullptr, &longestSubkey, nullptr, nullptr,
                         &longestValueName, &longestData, nullptr, nullptr) != ERROR_SUCCESS)
        return false;
    // One name buffer serves both: value names at its start, and subkey paths
    // built as keyPath + "\" + name in place.
    DWORD pathLength = static_cast<DWORD>(strlen(keyPath));
    // The longest lengths from the query leave out the terminator, so each part gets a margin. For
    // path "A\B" (3 characters) and a longest subkey of 5, the size is 5 + 2 + 3 + 2 = 12, and a
    // subkey name gets 12 - 3 - 1 = 8 bytes after "A\B\".
    DWORD nameSize =
        (longestSubkey > longestValueName ? longestSubkey : longestValueName) + 2 + pathLength + 2;
    DWORD dataSize = longestData + 2;
    char localName[LocalBufferSize], localData[LocalBufferSize];
    Buffer name(localName, nameSize), data(localData, dataSize);

    // Either walk must end at its end: one that stops early, at a value or
    // subkey that grew since the query, leaves the backup incomplete.
    LONG result;
    for (DWORD index = 0;; ++index) {
        // Both lengths are reset on every round because the call overwrites them. A value that
        // outgrew the buffers returns ERROR_MORE_DATA, which ends the walk and makes `whole`
        // false.
        DWORD nameLength = nameSize, dataLength = dataSize, type = 0;
        result = RegEnumValueA(key, index, name.get(), &nameLength, nullptr, &type,
                               reinterpret_cast<BYTE *>(data.get()), &dataLength);
        if (result != ERROR_SUCCESS)
            break;
        RegistryBackupEntry value;
        value.isKey = 0;
        value.hive = keyEntry.hive;
        value.keyPath = keyPath;
        value.valueName.assign(name.get(), nameLength);
        value.valueType = type;
        value.data.assign(data.get(), dataLength);
        entries.push_back(std::move(value));
    }

    bool whole = result == ERROR_NO_MORE_ITEMS;
    // The prefix can only be written here, after the value walk is done with the start of the
    // shared buffer.
    memcpy(name.get(), keyPath, pathLength);
    name.get()[pathLength] = '\\';
    char *subkey = name.get() + pathLength + 1;
    for (DWORD index = 0;; ++index) {
        DWORD length = nameSize - pathLength - 1;
        result = RegEnumKeyExA(key, index, subkey, &length, nullptr, nullptr, nullptr, nullptr);
        if (result != ERROR_SUCCESS) {
            whole = whole && result == ERROR_NO_MORE_ITEMS;
            break;
        }
        // A subtree that fails stops this walk too; whatever it had already appended stays in
        // `entries`.
        if (!backupKeyTree(hive, name.get(), entries)) {
            whole = false;
            break;
        }
    }
    return whole;
}

bool backupValue(RegistryBackupEntry &entry, HKEY hive, const char *keyPath,
                 const char *valueName) {
    // These fields are set before the open, so even a failed call names the value it was meant to
    // hold, with empty data.
    entry.isKey = 0;
    entry.hive = HiveNumber(hive);
    entry.keyPath = keyPath;
    entry.valueName = valueName;
    entry.data.clear();
    RegKey key;
    if (key.open(hive, keyPath) != ERROR_SUCCESS)
        return false;
    DWORD longestData = 0;
    bool ok = false;
    if (RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                         nullptr, &longestData, nullptr, nullptr) == ERROR_SUCCESS) {
        char local[LocalBufferSize];
        // The buffer is sized to the largest value in the key when the query ran. A value that
        // grew after that fails with more-data and returns false; a size of 0 still gets a
        // one-byte buffer.
        Buffer data(local, longestData ? longestData : 1);
        DWORD type = 0, length = longestData;
        if (RegQueryValueExA(key, valueName, nullptr, &type, reinterpret_cast<BYTE *>(data.get()),
                             &length) == ERROR_SUCCESS) {
            entry.valueType = type;
            entry.data.assign(data.get(), length);
            ok = true;
        }
    }
    return ok;
}

// Every entry creates or opens its key, so a key record alone brings the key back empty. A failure
// is counted and the loop goes on; 0 means everything was written.
int restoreBackupEntries(const std::vector<RegistryBackupEntry> &entries) {
    int failures = 0;
    for (const RegistryBackupEntry &entry : entries) {
        RegKey key;
        if (key.create(HiveKey(entry.hive), entry.keyPath.c_str()) != ERROR_SUCCESS) {
            ++failures;
            continue;
        }
        if (!entry.isKey && RegSetValueExA(key, entry.valueName.c_str(), 0, entry.valueType,
                                           reinterpret_cast<const BYTE *>(entry.data.data()),
                                           static_cast<DWORD>(entry.data.size())) != ERROR_SUCCESS)
            ++failures;
        RegFlushKey(key);
    }
    return failures;
}

int restoreSavedFiles(const std::vector<SavedFile> &files) {
    int failures = 0;
    for (const SavedFile &file : files) {
        // Empty content means the file could not be read (saveStartup treats it that way), so
        // nothing is written for it. CREATE_ALWAYS replaces the current file, and a short write
        // counts as a failure.
        if (file.content.empty())
            continue;
        FileHandle handle;
        if (!handle.open(file.path.c_str(), GENERIC_WRITE, 0, CREATE_ALWAYS)) {
            ++failures;
            continue;
        }
        DWORD written = 0;
        if (!WriteFile(handle.get(), file.content.data(), static_cast<DWORD>(file.content.size()),
                       &written, nullptr) ||
            written != file.content.size())
            ++failures;
    }
    return failures;
}

std::string winIniPath() {
    std::string path = ShellFolderPath(CSIDL_WINDOWS);
    // If both the shell folder and the Windows directory come back empty, the result is the bare
    // name "win.ini".
    if (path.empty()) {
        char folder[MAX_PATH] = "";
        GetWindowsDirectoryA(folder, sizeof folder);
        path = folder;
    }
    if (!path.empty() && path.back() != '\\')
        path += '\\';
    return path + "win.ini";
}

// Each saved item that is missing goes at the end of the line, and items already there keep their
// order. For example, line "a;b" with saved {"b","c"} becomes "a;b;c" with added = 1. A duplicate
// in `saved` is added only once, because the first copy is pushed into `items`.
int restoreWinIniEntries(const std::vector<std::string> &saved, const char *key) {
    std::vector<std::string> items = WinIniLineItems(ReadWinIniLine(key));
    int added = 0;
    for (const std::string &text : saved) {
        bool present = false;
        for (const std::string &item : items)
            present = present || item == text;
        if (!present) {
            items.push_back(text);
            ++added;
        }
    }
    // Nothing to put back: the line stays as it is, or absent.
    if (added == 0)
        return 0;
    std::string joined;
    for (size_t i = 0; i < items.size(); ++i)
        joined += (i ? ";" : "") + items[i];
    // The return is 0 on success and the number of items not put back when the write fails.
    return WriteWinIniLine(key, joined) ? 0 : added;
}
