/*
 * Encodes rollback and history sessions as little-endian bytes through a SessionSink, and decodes
 * them back from a memory range or from a SessionSource read through one buffer of
 * SessionReadBufferSize bytes. Encoders write each list as a 4-byte count followed by its items;
 * commands and junk files go out as raw memory images of fixed size. Decoding runs through Reader,
 * which checks every count and length against the bytes that remain before it allocates.
 * decodeFile checks the header, then calls one session decoder per record until the reader reports
 * the end, noting each record's offset and the complete prefix. restoreCommandOffset recomputes
 * the rollback record layout, so encoder, decoder and RestoreListsInRecordOrder must keep one list
 * order.
 */
#include "changes/session_codec.h"

#include <cstring>
#include <iterator>
#include <memory>

// Only these 15 characters are written and compared; the terminating zero is never stored.
const char SessionFileHeader[] = "Version 1.5.1.0";

namespace {

// ---- encoding ----

void putU8(SessionSink &sink, uint8_t value) {
    sink.write(&value, 1);
}

// Low byte first whatever the host order: 0x11223344 goes out as 44 33 22 11, the order
// Reader::u32 reassembles.
void putU32(SessionSink &sink, uint32_t value) {
    uint8_t bytes[4] = {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16),
                        uint8_t(value >> 24)};
    sink.write(bytes, 4);
}

// Eight 2-byte fields in SYSTEMTIME order, 16 bytes in all, the size Reader::time consumes.
void putTime(SessionSink &sink, const SessionTime &time) {
    const uint16_t fields[8] = {time.year, time.month,  time.dayOfWeek, time.day,
                                time.hour, time.minute, time.second,    time.milliseconds};
    for (uint16_t field : fields) {
        uint8_t bytes[2] = {uint8_t(field), uint8_t(field >> 8)};
        sink.write(bytes, 2);
    }
}

// A 4-byte length, then the bytes with no terminator; an empty string is four zero bytes, the
// smallest item the decoder's count checks assume.
void putText(SessionSink &sink, const std::string &text) {
    putU32(sink, static_cast<uint32_t>(text.size()));
    sink.write(text.data(), text.size());
}

// Image i of a list starts 4 + i * sizeof(RegistryCommand) bytes after the list's start, the
// layout restoreCommandOffset recomputes; afterCommandImage follows every image so a file sink can
// flush it at once.
void putCommands(SessionSink &sink, const std::vector<RegistryCommand> &list) {
    putU32(sink, static_cast<uint32_t>(list.size()));
    for (const RegistryCommand &command : list) {
        // The record is stored as it lies in memory (little-endian).
        sink.write(&command, sizeof command);
        sink.afterCommandImage();
    }
}

// Same layout as the command lists but with no afterCommandImage call, so nothing is forced to
// disk per file record.
void putFiles(SessionSink &sink, const std::vector<JunkFile> &list) {
    putU32(sink, static_cast<uint32_t>(list.size()));
    for (const JunkFile &file : list)
        sink.write(&file, sizeof file);
}

// A key entry ends after its path (1 + 4 + 4 bytes at the least, the minimum getBackupEntries
// checks); only a value entry adds name, type and data.
void putBackupEntries(SessionSink &sink, const std::vector<RegistryBackupEntry> &list) {
    putU32(sink, static_cast<uint32_t>(list.size()));
    for (const RegistryBackupEntry &entry : list) {
        putU8(sink, entry.isKey);
        putU32(sink, entry.hive);
        putText(sink, entry.keyPath);
        if (!entry.isKey) {
            putText(sink, entry.valueName);
            putU32(sink, entry.valueType);
            putText(sink, entry.data);
        }
    }
}

void putTexts(SessionSink &sink, const std::vector<std::string> &list) {
    putU32(sink, static_cast<uint32_t>(list.size()));
    for (const std::string &text : list)
        putText(sink, text);
}

