// Comparing one registry setting with its recommended value, shared by the
// Internet and the performance settings analyses.
#pragma once

#include <cstdint>
#include <string>

#include "analysis/findings.h"

// Fills `change` (set the value to `recommended`), `undo` (put back what is
// there now) and `display` (the value found, for the performance page) for
// the setting `valueName` of `keyPath` below `hive`, of `valueType` REG_SZ (1)
// or REG_DWORD (4). True when a change is proposed; false when the value
// already is the recommended one, or is too long to be put back (more than
// 260 bytes). A missing key or value is proposed, undone by deleting it.
// Reads only: nothing in the registry is created or changed.
bool prepareSettingChange(uint32_t hive, uint32_t valueType, const char *keyPath,
                          const char *valueName, const char *recommended, RegistryCommand &change,
                          RegistryCommand &undo, RegistryCommand &display);

// Where a setting lives, as the review pages show it: "HKLM\key\value".
std::string settingLocation(const RegistryCommand &setting);

// The four cells of a proposed change on a review page: the setting's name,
// the value found, the recommended value and its location.
struct SettingChangeRow {
    std::string label, current, recommended, location;
};
SettingChangeRow settingChangeRow(const RegistryCommand &change);
