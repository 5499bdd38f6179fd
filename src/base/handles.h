// Handles that close themselves: a registry key, a find handle, a file
// handle and a handle of the Internet functions, each closed when its owner
// goes out of scope, so that no branch of a function can leak one. And one
// look-up of an optional system function.
#pragma once

#include <windows.h>

// An open registry key. Predefined root keys are never closed.
class RegKey {
  public:
    RegKey() = default;
    ~RegKey() { close(); }
    RegKey(const RegKey &) = delete;
    RegKey &operator=(const RegKey &) = delete;
    RegKey(RegKey &&other) noexcept : key_(other.key_) { other.key_ = nullptr; }
    RegKey &operator=(RegKey &&other) noexcept {
        if (this != &other) {
            close();
            key_ = other.key_;
            other.key_ = nullptr;
        }
        return *this;
    }

    // RegOpenKeyExA / RegCreateKeyExA; the result code of the call.
    LONG open(HKEY parent, const char *path, REGSAM access = KEY_READ) {
        close();
        return RegOpenKeyExA(parent, path, 0, access, &key_);
    }
    LONG create(HKEY parent, const char *path, REGSAM access = KEY_ALL_ACCESS) {
        close();
        return RegCreateKeyExA(parent, path, 0, nullptr, 0, access, nullptr, &key_, nullptr);
    }
    void close() {
        if (key_ && !isPredefined(key_))
            RegCloseKey(key_);
        key_ = nullptr;
    }
    HKEY get() const { return key_; }
    operator HKEY() const { return key_; }
    explicit operator bool() const { return key_ != nullptr; }

  private:
    static bool isPredefined(HKEY key) {
        return (reinterpret_cast<ULONG_PTR>(key) & 0xF0000000u) == 0x80000000u;
    }
    HKEY key_ = nullptr;
};

// A FindFirstFileA search, closed with FindClose.
class FindHandle {
  public:
    FindHandle() = default;
    ~FindHandle() { close(); }
    FindHandle(const FindHandle &) = delete;
    FindHandle &operator=(const FindHandle &) = delete;

    // Starts the search; false when nothing matches or the folder is missing.
    bool first(const char *pattern, WIN32_FIND_DATAA &found) {
        close();
        handle_ = FindFirstFileA(pattern, &found);
        return handle_ != INVALID_HANDLE_VALUE;
    }
    bool next(WIN32_FIND_DATAA &found) {
        return handle_ != INVALID_HANDLE_VALUE && FindNextFileA(handle_, &found);
    }
    void close() {
        if (handle_ != INVALID_HANDLE_VALUE)
            FindClose(handle_);
        handle_ = INVALID_HANDLE_VALUE;
    }

  private:
    HANDLE handle_ = INVALID_HANDLE_VALUE;
};

// A file opened with CreateFileA, closed with CloseHandle.
class FileHandle {
  public:
    FileHandle() = default;
    explicit FileHandle(HANDLE handle) : handle_(handle) {}
    ~FileHandle() { close(); }
    FileHandle(const FileHandle &) = delete;
    FileHandle &operator=(const FileHandle &) = delete;
    FileHandle(FileHandle &&other) noexcept : handle_(other.handle_) {
        other.handle_ = INVALID_HANDLE_VALUE;
    }
    FileHandle &operator=(FileHandle &&other) noexcept {
        if (this != &other) {
            close();
            handle_ = other.handle_;
            other.handle_ = INVALID_HANDLE_VALUE;
        }
        return *this;
    }

    // CreateFileA with no security attributes and no template; false when
    // the file could not be opened.
    bool open(const char *path, DWORD access, DWORD share, DWORD disposition,
              DWORD flags = FILE_ATTRIBUTE_NORMAL) {
        close();
        handle_ = CreateFileA(path, access, share, nullptr, disposition, flags, nullptr);
        return handle_ != INVALID_HANDLE_VALUE;
    }
    void close() {
        if (handle_ != INVALID_HANDLE_VALUE)
            CloseHandle(handle_);
        handle_ = INVALID_HANDLE_VALUE;
    }
    HANDLE get() const { return handle_; }
    explicit operator bool() const { return handle_ != INVALID_HANDLE_VALUE; }

  private:
    HANDLE handle_ = INVALID_HANDLE_VALUE;
};

// A handle of the Internet functions (a session, a connection or a request),
// closed with InternetCloseHandle. Held as `void *`, so that this header
// needs no WinINet header.
class InternetHandle {
  public:
    InternetHandle() = default;
    explicit InternetHandle(void *handle) : handle_(handle) {}
    ~InternetHandle() { close(); }
    InternetHandle(const InternetHandle &) = delete;
    InternetHandle &operator=(const InternetHandle &) = delete;

    // Takes `handle` over, closing the one held before.
    void reset(void *handle) {
        close();
        handle_ = handle;
    }
    void close();
    void *get() const { return handle_; }
    explicit operator bool() const { return handle_ != nullptr; }

  private:
    void *handle_ = nullptr;
};

// The address of a function that some target Windows lack (looked up with
// GetProcAddress), or null. A library that is not loaded yet is loaded once
// and stays for the life of the process, like the system DLLs the program
// imports.
FARPROC FindSystemFunction(const char *library, const char *name);

// The same, typed. Callers keep it in a function-local static, so that each
// function is looked up once:
//   static auto fn = SystemFunction<BOOL(WINAPI *)(LPMEMORYSTATUSEX)>("kernel32.dll", "...");
template <typename Function> Function SystemFunction(const char *library, const char *name) {
    return reinterpret_cast<Function>(reinterpret_cast<void *>(FindSystemFunction(library, name)));
}
