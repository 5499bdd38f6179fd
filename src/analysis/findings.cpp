/*
 * Defines the process-wide Findings record, the all-zero starting records, and the padding markers
 * that tag a RegistryCommand's data as raw bytes or as key-only.
 */
#include "analysis/findings.h"

#include <cstring>

FindingsRecord Findings;

RegistryCommand emptyCommand() {
    RegistryCommand command;
    // Zeroes every byte, padding included, since the whole image goes to the session files.
    memset(&command, 0, sizeof command);
    return command;
}

JunkFile emptyJunkFile() {
    JunkFile file;
    memset(&file, 0, sizeof file);
    return file;
}

bool setRawData(RegistryCommand &command, const void *bytes, size_t count) {
    if (count > sizeof command.data)
        return false;
    // Bytes past the count are zeroed so that no earlier text lingers in the stored image.
    memset(command.data, 0, sizeof command.data);
    if (count)
        memcpy(command.data, bytes, count);
    command.padding[0] = RawDataMark;
    // The count is split little-endian: 260 gives padding[1] = 4 and padding[2] = 1.
    command.padding[1] = static_cast<uint8_t>(count & 0xFF);
    command.padding[2] = static_cast<uint8_t>(count >> 8);
    return true;
}

int rawDataLength(const RegistryCommand &command) {
    if (command.padding[0] != RawDataMark)
        return -1;
    int count = command.padding[1] | (command.padding[2] << 8);
    // A count that does not fit the field is not ours: treat the data as text.
    return count <= static_cast<int>(sizeof command.data) ? count : -1;
}

void setKeyOnly(RegistryCommand &command) {
    command.padding[0] = KeyOnlyMark;
    command.padding[1] = command.padding[2] = 0;
}

bool isKeyOnly(const RegistryCommand &command) {
    // A nonzero count under KeyOnlyMark does not pass as key-only.
    return command.padding[0] == KeyOnlyMark && command.padding[1] == 0 && command.padding[2] == 0;
}

void FindingsRecord::reset() {
    JunkFileFindings = JunkFileLists();
    ApplyInternetSettings = true;
    InternetCommands.clear();
    AllClsids.clear();
    AllTypeLibs.clear();
    InvalidClsids.clear();
    InvalidProgIds.clear();
    InvalidTypeLibs.clear();
    InvalidInterfaces.clear();
    PerformanceCommands.clear();
    PerformanceDisplay.clear();
    StartupFindings = StartupLists();
    BrokenPrograms.programs.clear();
}
