// Keeps the test prefix's win.ini startup lines as they were, wherever
// Windows keeps them: the file in the Windows folder, and on the NT family
// the values "run" and "load" under HKEY_CURRENT_USER
// "Software\Microsoft\Windows NT\CurrentVersion\Windows", where Windows
// reads those two lines instead of the file. Everything is read when the
// guard is made and written back when it goes.
#pragma once

#include <string>
#include <windows.h>

#include "base/ini_file.h"
#include "changes/change_operations.h"
#include "support/scratch_folder.h"

// Where the NT family keeps the [windows] section of win.ini.
const char NtWindowsKey[] = "Software\\Microsoft\\Windows NT\\CurrentVersion\\Windows";

class WinIniGuard {
  public:
    WinIniGuard() : path_(winIniPath()), original_(ReadFileBytes(path_)) {
        for (int i = 0; i < 2; ++i)
            saved_[i].present = readValue(Keys[i], saved_[i].type, saved_[i].data);
    }
    ~WinIniGuard() {
        writeFile(original_);
        for (int i = 0; i < 2; ++i)
            if (saved_[i].present)
                setValue(Keys[i], saved_[i].type, saved_[i].data);
            else
                deleteValue(Keys[i]);
    }
    WinIniGuard(const WinIniGuard &) = delete;
    WinIniGuard &operator=(const WinIniGuard &) = delete;

    // True on the NT family, where the lines live in the registry.
    static bool linesInRegistry() {
        OSVERSIONINFOA version = {};
        version.dwOSVersionInfoSize = sizeof version;
        return GetVersionExA(&version) && version.dwPlatformId == VER_PLATFORM_WIN32_NT;
    }

    const std::string &path() const { return path_; }
    // Puts the "run" and "load" lines of `content`'s [windows] section where
    // Windows reads them: on 9x the whole content becomes the file; on NT
    // each line becomes its registry value (a missing line, no value) and
    // the file stays as it is.
    void write(const std::string &content) const {
        if (!linesInRegistry()) {
            writeFile(content);
            return;
        }
        for (const char *key : Keys) {
            std::string previous, copy = content;
            // iniWriteToText finds the key with the reader's rules: it is
            // there when removing it changes the text.
            if (iniWriteToText(copy, "windows", key, nullptr, &previous))
                setValue(key, REG_SZ, previous + std::string(1, '\0'));
            else
                deleteValue(key);
        }
    }
    // Replaces the whole file.
    void writeFile(const std::string &content) const {
        HANDLE file =
            CreateFileA(path_.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        DWORD written;
        WriteFile(file, content.data(), DWORD(content.size()), &written, nullptr);
        CloseHandle(file);
    }
    std::string read() const { return ReadFileBytes(path_); }
    // The line of `key` ("run" or "load") where Windows reads it.
    std::string line(const char *key) const {
        if (!linesInRegistry())
            return IniReadValue(path_.c_str(), "windows", key);
        DWORD type;
        std::string data;
        if (!readValue(key, type, data))
            return "";
        return std::string(data.c_str());
    }

    // A registry value of the NT family's [windows] section, raw.
    static bool readValue(const char *name, DWORD &type, std::string &data) {
        HKEY key;
        if (RegOpenKeyExA(HKEY_CURRENT_USER, NtWindowsKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
            return false;
        char buffer[4096];
        DWORD size = sizeof buffer;
        bool found = RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE *>(buffer),
                                      &size) == ERROR_SUCCESS;
        RegCloseKey(key);
        if (found)
            data.assign(buffer, size);
        return found;
    }
    static void setValue(const char *name, DWORD type, const std::string &data) {
        HKEY key;
        if (RegCreateKeyExA(HKEY_CURRENT_USER, NtWindowsKey, 0, nullptr, 0, KEY_ALL_ACCESS,
                            nullptr, &key, nullptr) != ERROR_SUCCESS)
            return;
        RegSetValueExA(key, name, 0, type, reinterpret_cast<const BYTE *>(data.data()),
                       DWORD(data.size()));
        RegCloseKey(key);
    }
    static void deleteValue(const char *name) {
        HKEY key;
        if (RegOpenKeyExA(HKEY_CURRENT_USER, NtWindowsKey, 0, KEY_SET_VALUE, &key) !=
            ERROR_SUCCESS)
            return;
        RegDeleteValueA(key, name);
        RegCloseKey(key);
    }

  private:
    static constexpr const char *Keys[2] = {"run", "load"};
    struct Saved {
        bool present = false;
        DWORD type = REG_SZ;
        std::string data;
    };
    std::string path_;
    std::string original_;
    Saved saved_[2];
};
