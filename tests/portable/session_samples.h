// Sample sessions and a byte builder for writing expected file images by
// hand, field by field, as the format describes them.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

#include "changes/session_codec.h"

// Little-endian bytes, appended one primitive at a time.
struct Bytes {
    // Holds the image built so far. Each appender adds to its end and returns the builder, so
    // calls chain in file order.
    std::string s;
    Bytes &u8(uint8_t v) {
        s += char(v);
        return *this;
    }
    // Writes the low byte first: u16(0x1234) appends 0x34 then 0x12. u32 is built from two such
    // halves, so u32(0x01020304) gives 04 03 02 01.
    Bytes &u16(uint16_t v) { return u8(uint8_t(v)).u8(uint8_t(v >> 8)); }
    Bytes &u32(uint32_t v) { return u16(uint16_t(v)).u16(uint16_t(v >> 16)); }
    Bytes &raw(const std::string &bytes) {
        s += bytes;
        return *this;
    }
    // Writes a length-prefixed string: a 32-bit little-endian byte count, then the bytes with no
    // terminator. For example, "ab" becomes 02 00 00 00 'a' 'b'.
    Bytes &text(const std::string &t) { return u32(uint32_t(t.size())).raw(t); }
    // A fixed field: the text, then zeros up to `size`.
    Bytes &field(const std::string &t, size_t size) {
        // Pads with NULs to exactly `size` bytes. The text must be no longer than `size`, because
        // the pad length is an unsigned difference.
        return raw(t + std::string(size - t.size(), '\0'));
    }
};

// Every sample uses this one fixed time, so images built from the samples are the same on every
// run.
inline SessionTime sampleTime() { return {2026, 12, 6, 12, 17, 54, 3, 250}; }

inline RegistryCommand sampleCommand(uint32_t command, const char *valueName, const char *data) {
    // Starts from emptyCommand(), so any field not set here keeps its empty value. Only the
    // command, value name and data differ between calls; the other fields set here are the same in
    // every sample.
    RegistryCommand c = emptyCommand();
    c.selected = 1;
    c.command = command;
    c.hive = HiveLocalMachine;
    setField(c.keyPath, "SYSTEM\\CurrentControlSet\\Services\\Tcpip\\Parameters");
    setField(c.valueName, valueName);
    setField(c.data, data);
    setField(c.currentText, "(none)");
    c.valueType = 4;
    setField(c.label, "Receive window");
    return c;
}

inline JunkFile sampleJunkFile(const char *path, uint64_t size) {
    // Every sample file is both selected and marked deleted; only the path and size differ.
    JunkFile f = emptyJunkFile();
    f.selected = 1;
    setField(f.path, path);
    f.size = size;
    f.deleted = 1;
    return f;
}

// A rollback session with one item in every list.
inline RollbackSession sampleRollback() {
    RollbackSession s;
    s.time = sampleTime();
    s.rebootNeeded = 1;
    // The three restore lists each get one command. They mix set and delete commands, and an empty
    // value name or empty data, so empty fields in a command are encoded too.
    s.internetRestore.push_back(sampleCommand(CommandSetValue, "TcpWindowSize", "8760"));
    s.clsidRestore.push_back(sampleCommand(CommandSetValue, "", "c:\\gone\\x.dll"));
    s.performanceRestore.push_back(sampleCommand(CommandDeleteValue, "MinAnimate", ""));
    // The key entry removes a whole key: it has isKey set, no value name and no data.
    RegistryBackupEntry key;
    key.isKey = 1;
    key.hive = HiveLocalMachine;
    key.keyPath = "SOFTWARE\\Uninstall\\Gone";
    RegistryBackupEntry value;
    value.hive = HiveCurrentUser;
    value.keyPath = "Software\\Run";
    value.valueName = "agent";
    value.valueType = 3;
    // Built with an explicit length, so the NUL byte and the 0xff byte stay in the data.
    value.data = std::string("\x01\x00\xff", 3);
    s.brokenInstallBackup = {key, value};
    // The same value entry sits in two lists, so the two lists share no state.
    s.startupBackup = {value};
    s.winIniRun = {"c:\\agent.exe"};
    // The second item is an empty string inside a list.
    s.winIniLoad = {"a.exe", ""};
    // The length is given explicitly so the three NULs after 'L' are kept.
    s.startupFiles = {{"C:\\Startup\\agent.lnk", std::string("L\0\0\0", 4)}};
    return s;
}

// Findings with something in every stored list; some startup entries are
// not selected and one installation is not marked, so they are left out.
inline FindingsRecord sampleFindings() {
    FindingsRecord f;
    f.JunkFileFindings.cache = {sampleJunkFile("C:\\cache\\a.gif", 512)};
    f.JunkFileFindings.recbin = {sampleJunkFile("C:\\", 1u << 20)};
    // 0x100000000 needs 33 bits, so a size kept in 32 bits would come back as 0.
    f.JunkFileFindings.temp = {sampleJunkFile("C:\\temp\\b.tmp", 3),
                               sampleJunkFile("C:\\temp\\c.tmp", 0x100000000ull)};
    f.ApplyInternetSettings = false;
    f.InternetCommands = {sampleCommand(CommandSetValue, "DefaultTTL", "64")};
    f.InvalidClsids = {sampleCommand(CommandDeleteKeyTree, "", "")};
    f.PerformanceCommands = {sampleCommand(CommandSetValue, "MinAnimate", "0")};
    // The false entries are the unselected startup entries that the header says are left out.
    f.StartupFindings.CURun = {{true, "agent", "c:\\agent.exe"}, {false, "kept", "c:\\kept.exe"}};
    f.StartupFindings.LMRunServices = {{true, "svc", "c:\\svc.exe /s"}};
    f.StartupFindings.WinIniLoadEntries = {{true, "load.exe"}, {false, "keep.exe"}};
    f.StartupFindings.CommonSMEntries = {{true, "C:\\All\\Startup\\x.lnk", "c:\\x.exe"}};
    InstalledProgram gone;
    gone.valid = false;
    gone.selected = true;
    gone.displayName = "Gone Program";
    // The copy differs only in selection and name, so "Kept Program" is the installation that is
    // not marked.
    InstalledProgram kept = gone;
    kept.selected = false;
    kept.displayName = "Kept Program";
    f.BrokenPrograms.programs = {gone, kept};
    f.BrokenPrograms.RemoveBrokenPrograms = true;
    f.downloadKbps = 2048;
    f.uploadKbps = 0;
    f.pingMs = 37;
    return f;
}