// The count must precede the entries, so selected ones are counted first: three entries with the
// middle one unselected give count 2, then the first and third name/command pairs.
void putSelectedStartup(SessionSink &sink, const std::vector<StartupEntry> &list) {
    uint32_t count = 0;
    for (const StartupEntry &entry : list)
        count += entry.selected ? 1 : 0;
    putU32(sink, count);
    for (const StartupEntry &entry : list)
        if (entry.selected) {
            putText(sink, entry.name);
            putText(sink, entry.command);
        }
}

// Same two passes as the startup lists, but each entry stores only its name.
void putSelectedWinIni(SessionSink &sink, const std::vector<WinIniEntry> &list) {
    uint32_t count = 0;
    for (const WinIniEntry &entry : list)
        count += entry.selected ? 1 : 0;
    putU32(sink, count);
    for (const WinIniEntry &entry : list)
        if (entry.selected)
            putText(sink, entry.name);
}

// ---- decoding ----

// Reads from a byte range, or from a source through a buffer; every read
// fails once the range is used up. `remaining` counts the bytes still to
// come, also those not yet read from the source.
class Reader {
  public:
    // The whole range is the window from the start, so length_ equals size_ and refill is never
    // needed.
    Reader(const void *bytes, size_t size)
        : window_(static_cast<const uint8_t *>(bytes)), length_(size), size_(size) {}
    // The window starts empty (length_ 0); the first read calls refill, which loads the first
    // piece of the source.
    Reader(SessionSource &source, size_t size)
        : buffer_(new uint8_t[SessionReadBufferSize]), window_(buffer_.get()), size_(size),
          source_(&source) {}
    // remaining() depends on size_, which refill lowers when the source stops early, so it then
    // counts only bytes that can still arrive.
    size_t position() const { return start_ + pos_; }
    size_t remaining() const { return size_ - position(); }
    // Also true where the source stops giving bytes: the file then ends
    // there, as if only what was read had been there.
    bool atEnd() { return pos_ == length_ && (position() == size_ || !refill()); }

    bool bytes(void *out, size_t count) {
        // A request longer than what is left fails before any byte is taken, leaving the position
        // unchanged.
        if (count > remaining())
            return false;
        uint8_t *to = static_cast<uint8_t *>(out);
        while (count) {
            // A request can span windows: with 3 bytes left in the window and 10 wanted, 3 are
            // copied, the buffer is refilled, then 7 more.
            if (pos_ == length_ && !refill())
                return false;
            size_t piece = count < length_ - pos_ ? count : length_ - pos_;
            memcpy(to, window_ + pos_, piece);
            pos_ += piece;
            to += piece;
            count -= piece;
        }
        return true;
    }
    bool u8(uint8_t &value) { return bytes(&value, 1); }
    bool u32(uint32_t &value) {
        uint8_t b[4];
        if (!bytes(b, 4))
            return false;
        // Reassembles the little-endian order of putU32.
        value = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
        return true;
    }
    bool time(SessionTime &time) {
        uint8_t b[16];
        if (!bytes(b, 16))
            return false;
        uint16_t *fields[8] = {&time.year, &time.month,  &time.dayOfWeek, &time.day,
                               &time.hour, &time.minute, &time.second,    &time.milliseconds};
        for (int i = 0; i < 8; ++i)
            *fields[i] = uint16_t(b[2 * i] | b[2 * i + 1] << 8);
        return true;
    }
    bool text(std::string &text) {
        uint32_t count;
        // The length is checked before anything is allocated: a length of 0xFFFFFFFF in a 100-byte
        // file fails here.
        if (!u32(count) || count > remaining())
            return false;
        if (count <= length_ - pos_) { // the usual case: all of it in the window
            text.assign(reinterpret_cast<const char *>(window_ + pos_), count);
            pos_ += count;
            return true;
        }
        // A text that crosses the buffer's end is sized first, then filled piece by piece through
        // bytes().
        text.resize(count);
        return bytes(&text[0], count);
    }
    // A list count, refused when that many items of at least `minimumSize`
    // bytes cannot be in what remains.
    bool count(uint32_t &n, size_t minimumSize) {
        // The product is taken in 64 bits so it cannot wrap: 0x40000000 items of 8 bytes need 8
        // GiB and are refused unless that much remains.
        return u32(n) && uint64_t(n) * minimumSize <= remaining();
    }
    // The signed count of a command or file list: 0 or less means empty.
    bool signedCount(uint32_t &n, size_t itemSize) {
        if (!u32(n))
            return false;
        // The count is read as signed: 0xFFFFFFFF is -1 and, like 0, means an empty list.
        if (int32_t(n) <= 0)
            n = 0;
        return uint64_t(n) * itemSize <= remaining();
    }
    // Appends `n` stored images of a fixed-size record, copied once each
    // straight into the list's own room.
    template <class Record> bool images(std::vector<Record> &list, uint32_t n) {
        // n was already bounded by signedCount against the remaining bytes, so this reservation
        // cannot exceed what the input could fill.
        list.reserve(list.size() + n);
        while (n) {
            // How many complete images lie in the window right now; they are copied in one insert.
            size_t whole = (length_ - pos_) / sizeof(Record);
            // Fewer than sizeof(Record) bytes are left in the window, so this one image is
            // assembled through bytes(), which refills on the way.
            if (whole == 0) { // one image across the end of the buffer
                Record record;
                if (!bytes(&record, sizeof record))
                    return false;
                list.push_back(record);
                --n;
                continue;
            }
            uint32_t take = whole < n ? uint32_t(whole) : n;
            const uint8_t *first = window_ + pos_;
            // Forward iterators let the vector measure the range and construct each element from
            // the copy operator* returns.
            list.insert(list.end(), ImageIterator<Record>(first),
                        ImageIterator<Record>(first + take * sizeof(Record)));
            pos_ += take * sizeof(Record);
            n -= take;
        }
        return true;
    }

