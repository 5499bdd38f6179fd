#include "internet/setting_change.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <windows.h>

#include "base/language_file.h"
#include "base/handles.h"
#include "base/registry_value.h"

bool prepareSettingChange(uint32_t hive, uint32_t valueType, const char *keyPath,
                          const char *valueName, const char *recommended, RegistryCommand &change,
                          RegistryCommand &undo, RegistryCommand &display) {
    const char *none = GetText("Global", "none");
    change = emptyCommand();
    change.selected = 1;
    change.command = CommandSetValue;
    change.hive = hive;
    change.valueType = valueType;
    setField(change.keyPath, keyPath);
    setField(change.valueName, valueName);
    setField(change.data, recommended);
    setField(change.currentText, none);
    undo = emptyCommand();
    undo.selected = 1;
    undo.command = CommandDeleteValue;
    undo.hive = hive;
    undo.valueType = valueType;
    setField(undo.keyPath, keyPath);
    setField(undo.valueName, valueName);
    display = emptyCommand();
    display.hive = hive;
    display.valueType = valueType;
    setField(display.keyPath, keyPath);
    setField(display.valueName, valueName);
    setField(display.data, none);

    // Read access is all a comparison needs; asking for more would fail for
    // users without administrator rights and make every setting look absent.
    RegKey key;
    if (key.open(HiveKey(hive), keyPath, KEY_QUERY_VALUE) != ERROR_SUCCESS)
        return true;
    BYTE stored[261] = {};
    DWORD size = 260;
    DWORD storedType = 0;
    LONG read = RegQueryValueExA(key, valueName, nullptr, &storedType, stored, &size);
    if (read == ERROR_MORE_DATA)
        return false; // there, but too long to be put back: left alone
    if (read != ERROR_SUCCESS)
        return true;

    char current[261];
    if (valueType == REG_SZ) {
        setField(current, reinterpret_cast<const char *>(stored));
        if (std::strcmp(current, recommended) == 0) {
            setField(display.data, current);
            return false;
        }
    } else if (valueType == REG_DWORD) {
        int32_t number;
        std::memcpy(&number, stored, sizeof number);
        std::snprintf(current, sizeof current, "%d", static_cast<int>(number));
        if (number == static_cast<int32_t>(std::strtol(recommended, nullptr, 10))) {
            setField(display.data, current);
            return false;
        }
    } else {
        return false;
    }
    setField(display.data, current);
    setField(change.currentText, current);
    undo.command = CommandSetValue;
    // The undo writes a text back with its terminator, a number as four
    // bytes. A value stored otherwise (a number as text, a text without its
    // terminator or with bytes after it) is put back as its very bytes and
    // type, not as a conversion of them.
    bool textRestores = storedType == valueType &&
                        size == (valueType == REG_SZ ? std::strlen(current) + 1 : sizeof(DWORD));
    if (textRestores) {
        setField(undo.data, current);
    } else {
        undo.valueType = storedType;
        setRawData(undo, stored, size);
    }
    return true;
}

std::string settingLocation(const RegistryCommand &setting) {
    char hive[8] = "";
    HiveAbbreviation(HiveKey(setting.hive), hive);
    return std::string(hive) + "\\" + fieldText(setting.keyPath) + "\\" +
           fieldText(setting.valueName);
}

SettingChangeRow settingChangeRow(const RegistryCommand &change) {
    return {fieldText(change.label), fieldText(change.currentText), fieldText(change.data),
            settingLocation(change)};
}
