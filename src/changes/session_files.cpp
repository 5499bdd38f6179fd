#include "changes/session_files.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <windows.h>

#include "base/globals.h"
#include "base/handles.h"
#include "base/log.h"

std::vector<RollbackSession> rollbackSessions;
std::vector<HistorySession> historySessions;
RollbackSession CurrentRollback;

namespace {

// Writes through to the file; each command image is pushed to disk on its
// own, so that a session cut short by a crash loses as little as possible.
// The first write or flush that fails is remembered and ends the writing:
// the record is incomplete from there on.
class FileSink : public SessionSink {
  public:
    explicit FileSink(HANDLE file) : file_(file) {}
    void write(const void *bytes, size_t count) override {
        if (failed_)
            return;
        pending_.append(static_cast<const char *>(bytes), count);
        if (pending_.size() >= 65536)
            push();
    }
    void afterCommandImage() override {
        push();
        flush();
    }
    // Writes what is pending and pushes it to disk; true when every byte of
    // the record was written and flushed.
    bool finish() {
        push();
        flush();
        return !failed_;
    }

  private:
    void push() {
        if (!failed_ && !pending_.empty()) {
            DWORD written = 0;
            failed_ = !WriteFile(file_, pending_.data(), static_cast<DWORD>(pending_.size()),
                                 &written, nullptr) ||
                      written != pending_.size();
        }
        pending_.clear();
    }
    void flush() {
        if (!failed_ && !FlushFileBuffers(file_))
            failed_ = true;
    }

    HANDLE file_;
    std::string pending_;
    bool failed_ = false;
};

// Opens the file for appending a record: a file that does not start with our
// header is emptied and given one. Returns the file (positioned at the end)
// and the offset of the new record; a file that is not open when it cannot
// be opened or its header cannot be written.
FileHandle openForAppend(const char *path, uint32_t *offset) {
    FileHandle file;
    if (!file.open(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, OPEN_ALWAYS))
        return file;
    char header[SessionFileHeaderSize];
    DWORD read = 0;
    if (ReadFile(file.get(), header, sizeof header, &read, nullptr) && read == sizeof header &&
        memcmp(header, SessionFileHeader, sizeof header) == 0) {
        SetFilePointer(file.get(), 0, nullptr, FILE_END);
    } else {
        SetFilePointer(file.get(), 0, nullptr, FILE_BEGIN);
        SetEndOfFile(file.get());
        DWORD written = 0;
        if (!WriteFile(file.get(), SessionFileHeader, SessionFileHeaderSize, &written, nullptr) ||
            written != SessionFileHeaderSize)
            file.close();
    }
    if (file)
        *offset = SetFilePointer(file.get(), 0, nullptr, FILE_CURRENT);
    return file;
}

// Takes a record that could not be written completely back out of the file,
// so that the sessions before it still load.
void cutBack(const FileHandle &file, uint32_t offset) {
    if (SetFilePointer(file.get(), static_cast<LONG>(offset), nullptr, FILE_BEGIN) == offset)
        SetEndOfFile(file.get());
}

SessionTime localTime() {
    SYSTEMTIME now;
    GetLocalTime(&now);
    SessionTime time;
    static_assert(sizeof time == sizeof now, "SessionTime mirrors SYSTEMTIME");
    memcpy(&time, &now, sizeof time);
    return time;
}

// The bytes of an open file, in pieces as the decoder asks for them.
class FileSource : public SessionSource {
  public:
    explicit FileSource(HANDLE file) : file_(file) {}
    size_t read(void *buffer, size_t count) override {
        DWORD read = 0;
        if (!ReadFile(file_, buffer, DWORD(count), &read, nullptr))
            read = 0;
        if (read == 0) // what was read is decoded; the rest counts as cut off
            complete_ = false;
        return read;
    }
    // Whether every read so far gave bytes.
    bool complete() const { return complete_; }