  private:
    // Walks stored images in a byte range, giving each as a record; the
    // list builds each element right from it, without zeroing it first.
    template <class Record> class ImageIterator {
      public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = Record;
        using difference_type = std::ptrdiff_t;
        using pointer = const Record *;
        using reference = Record;
        explicit ImageIterator(const uint8_t *at) : at_(at) {}
        // Copying with memcpy reads the image whatever the alignment of its place in the window.
        Record operator*() const {
            Record record;
            memcpy(&record, at_, sizeof record);
            return record;
        }
        ImageIterator &operator++() {
            at_ += sizeof(Record);
            return *this;
        }
        ImageIterator operator++(int) {
            ImageIterator before = *this;
            at_ += sizeof(Record);
            return before;
        }
        bool operator==(const ImageIterator &other) const { return at_ == other.at_; }
        bool operator!=(const ImageIterator &other) const { return at_ != other.at_; }

      private:
        const uint8_t *at_;
    };

    // The next piece of the source into the buffer. A source that gives
    // nothing before the end cuts the file short there.
    bool refill() {
        // A range reader has already shown every byte it has.
        if (!source_) // a whole range in memory has nothing more
            return false;
        // The consumed window moves the file position forward before the buffer is reused.
        start_ += length_;
        pos_ = length_ = 0;
        // Never asks for more than the file still holds or the buffer can take.
        size_t wanted = size_ - start_;
        if (wanted > SessionReadBufferSize)
            wanted = SessionReadBufferSize;
        length_ = wanted ? source_->read(buffer_.get(), wanted) : 0;
        // A source that reports more bytes than were asked for is handled as if it gave none.
        if (length_ > wanted)
            length_ = 0;
        // Shrinking size_ to start_ makes remaining() zero, so atEnd becomes true and later reads
        // fail: the file counts as ending here.
        if (length_ == 0)
            size_ = start_;
        return length_ != 0;
    }

    std::unique_ptr<uint8_t[]> buffer_;
    const uint8_t *window_;   // the bytes at hand: the whole range, or the buffer
    size_t length_ = 0;       // how many bytes the window holds
    size_t pos_ = 0;          // the next byte in the window
    size_t start_ = 0;        // where the window starts in the file
    size_t size_;             // the size of the whole file
    SessionSource *source_ = nullptr;
};

