#include "changes/session_files.h"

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
class FileSink : public SessionSink {
  public:
    explicit FileSink(HANDLE file) : file_(file) {}
    void write(const void *bytes, size_t count) override {
        pending_.append(static_cast<const char *>(bytes), count);
        if (pending_.size() >= 65536)
            push();
    }
    void afterCommandImage() override {
        push();
        FlushFileBuffers(file_);
    }
    void push() {
        DWORD written;
        if (!pending_.empty())
            WriteFile(file_, pending_.data(), static_cast<DWORD>(pending_.size()), &written,
                      nullptr);
        pending_.clear();
    }

  private:
    HANDLE file_;
    std::string pending_;
};

// Opens the file for appending a record: a file that does not start with our
// header is emptied and given one. Returns the handle (positioned at the end)
// and the offset of the new record, or INVALID_HANDLE_VALUE.
HANDLE openForAppend(const char *path, uint32_t *offset) {
    HANDLE file = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return file;
    char header[SessionFileHeaderSize];
    DWORD read = 0;
    if (ReadFile(file, header, sizeof header, &read, nullptr) && read == sizeof header &&
        memcmp(header, SessionFileHeader, sizeof header) == 0) {
        SetFilePointer(file, 0, nullptr, FILE_END);
    } else {
        SetFilePointer(file, 0, nullptr, FILE_BEGIN);
        SetEndOfFile(file);
        DWORD written;
        WriteFile(file, SessionFileHeader, SessionFileHeaderSize, &written, nullptr);
    }
    *offset = SetFilePointer(file, 0, nullptr, FILE_CURRENT);
    return file;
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
            return 0; // what was read is decoded; the rest counts as cut off
        return read;
    }

  private:
    HANDLE file_;
};

// The language texts carry two "%s" for the file and backup names; anything
// else in them is copied literally, so a translation cannot break the format.
std::string formatTwoNames(const char *text, const char *first, const char *second) {
    std::string result;
    int used = 0;
    for (const char *p = text; *p; ++p) {
        if (p[0] == '%' && p[1] == 's' && used < 2) {
            result += used++ == 0 ? first : second;
            ++p;
        } else if (p[0] == '%' && p[1] == '%') {
            result += '%';
            ++p;
        } else {
            result += *p;
        }
    }
    return result;
}

// Moves an unreadable session file out of the way (it is replaced on the next
// append otherwise), and says so in the log.
void setAside(const char *textKey, const char *fileName, const char *backupName,
              unsigned long size) {
    std::string message = formatTwoNames(GetText("Global", textKey), fileName, backupName);
    if (size == 0)
        return;
    LogWrite("! %s\n", message.c_str());
    std::string file = std::string(ModuleDirectory) + fileName;
    std::string backup = std::string(ModuleDirectory) + backupName;
    SetFileAttributesA(file.c_str(), 0);
    MoveFileA(file.c_str(), backup.c_str()); // keeps an existing backup
    DeleteFileA(file.c_str());
}

} // namespace

namespace {

// The decoders bound every count by the bytes left, but a file of many empty
// items still costs a few dozen times its size in memory; a file that does
// not fit fails to load like any other damaged file.
template <class Session, class Decode>
bool loadFile(const char *path, std::vector<Session> &sessions, unsigned long *fileSize,
              Decode decode) {
    sessions.clear();
    if (fileSize)
        *fileSize = 0;
    FileHandle file(CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file)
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
        return decode(source, size, sessions);
    } catch (const std::bad_alloc &) {
        return false;
    }
}

} // namespace

bool loadRollbackFile(unsigned long *fileSize) {
    return loadFile(RollbackFilePath, rollbackSessions, fileSize,
                    [](SessionSource &source, size_t size, std::vector<RollbackSession> &list) {
                        return decodeRollbackFile(source, size, list);
                    });
}

bool loadHistoryFile(unsigned long *fileSize) {
    return loadFile(HistoryFilePath, historySessions, fileSize,
                    [](SessionSource &source, size_t size, std::vector<HistorySession> &list) {
                        return decodeHistoryFile(source, size, list);
                    });
}

void appendRollbackSession(RollbackSession &session) {
    uint32_t offset;
    HANDLE file = openForAppend(RollbackFilePath, &offset);
    if (file == INVALID_HANDLE_VALUE)
        return;
    session.fileOffset = offset;
    session.time = localTime();
    FileSink sink(file);
    encodeRollbackSession(session, sink);
    // The apply pass changes things as soon as this returns: the whole undo
    // record, not only its command images, must be on disk by then.
    sink.push();
    FlushFileBuffers(file);
    CloseHandle(file);
    rollbackSessions.push_back(session);
}

void appendHistorySession(const FindingsRecord &findings) {
    uint32_t offset;
    HANDLE file = openForAppend(HistoryFilePath, &offset);
    if (file == INVALID_HANDLE_VALUE)
        return;
    HistorySession session;
    session.fileOffset = offset;
    session.time = localTime();
    FileSink sink(file);
    encodeHistorySession(session.time, findings, sink);
    sink.push();
    CloseHandle(file);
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
}

void loadSessionFilesAtStartup() {
    unsigned long rollbackSize = 0, historySize = 0;
    bool rollbackLoaded = loadRollbackFile(&rollbackSize);
    bool historyLoaded = loadHistoryFile(&historySize);
    if (!rollbackLoaded) {
        rollbackSessions.clear();
        setAside("RollBackErrVersion", "datarbk.dat", "datarbk.bak", rollbackSize);
    }
    if (!historyLoaded) {
        historySessions.clear();
        setAside("HistoryErrVersion", "datares.dat", "datares.bak", historySize);
    }
}
