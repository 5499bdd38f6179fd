// The byte formats of the two session files, "datarbk.dat" (what is needed
// to undo each apply pass) and "datares.dat" (a snapshot of each pass's
// findings). docs/session-files.md describes them. Encoding and decoding
// work on bytes only, without any Windows header, so that they are also
// built natively with sanitizers and fuzzed; session_files.cpp does the file
// handling around them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "analysis/findings.h"

// Both files start with these 15 bytes, no terminator.
extern const char SessionFileHeader[];
const size_t SessionFileHeaderSize = 15;

// The local time a session was written, laid out like Windows' SYSTEMTIME.
struct SessionTime {
    uint16_t year, month, dayOfWeek, day, hour, minute, second, milliseconds;
};
static_assert(sizeof(SessionTime) == 16, "SessionTime is stored as 16 bytes");

// One record of the rollback file.
struct RollbackSession {
    SessionTime time = {};
    uint8_t rebootNeeded = 0;
    std::vector<RegistryCommand> internetRestore;
    std::vector<RegistryCommand> clsidRestore;
    std::vector<RegistryCommand> progIdRestore;
    std::vector<RegistryCommand> typeLibRestore;
    std::vector<RegistryCommand> interfaceRestore;
    std::vector<RegistryCommand> performanceRestore;
    std::vector<RegistryBackupEntry> brokenInstallBackup;
    std::vector<RegistryBackupEntry> startupBackup;
    std::vector<std::string> winIniRun;
    std::vector<std::string> winIniLoad;
    std::vector<SavedFile> startupFiles;
    // Where the record starts in the file (not stored in the record itself).
    uint32_t fileOffset = 0;
};

// One record of the history file: the findings as they were applied.
struct HistorySession {
    SessionTime time = {};
    FindingsRecord findings;
    uint32_t fileOffset = 0;
};

// Receives encoded bytes. `afterCommandImage` is called right after each
// `RegistryCommand` image, so that a file writer can push it to disk.
class SessionSink {
  public:
    virtual ~SessionSink() = default;
    virtual void write(const void *bytes, size_t count) = 0;
    virtual void afterCommandImage() {}
};

// Collects everything in memory.
class ByteSink : public SessionSink {
  public:
    void write(const void *bytes, size_t count) override {
        this->bytes.append(static_cast<const char *>(bytes), count);
    }
    std::string bytes;
};

// The record of a rollback session, its time included.
void encodeRollbackSession(const RollbackSession &session, SessionSink &sink);

// The restore command lists of a rollback record, in the order they are
// stored.
using RestoreList = std::vector<RegistryCommand> RollbackSession::*;
extern const RestoreList RestoreListsInRecordOrder[6];
// Where the image of command `index` of `list` starts, counted from the
// start of the session's record; its first byte is the `selected` flag.
size_t restoreCommandOffset(const RollbackSession &session, RestoreList list, size_t index);
// The record of a history session: `time`, then the findings. Only selected
// startup entries are written; the broken installations only when their
// removal switch is on, and then only those marked for removal.
void encodeHistorySession(const SessionTime &time, const FindingsRecord &findings,
                          SessionSink &sink);

// Decodes a whole file's bytes, appending each complete record to the list
// with its offset. False when the header is wrong or a record is cut short
// or damaged; the records before it stay in the list. Counts and lengths are
// checked against the bytes that remain, so no input makes it allocate more
// than the input's own size allows. `readable` (optional) gets the length of
// the header and the complete records in front of the failure, the place a
// torn file can be cut back to; 0 when the header is not ours.
bool decodeRollbackFile(const void *bytes, size_t size, std::vector<RollbackSession> &sessions,
                        size_t *readable = nullptr);
bool decodeHistoryFile(const void *bytes, size_t size, std::vector<HistorySession> &sessions,
                       size_t *readable = nullptr);

// Hands out a file's bytes in order, a piece at a time.
class SessionSource {
  public:
    virtual ~SessionSource() = default;
    // Fills `buffer` with up to `count` of the next bytes; returns how many,
    // 0 when none can be read (the file then counts as cut off there).
    virtual size_t read(void *buffer, size_t count) = 0;
};

// The read buffer of a decode from a source: a file is never held whole in
// memory, only its decoded records and this much of its bytes.
const size_t SessionReadBufferSize = 1 << 20;

// The same decoding for a file of `size` bytes read from `source`: the same
// records, answer and `readable` as decoding its bytes at once (up to where
// the source stopped giving bytes).
bool decodeRollbackFile(SessionSource &source, size_t size,
                        std::vector<RollbackSession> &sessions, size_t *readable = nullptr);
bool decodeHistoryFile(SessionSource &source, size_t size, std::vector<HistorySession> &sessions,
                       size_t *readable = nullptr);