bool getCommands(Reader &in, std::vector<RegistryCommand> &list) {
    uint32_t n;
    // The count is validated before the list is cleared, and the list then holds only this
    // record's items.
    if (!in.signedCount(n, sizeof(RegistryCommand)))
        return false;
    list.clear();
    return in.images(list, n);
}

bool getFiles(Reader &in, std::vector<JunkFile> &list) {
    uint32_t n;
    if (!in.signedCount(n, sizeof(JunkFile)))
        return false;
    list.clear();
    return in.images(list, n);
}

bool getBackupEntries(Reader &in, std::vector<RegistryBackupEntry> &list) {
    uint32_t n;
    if (!in.count(n, 1 + 4 + 4)) // the smallest entry: a key with an empty path
        return false;
    // The count check guarantees at least 9 bytes per entry, so n is at most the remaining bytes
    // divided by 9.
    list.resize(n);
    for (RegistryBackupEntry &entry : list) {
        if (!in.u8(entry.isKey) || !in.u32(entry.hive) || !in.text(entry.keyPath))
            return false;
        if (!entry.isKey &&
            (!in.text(entry.valueName) || !in.u32(entry.valueType) || !in.text(entry.data)))
            return false;
    }
    return true;
}

bool getTexts(Reader &in, std::vector<std::string> &list) {
    uint32_t n;
    // 4 bytes is the length prefix of an empty string, the smallest a text can take.
    if (!in.count(n, 4))
        return false;
    list.resize(n);
    for (std::string &text : list)
        if (!in.text(text))
            return false;
    return true;
}

bool getSavedFiles(Reader &in, std::vector<SavedFile> &list) {
    uint32_t n;
    // 8 bytes: a saved file is two texts, each at least its 4-byte length.
    if (!in.count(n, 8))
        return false;
    list.resize(n);
    for (SavedFile &file : list)
        if (!in.text(file.path) || !in.text(file.content))
            return false;
    return true;
}

// Stored startup entries were all selected when written; they come back so.
bool getStartup(Reader &in, std::vector<StartupEntry> &list) {
    uint32_t n;
    if (!in.count(n, 8))
        return false;
    list.resize(n);
    for (StartupEntry &entry : list)
        if (!in.text(entry.name) || !in.text(entry.command))
            return false;
    return true;
}

bool getWinIni(Reader &in, std::vector<WinIniEntry> &list) {
    uint32_t n;
    if (!in.count(n, 4))
        return false;
    list.resize(n);
    for (WinIniEntry &entry : list)
        if (!in.text(entry.name))
            return false;
    return true;
}

// Field order must match encodeRollbackSession exactly; the && chain stops at the first read that
// fails.
bool getRollbackSession(Reader &in, RollbackSession &session) {
    return in.time(session.time) && in.u8(session.rebootNeeded) &&
           getCommands(in, session.internetRestore) && getCommands(in, session.clsidRestore) &&
           getCommands(in, session.progIdRestore) && getCommands(in, session.typeLibRestore) &&
           getCommands(in, session.interfaceRestore) &&
           getCommands(in, session.performanceRestore) &&
           getBackupEntries(in, session.brokenInstallBackup) &&
           getBackupEntries(in, session.startupBackup) && getTexts(in, session.winIniRun) &&
           getTexts(in, session.winIniLoad) && getSavedFiles(in, session.startupFiles);
}

