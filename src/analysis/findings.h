// The records the analysis fills and the apply pass, the review pages, the
// session files and the report read. Each scanner owns the meaning of its own
// records; the two fixed-size ones (`RegistryCommand`, `JunkFile`) are stored
// in the session files exactly as they lie in memory, so their layout is
// pinned down here byte for byte.
//
// No Windows header: the session-file codec that reads and writes these
// records is also built natively with sanitizers and fuzzed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

// The predefined root keys as the numbers their handles carry; a hive is
// stored in records and files as this number.
const uint32_t HiveClassesRoot = 0x80000000u;
const uint32_t HiveCurrentUser = 0x80000001u;
const uint32_t HiveLocalMachine = 0x80000002u;
const uint32_t HiveUsers = 0x80000003u;
const uint32_t HiveCurrentConfig = 0x80000005u;

// Values of `RegistryCommand::command`.
const uint32_t CommandSetValue = 1;
const uint32_t CommandDeleteValue = 2;
const uint32_t CommandDeleteKeyTree = 3;

// One registry change, or the undo of one. 1,576 bytes, stored as is.
struct RegistryCommand {
    uint8_t selected; // to be executed; after execution: 1 success, 0 failure
    // Not interpreted by readers of the files. The program keeps the length of
    // raw value bytes in `data` here (see setRawData); zero otherwise.
    uint8_t padding[3];
    uint32_t command;      // CommandSetValue, CommandDeleteValue, CommandDeleteKeyTree
    uint32_t hive;         // HiveLocalMachine, ...
    char keyPath[520];     // NUL-terminated
    char valueName[260];   // NUL-terminated
    char data[260];        // the value as text (a decimal number for numeric types)
    char currentText[260]; // display text of the value found by the analysis
    uint32_t valueType;    // REG_SZ 1, REG_EXPAND_SZ 2, REG_DWORD 4, ...
    char label[260];       // display name of the setting
};
static_assert(sizeof(RegistryCommand) == 1576, "RegistryCommand image is 1,576 bytes");
static_assert(offsetof(RegistryCommand, selected) == 0, "");
static_assert(offsetof(RegistryCommand, padding) == 1, "");
static_assert(offsetof(RegistryCommand, command) == 4, "");
static_assert(offsetof(RegistryCommand, hive) == 8, "");
static_assert(offsetof(RegistryCommand, keyPath) == 12, "");
static_assert(offsetof(RegistryCommand, valueName) == 532, "");
static_assert(offsetof(RegistryCommand, data) == 792, "");
static_assert(offsetof(RegistryCommand, currentText) == 1052, "");
static_assert(offsetof(RegistryCommand, valueType) == 1312, "");
static_assert(offsetof(RegistryCommand, label) == 1316, "");

// An all-zero command, the state every record starts from.
RegistryCommand emptyCommand();

// Raw value bytes in `data`. A snapshot of a value that is not plain text
// (a DWORD, binary data, a multi-string) cannot be put back from a decimal
// text, so the bytes are kept as they were read, with their count in the
// padding: padding[0] holds RawDataMark, padding[1..2] the count (little-
// endian). Readers that ignore the padding still see every field as before.
const uint8_t RawDataMark = 0xA5;
// Stores up to 260 bytes; false (and nothing stored) when there are more.
bool setRawData(RegistryCommand &command, const void *bytes, size_t count);
// The count of raw bytes in `data`, or -1 when `data` holds text.
int rawDataLength(const RegistryCommand &command);

// A set-value command that only creates its key (padding[0] holds
// KeyOnlyMark): a snapshot of a key without values, so that undoing a
// deleted tree brings back its empty subkeys too.
const uint8_t KeyOnlyMark = 0xA6;
void setKeyOnly(RegistryCommand &command);
bool isKeyOnly(const RegistryCommand &command);

// Copies text into a fixed field, cutting it to fit and always terminating.
template <size_t N> void setField(char (&field)[N], const char *text) {
    size_t i = 0;
    for (; text && text[i] && i + 1 < N; ++i)
        field[i] = text[i];
    field[i] = '\0';
}

// The text of a fixed field, up to its terminator or its end.
template <size_t N> std::string fieldText(const char (&field)[N]) {
    size_t length = 0;
    while (length < N && field[length])
        ++length;
    return std::string(field, length);
}

