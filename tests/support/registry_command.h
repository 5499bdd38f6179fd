// A selected registry command for tests: what `number` does to `valueName`
// under `keyPath` in the stored hive `hive`, with data as the session files
// hold it.
#pragma once

#include <cstdint>

#include "analysis/findings.h"

inline RegistryCommand MakeCommand(uint32_t number, uint32_t hive, const char *keyPath,
                                   const char *valueName, uint32_t type, const char *data) {
    RegistryCommand c = emptyCommand();
    c.selected = 1;
    c.command = number;
    c.hive = hive;
    setField(c.keyPath, keyPath);
    setField(c.valueName, valueName);
    setField(c.data, data);
    c.valueType = type;
    return c;
}