bool getHistorySession(Reader &in, HistorySession &session) {
    FindingsRecord &f = session.findings;
    // Read as a byte and turned into a bool: any nonzero value means true.
    uint8_t applyInternet;
    if (!in.time(session.time) || !getFiles(in, f.JunkFileFindings.cache) ||
        !getFiles(in, f.JunkFileFindings.recbin) || !getFiles(in, f.JunkFileFindings.temp) ||
        !in.u8(applyInternet) || !getCommands(in, f.InternetCommands) ||
        !getCommands(in, f.InvalidClsids) || !getCommands(in, f.InvalidProgIds) ||
        !getCommands(in, f.InvalidTypeLibs) || !getCommands(in, f.InvalidInterfaces) ||
        !getCommands(in, f.PerformanceCommands))
        return false;
    f.ApplyInternetSettings = applyInternet != 0;
    StartupLists &s = f.StartupFindings;
    if (!getStartup(in, s.CURun) || !getStartup(in, s.LMRun) || !getStartup(in, s.CURunOnce) ||
        !getStartup(in, s.LMRunOnce) || !getStartup(in, s.CURunOnceEx) ||
        !getStartup(in, s.LMRunOnceEx) || !getStartup(in, s.LMRunServices) ||
        !getWinIni(in, s.WinIniRunEntries) || !getWinIni(in, s.WinIniLoadEntries) ||
        !getStartup(in, s.LocalSMEntries) || !getStartup(in, s.CommonSMEntries))
        return false;
    // Each removed installation comes back as a record marked for removal,
    // so that the report lists it again. The record holds nothing but the
    // name, and the removal switch stays off: it is the registry page's, not
    // the file's, and a removal of name-only records would name no key of
    // theirs.
    std::vector<std::string> names;
    if (!getTexts(in, names))
        return false;
    for (const std::string &name : names) {
        InstalledProgram program;
        program.valid = false;
        program.selected = true;
        program.displayName = name;
        f.BrokenPrograms.programs.push_back(program);
    }
    // Stored as the bit patterns of signed values and cast back: -1 written as 0xFFFFFFFF reads
    // back as -1.
    uint32_t download, upload, ping;
    if (!in.u32(download) || !in.u32(upload) || !in.u32(ping))
        return false;
    f.downloadKbps = int32_t(download);
    f.uploadKbps = int32_t(upload);
    f.pingMs = int32_t(ping);
    return true;
}

bool headerMatches(Reader &in) {
    char header[SessionFileHeaderSize];
    // A file shorter than the header fails in bytes() before the comparison.
    return in.bytes(header, sizeof header) &&
           memcmp(header, SessionFileHeader, SessionFileHeaderSize) == 0;
}

template <class Session, class Decode>
bool decodeFile(Reader &in, std::vector<Session> &sessions, size_t *readable, Decode decode) {
    // Stays 0 when the header is wrong, so nothing of a foreign file is treated as readable.
    if (readable)
        *readable = 0;
    if (!headerMatches(in))
        return false;
    while (true) {
        // Set before each record, so a failure leaves it at the end of the last complete one: a
        // 15-byte header and a complete 100-byte record give 115.
        if (readable)
            *readable = in.position();
        if (in.atEnd())
            break;
        Session session;
        // Counted from the start of the file, header included: the first record is at 15.
        session.fileOffset = static_cast<uint32_t>(in.position());
        if (!decode(in, session))
            return false;
        sessions.push_back(std::move(session));
    }
    return true;
}

} // namespace

// Shared by encodeRollbackSession, getRollbackSession's explicit sequence and
// restoreCommandOffset; reordering one without the others shifts every later field.
const RestoreList RestoreListsInRecordOrder[6] = {
    &RollbackSession::internetRestore,  &RollbackSession::clsidRestore,
    &RollbackSession::progIdRestore,    &RollbackSession::typeLibRestore,
    &RollbackSession::interfaceRestore, &RollbackSession::performanceRestore};

size_t restoreCommandOffset(const RollbackSession &session, RestoreList list, size_t index) {
    // The time and the restart flag, then each list as its count and images.
    size_t offset = sizeof(SessionTime) + 1;
    for (RestoreList each : RestoreListsInRecordOrder) {
        if (each == list)
            return offset + 4 + index * sizeof(RegistryCommand);
        offset += 4 + (session.*each).size() * sizeof(RegistryCommand);
    }
    // Only reached for a list not among the six: the offset just past all command lists.
    return offset;
}

