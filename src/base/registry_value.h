// Settings and other registry values as small objects: the constructor reads
// (falling back to a default), the destructor writes the value back unless
// `noWriteBack` is set. Every access opens, acts and closes the key again.
#pragma once

#include <cstdint>
#include <string>
#include <windows.h>

// A hive as the records and session files store it (the number its
// predefined handle carries, HiveLocalMachine and the like) and back. The
// number is widened as the system headers widen their own root keys.
inline HKEY HiveKey(uint32_t hive) {
    return reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(static_cast<LONG>(hive)));
}
inline uint32_t HiveNumber(HKEY hive) {
    return static_cast<uint32_t>(reinterpret_cast<ULONG_PTR>(hive));
}
// A stored hive as the log lines print it with "%p": its own number
// ("80000002" for HKEY_LOCAL_MACHINE), never widened with a sign.
inline void *HiveForLog(uint32_t hive) {
    return reinterpret_cast<void *>(static_cast<ULONG_PTR>(hive));
}

enum RegValueStatus {
    RegOk = 0,
    RegKeyNotOpened = 1,   // the key could not be opened or created
    RegKeyNotClosed = 2,   // flushing or closing the key failed
    RegValueNotRead = 3,   // the value could not be read
    RegValueNotWritten = 4 // the value could not be written
};

class RegValue {
  public:
    RegValue(HKEY hive, const char *keyPath, const char *valueName)
        : hive(hive), keyPath(keyPath), valueName(valueName) {}
    RegValue(const RegValue &) = delete;
    RegValue &operator=(const RegValue &) = delete;

    HKEY hive;
    std::string keyPath;
    std::string valueName;
    int status = RegOk;
    // Set by callers that only read and must not create anything.
    bool noWriteBack = false;

  protected:
    // Creates or opens the key, stores the data, flushes and closes.
    void store(DWORD type, const BYTE *data, DWORD size);
};

class RegDwordValue : public RegValue {
  public:
    RegDwordValue(HKEY hive, const char *keyPath, const char *valueName, DWORD defaultValue);
    ~RegDwordValue();
    DWORD value;
};

class RegStringValue : public RegValue {
  public:
    RegStringValue(HKEY hive, const char *keyPath, const char *valueName, const char *defaultText);
    ~RegStringValue();
    std::string value;
    DWORD type = REG_SZ; // the type last read; the text is written back with it
};

// "HKCR", "HKCU", "HKLM", "HKU" or "HKCC" into `buffer` (5 bytes at least);
// false, with the buffer untouched, for any other hive.
bool HiveAbbreviation(HKEY hive, char *buffer);