  private:
    HANDLE file_;
    bool complete_ = true;
};

// The first free name among "<stem>.bak", "<stem>1.bak", "<stem>2.bak", ...
// in the program's folder; empty when all are taken.
std::string freeBackupName(const char *stem) {
    for (int number = 0; number < 1000; ++number) {
        char name[MAX_PATH];
        if (number == 0)
            snprintf(name, sizeof name, "%s.bak", stem);
        else
            snprintf(name, sizeof name, "%s%d.bak", stem, number);
        std::string path = std::string(ModuleDirectory) + name;
        if (GetFileAttributesA(path.c_str()) == INVALID_FILE_ATTRIBUTES)
            return name;
    }
    return std::string();
}

// The names and texts of one session file.
struct SessionFileNames {
    const char *fileName;   // "datarbk.dat"
    const char *stem;       // "datarbk", for the backup names
    const char *setAsideKey; // the file was moved aside whole
    const char *tornKey;     // the file's torn tail was cut off
};

const SessionFileNames RollbackNames = {"datarbk.dat", "datarbk", "RollBackErrVersion",
                                        "RollBackTornTail"};
const SessionFileNames HistoryNames = {"datares.dat", "datares", "HistoryErrVersion",
                                       "HistoryTornTail"};

// Moves an unreadable session file out of the way (it is replaced on the next
// append otherwise), and says so in the log. An older backup is never
// replaced, and the file is never deleted: when no backup name is free, or
// the move fails, it stays where it is.
bool setAside(const SessionFileNames &names) {
    std::string file = std::string(ModuleDirectory) + names.fileName;
    std::string backupName = freeBackupName(names.stem);
    SetFileAttributesA(file.c_str(), 0);
    if (backupName.empty() ||
        !MoveFileA(file.c_str(), (std::string(ModuleDirectory) + backupName).c_str())) {
        LogWrite("! %s could not be read and could not be set aside (error %lu)\n",
                 names.fileName, backupName.empty() ? 0ul : GetLastError());
        return false;
    }
    std::string message =
        FormatLanguageText(GetText("Global", names.setAsideKey), {names.fileName, backupName});
    LogWrite("! %s\n", message.c_str());
    return true;
}

// A file whose header is ours but whose last record is incomplete (the
// program or Windows stopped during an append): the complete records in front
// of it are still good undo data. The whole file is copied to a free backup
// name first, then cut back to `readable` bytes. False when either step
// failed; the file is then as it was, apart from the copy.
bool cutTornTail(const SessionFileNames &names, size_t readable) {
    std::string file = std::string(ModuleDirectory) + names.fileName;
    std::string backupName = freeBackupName(names.stem);
    if (backupName.empty())
        return false;
    std::string backup = std::string(ModuleDirectory) + backupName;
    if (!CopyFileA(file.c_str(), backup.c_str(), TRUE))
        return false;
    SetFileAttributesA(file.c_str(), 0);
    FileHandle handle;
    if (!handle.open(file.c_str(), GENERIC_WRITE, 0, OPEN_EXISTING))
        return false;
    if (SetFilePointer(handle.get(), static_cast<LONG>(readable), nullptr, FILE_BEGIN) ==
            INVALID_SET_FILE_POINTER ||
        !SetEndOfFile(handle.get()))
        return false;
    FlushFileBuffers(handle.get());
    std::string message =
        FormatLanguageText(GetText("Global", names.tornKey), {names.fileName, backupName});
    LogWrite("! %s\n", message.c_str());
    return true;
}

// After a failed load: keeps the complete sessions of a torn file, or sets an
// unreadable file aside and starts with no sessions. An empty or missing
// file needs nothing. False when the file is still there as it was: a
// record appended behind its damage could never be read back.
template <class Session>
bool recoverSessionFile(const SessionFileNames &names, std::vector<Session> &sessions,
                        unsigned long size, size_t readable) {
    if (size == 0) {
        sessions.clear();
        return true;
    }
    if (readable >= SessionFileHeaderSize && cutTornTail(names, readable))
        return true;
    sessions.clear();
    return setAside(names);
}

// Files that start-up could neither repair nor set aside: nothing is
// appended to them until the program starts again.
bool rollbackFileDamaged = false;
bool historyFileDamaged = false;

bool refusedAsDamaged(bool damaged, const char *path) {
    if (damaged)
        LogWrite("! %s is damaged and could not be repaired: nothing is added to it\n", path);
    return damaged;
}

// The rollback file's size as this program last read or wrote it; another
// copy of the program may add to it meanwhile.
unsigned long rollbackFileSeenSize = 0;

unsigned long currentFileSize(const char *path) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExA(path, GetFileExInfoStandard, &data))
        return 0;
    return data.nFileSizeLow;
}

} // namespace

namespace {

// The decoders that read from a file, by names of their own.
bool decodeRollbackStream(SessionSource &source, size_t size,
                          std::vector<RollbackSession> &sessions, size_t *readable) {
    return decodeRollbackFile(source, size, sessions, readable);
}

bool decodeHistoryStream(SessionSource &source, size_t size, std::vector<HistorySession> &sessions,
                         size_t *readable) {
    return decodeHistoryFile(source, size, sessions, readable);
}

// The decoders bound every count by the bytes left, but a file of many empty
// items still costs a few dozen times its size in memory; a file that does
// not fit fails to load like any other damaged file.
// `readable` (optional) gets the length of the header and the complete
// records read; 0 when the file is missing, not ours or does not fit.
template <class Session, class Decode>
bool loadFile(const char *path, std::vector<Session> &sessions, unsigned long *fileSize,
              size_t *readable, Decode decode) {
    sessions.clear();
    if (fileSize)
        *fileSize = 0;
    if (readable)
        *readable = 0;
    FileHandle file;
    if (!file.open(path, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING))
        return false;
    DWORD size = GetFileSize(file.get(), nullptr);
    if (size == INVALID_FILE_SIZE)
        size = 0;
    if (fileSize)
        *fileSize = size;
    // Read through one buffer and decoded as it comes: the file's bytes are
    // never all in memory beside the records made from them.
    FileSource source(file.get());
    try {
        bool whole = decode(source, size, sessions, readable);
        // Bytes that could not be read are no torn tail: nothing may be cut.
        if (!source.complete() && readable)
            *readable = 0;
        return whole && source.complete();
    } catch (const std::bad_alloc &) {
        sessions.clear();
        if (readable)
            *readable = 0;
        return false;
    }
}

} // namespace

