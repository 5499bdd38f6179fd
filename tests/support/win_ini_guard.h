// Keeps the test prefix's win.ini (in the Windows folder) as it was: its
// content is read when the guard is made and written back when it goes.
#pragma once

#include <string>
#include <windows.h>

#include "changes/change_operations.h"
#include "support/scratch_folder.h"

class WinIniGuard {
  public:
    WinIniGuard() : path_(winIniPath()), original_(ReadFileBytes(path_)) {}
    ~WinIniGuard() { write(original_); }
    WinIniGuard(const WinIniGuard &) = delete;
    WinIniGuard &operator=(const WinIniGuard &) = delete;

    const std::string &path() const { return path_; }
    // Replaces the whole file.
    void write(const std::string &content) const {
        HANDLE file =
            CreateFileA(path_.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        DWORD written;
        WriteFile(file, content.data(), DWORD(content.size()), &written, nullptr);
        CloseHandle(file);
    }
    std::string read() const { return ReadFileBytes(path_); }

  private:
    std::string path_;
    std::string original_;
};
