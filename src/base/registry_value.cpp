/*
 * Registry values that are read on construction and written on destruction. Each constructor opens
 * the key read-only through RegKey; on failure it sets `status` and leaves the default in `value`.
 * Unless `noWriteBack` is set, each destructor passes the value to `store`, which creates the key
 * when needed.
 */
#include "base/registry_value.h"

#include <cstring>
#include <vector>

#include "base/handles.h"

void RegValue::store(DWORD type, const BYTE *data, DWORD size) {
    HKEY key;
    if (RegCreateKeyExA(hive, keyPath.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                        KEY_READ | KEY_WRITE, nullptr, &key, nullptr) != ERROR_SUCCESS) {
        status = RegKeyNotOpened;
        return;
    }
    // The first failure decides the status: a flush or close error is reported only when the write
    // succeeded. The key is flushed and closed in either case.
    status = RegOk;
    if (RegSetValueExA(key, valueName.c_str(), 0, type, data, size) != ERROR_SUCCESS)
        status = RegValueNotWritten;
    LONG flushed = RegFlushKey(key);
    LONG closed = RegCloseKey(key);
    if (status == RegOk && (flushed != ERROR_SUCCESS || closed != ERROR_SUCCESS))
        status = RegKeyNotClosed;
}

RegDwordValue::RegDwordValue(HKEY hive, const char *keyPath, const char *valueName,
                             DWORD defaultValue)
    : RegValue(hive, keyPath, valueName), value(defaultValue) {
    RegKey key;
    if (key.open(hive, keyPath) != ERROR_SUCCESS) {
        status = RegKeyNotOpened;
        return;
    }
    // Whatever the stored type: data of at most four bytes is taken as is.
    BYTE data[4] = {0, 0, 0, 0};
    DWORD size = sizeof data;
    // Data longer than four bytes does not fit, so the default stays and the status is
    // RegValueNotRead. Shorter data fills the low bytes: two stored bytes 34 12 give 0x1234.
    if (RegQueryValueExA(key, valueName, nullptr, nullptr, data, &size) == ERROR_SUCCESS)
        std::memcpy(&value, data, sizeof value);
    else
        status = RegValueNotRead;
}

RegDwordValue::~RegDwordValue() {
    if (!noWriteBack)
        store(REG_DWORD, reinterpret_cast<const BYTE *>(&value), sizeof value);
}

RegStringValue::RegStringValue(HKEY hive, const char *keyPath, const char *valueName,
                               const char *defaultText)
    : RegValue(hive, keyPath, valueName), value(defaultText ? defaultText : "") {
    RegKey key;
    if (key.open(hive, keyPath) != ERROR_SUCCESS) {
        status = RegKeyNotOpened;
        return;
    }
    DWORD readType = REG_SZ;
    DWORD size = 0;
    status = RegValueNotRead;
    // The first query only asks for the size; the second reads into a buffer of that size plus one
    // zero byte.
    if (RegQueryValueExA(key, valueName, nullptr, &readType, nullptr, &size) == ERROR_SUCCESS) {
        // One spare zero byte: stored strings need not be terminated.
        std::vector<char> data(size + 1, 0);
        if (RegQueryValueExA(key, valueName, nullptr, &readType,
                             reinterpret_cast<BYTE *>(data.data()), &size) == ERROR_SUCCESS &&
            size < data.size()) {
            // The text stops at the first zero byte, so of a multi-string only the first string is
            // kept.
            value.assign(data.data(), strnlen(data.data(), size));
            type = readType;
            status = RegOk;
        }
    }
}

RegStringValue::~RegStringValue() {
    if (!noWriteBack)
        store(type, reinterpret_cast<const BYTE *>(value.c_str()),
              static_cast<DWORD>(value.size() + 1));
}

bool HiveAbbreviation(HKEY hive, char *buffer) {
    const char *name = nullptr;
    if (hive == HKEY_CLASSES_ROOT)
        name = "HKCR";
    else if (hive == HKEY_CURRENT_USER)
        name = "HKCU";
    else if (hive == HKEY_LOCAL_MACHINE)
        name = "HKLM";
    else if (hive == HKEY_USERS)
        name = "HKU";
    else if (hive == HKEY_CURRENT_CONFIG)
        name = "HKCC";
    if (!name)
        return false;
    std::strcpy(buffer, name);
    return true;
}