bool loadRollbackFile(unsigned long *fileSize) {
    bool whole = loadFile(RollbackFilePath, rollbackSessions, &rollbackFileSeenSize, nullptr,
                          decodeRollbackStream);
    if (fileSize)
        *fileSize = rollbackFileSeenSize;
    return whole;
}

bool rollbackFileUnchangedSinceRead() {
    return currentFileSize(RollbackFilePath) == rollbackFileSeenSize;
}

bool loadHistoryFile(unsigned long *fileSize) {
    return loadFile(HistoryFilePath, historySessions, fileSize, nullptr, decodeHistoryStream);
}

bool appendRollbackSession(RollbackSession &session) {
    if (refusedAsDamaged(rollbackFileDamaged, RollbackFilePath))
        return false;
    uint32_t offset;
    FileHandle file = openForAppend(RollbackFilePath, &offset);
    if (!file)
        return false;
    session.fileOffset = offset;
    session.time = localTime();
    FileSink sink(file.get());
    encodeRollbackSession(session, sink);
    // The apply pass changes things as soon as this returns: the whole undo
    // record, not only its command images, must be on disk by then.
    if (!sink.finish()) {
        cutBack(file, offset);
        return false;
    }
    rollbackFileSeenSize = GetFileSize(file.get(), nullptr);
    file.close();
    rollbackSessions.push_back(session);
    return true;
}

bool markRestoreNotNeeded(RollbackSession &session, RestoreList list, size_t index) {
    (session.*list)[index].selected = 0;
    for (RollbackSession &listed : rollbackSessions)
        if (listed.fileOffset == session.fileOffset && index < (listed.*list).size())
            (listed.*list)[index].selected = 0;
    if (!rollbackFileUnchangedSinceRead())
        return false;
    FileHandle file;
    if (!file.open(RollbackFilePath, GENERIC_WRITE, FILE_SHARE_READ, OPEN_EXISTING))
        return false;
    LONG at = static_cast<LONG>(session.fileOffset + restoreCommandOffset(session, list, index));
    const uint8_t notSelected = 0;
    DWORD written = 0;
    return SetFilePointer(file.get(), at, nullptr, FILE_BEGIN) == static_cast<DWORD>(at) &&
           WriteFile(file.get(), &notSelected, 1, &written, nullptr) && written == 1 &&
           FlushFileBuffers(file.get());
}

bool appendHistorySession(const FindingsRecord &findings) {
    if (refusedAsDamaged(historyFileDamaged, HistoryFilePath))
        return false;
    uint32_t offset;
    FileHandle file = openForAppend(HistoryFilePath, &offset);
    if (!file)
        return false;
    HistorySession session;
    session.fileOffset = offset;
    session.time = localTime();
    FileSink sink(file.get());
    encodeHistorySession(session.time, findings, sink);
    if (!sink.finish()) {
        cutBack(file, offset);
        return false;
    }
    file.close();
    // The copy in the list reads back as the file does: only what was stored.
    ByteSink image;
    encodeHistorySession(session.time, findings, image);
    std::string bytes(SessionFileHeader, SessionFileHeaderSize);
    bytes += image.bytes;
    std::vector<HistorySession> decoded;
    decodeHistoryFile(bytes.data(), bytes.size(), decoded);
    if (!decoded.empty()) {
        decoded[0].fileOffset = offset;
        historySessions.push_back(std::move(decoded[0]));
    }
    return true;
}

void loadSessionFilesAtStartup() {
    unsigned long rollbackSize = 0, historySize = 0;
    size_t rollbackReadable = 0, historyReadable = 0;
    bool rollbackLoaded = loadFile(RollbackFilePath, rollbackSessions, &rollbackSize,
                                   &rollbackReadable, decodeRollbackStream);
    bool historyLoaded = loadFile(HistoryFilePath, historySessions, &historySize,
                                  &historyReadable, decodeHistoryStream);
    rollbackFileDamaged =
        !rollbackLoaded &&
        !recoverSessionFile(RollbackNames, rollbackSessions, rollbackSize, rollbackReadable);
    historyFileDamaged =
        !historyLoaded &&
        !recoverSessionFile(HistoryNames, historySessions, historySize, historyReadable);
    rollbackFileSeenSize = currentFileSize(RollbackFilePath);
}