// One junk file, or one recycle bin. 280 bytes, stored as is.
struct JunkFile {
    uint8_t selected;
    char path[260]; // NUL-terminated
    uint8_t padding1[3];
    uint64_t size;   // bytes
    uint8_t deleted; // set by deleteJunkFiles
    uint8_t padding2[7];
};
static_assert(sizeof(JunkFile) == 280, "JunkFile image is 280 bytes");
static_assert(offsetof(JunkFile, selected) == 0, "");
static_assert(offsetof(JunkFile, path) == 1, "");
static_assert(offsetof(JunkFile, padding1) == 261, "");
static_assert(offsetof(JunkFile, size) == 264, "");
static_assert(offsetof(JunkFile, deleted) == 272, "");
static_assert(offsetof(JunkFile, padding2) == 273, "");

JunkFile emptyJunkFile();

// A saved registry key (isKey 1) or value (isKey 0) with its raw bytes.
struct RegistryBackupEntry {
    uint8_t isKey = 0;
    uint32_t hive = 0;
    std::string keyPath;
    std::string valueName; // values only
    uint32_t valueType = 0;
    std::string data; // raw bytes, values only
};

// A file removed by the apply pass, with its whole content.
struct SavedFile {
    std::string path;
    std::string content;
};

// A startup entry in the registry or a Startup folder.
struct StartupEntry {
    bool selected = true;
    std::string name;    // value name, or the shortcut's full path
    std::string command; // value data, or the shortcut's target
};

// One item of the "run" or "load" line of win.ini.
struct WinIniEntry {
    bool selected = true;
    std::string name;
};

struct JunkFileLists {
    std::vector<JunkFile> cache;  // Internet cache files
    std::vector<JunkFile> recbin; // one per fixed drive with a non-empty recycle bin
    std::vector<JunkFile> temp;   // temporary files
};

// The eleven places Windows starts programs from, in this fixed order.
struct StartupLists {
    std::vector<StartupEntry> CURun, LMRun, CURunOnce, LMRunOnce, CURunOnceEx, LMRunOnceEx,
        LMRunServices;
    std::vector<WinIniEntry> WinIniRunEntries, WinIniLoadEntries;
    std::vector<StartupEntry> LocalSMEntries, CommonSMEntries;
};

// One candidate uninstall entry.
struct InstalledProgram {
    bool valid = true;
    std::string keyName;
    std::string uninstallString;
    std::string installLocation;
    std::string displayName;
    bool selected = false; // the registration is to be removed
    bool isWindowsInstaller = false;
    std::string productCode;
    std::string userDataKeyPath;
};

struct ComponentEntry {
    std::string componentKeyPath;
    std::string filePath;
    bool fileExists = false;
};

struct BrokenProgramList {
    std::vector<InstalledProgram> programs;
    // product code -> its components
    std::map<std::string, std::vector<ComponentEntry>> InstallerComponents;
    bool RemoveBrokenPrograms = false;
};

// Everything one analysis found. One process-wide instance (`Findings`);
// a history session holds a copy.
struct FindingsRecord {
    // The page that receives a worker's progress (an HWND; kept as a plain
    // pointer so that this header needs no Windows header).
    void *reportWindow = nullptr;
    JunkFileLists JunkFileFindings;
    bool ApplyInternetSettings = true;
    int32_t ConnectionType = -1; // -1 not chosen, 0 none, 1 dial-up, 2 cable/DSL, 3 point-to-point
    std::vector<RegistryCommand> InternetCommands;
    // The key names of every class and type library the COM scans saw, valid
    // or not. Only the ProgID and Interface look-ups read them, so the names
    // alone are kept rather than whole records.
    std::vector<std::string> AllClsids, AllTypeLibs;
    std::vector<RegistryCommand> InvalidClsids, InvalidProgIds, InvalidTypeLibs, InvalidInterfaces;
    std::vector<RegistryCommand> PerformanceCommands, PerformanceDisplay;
    StartupLists StartupFindings;
    BrokenProgramList BrokenPrograms;
    int32_t pingMs = 0;
    int32_t uploadKbps = 0;
    int32_t downloadKbps = 0;

    // What every analysis starts from: the lists emptied, the Internet switch
    // on. The connection type and figures, the installer component map and
    // the removal switch are kept.
    void reset();
};

// The analysis results of this run. A worker is the only writer while it
// runs; pages read and edit them only when no worker runs.
extern FindingsRecord Findings;