void encodeRollbackSession(const RollbackSession &session, SessionSink &sink) {
    putTime(sink, session.time);
    putU8(sink, session.rebootNeeded);
    for (RestoreList list : RestoreListsInRecordOrder)
        putCommands(sink, session.*list);
    putBackupEntries(sink, session.brokenInstallBackup);
    putBackupEntries(sink, session.startupBackup);
    putTexts(sink, session.winIniRun);
    putTexts(sink, session.winIniLoad);
    // Written inline as the count and then path and content pairs, the layout getSavedFiles reads.
    putU32(sink, static_cast<uint32_t>(session.startupFiles.size()));
    for (const SavedFile &file : session.startupFiles) {
        putText(sink, file.path);
        putText(sink, file.content);
    }
}

void encodeHistorySession(const SessionTime &time, const FindingsRecord &f, SessionSink &sink) {
    putTime(sink, time);
    putFiles(sink, f.JunkFileFindings.cache);
    putFiles(sink, f.JunkFileFindings.recbin);
    putFiles(sink, f.JunkFileFindings.temp);
    // Stored as exactly 0 or 1, one byte.
    putU8(sink, f.ApplyInternetSettings ? 1 : 0);
    putCommands(sink, f.InternetCommands);
    putCommands(sink, f.InvalidClsids);
    putCommands(sink, f.InvalidProgIds);
    putCommands(sink, f.InvalidTypeLibs);
    putCommands(sink, f.InvalidInterfaces);
    putCommands(sink, f.PerformanceCommands);
    const StartupLists &s = f.StartupFindings;
    putSelectedStartup(sink, s.CURun);
    putSelectedStartup(sink, s.LMRun);
    putSelectedStartup(sink, s.CURunOnce);
    putSelectedStartup(sink, s.LMRunOnce);
    putSelectedStartup(sink, s.CURunOnceEx);
    putSelectedStartup(sink, s.LMRunOnceEx);
    putSelectedStartup(sink, s.LMRunServices);
    putSelectedWinIni(sink, s.WinIniRunEntries);
    putSelectedWinIni(sink, s.WinIniLoadEntries);
    putSelectedStartup(sink, s.LocalSMEntries);
    putSelectedStartup(sink, s.CommonSMEntries);
    // The removed installations, by the same test the apply pass uses.
    std::vector<std::string> removed;
    if (f.BrokenPrograms.RemoveBrokenPrograms)
        for (const InstalledProgram &program : f.BrokenPrograms.programs)
            if (!program.valid && program.selected)
                removed.push_back(program.displayName);
    // Only the display names are stored; getHistorySession rebuilds each as an invalid, selected
    // program.
    putTexts(sink, removed);
    // Signed values stored as their unsigned bit patterns, four bytes each.
    putU32(sink, static_cast<uint32_t>(f.downloadKbps));
    putU32(sink, static_cast<uint32_t>(f.uploadKbps));
    putU32(sink, static_cast<uint32_t>(f.pingMs));
}

bool decodeRollbackFile(const void *bytes, size_t size, std::vector<RollbackSession> &sessions,
                        size_t *readable) {
    // The whole range forms one window; no buffer is allocated.
    Reader in(bytes, size);
    return decodeFile(in, sessions, readable, getRollbackSession);
}

bool decodeHistoryFile(const void *bytes, size_t size, std::vector<HistorySession> &sessions,
                       size_t *readable) {
    Reader in(bytes, size);
    return decodeFile(in, sessions, readable, getHistorySession);
}

bool decodeRollbackFile(SessionSource &source, size_t size, std::vector<RollbackSession> &sessions,
                        size_t *readable) {
    // Reads through a buffer of SessionReadBufferSize bytes; `size` bounds every count check even
    // before those bytes arrive.
    Reader in(source, size);
    return decodeFile(in, sessions, readable, getRollbackSession);
}

bool decodeHistoryFile(SessionSource &source, size_t size, std::vector<HistorySession> &sessions,
                       size_t *readable) {
    Reader in(source, size);
    return decodeFile(in, sessions, readable, getHistorySession);
}
