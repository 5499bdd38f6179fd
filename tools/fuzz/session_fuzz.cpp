// Feeds arbitrary bytes to the session file decoders as a rollback file and
// as a history file. Whatever they get, they must neither crash, nor read
// outside the data, nor allocate beyond what the data can describe; and the
// sessions they keep must write out and read back again. Read through the
// buffer in small pieces, the same bytes give the same answer and the same
// sessions, compared field by field.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "changes/session_codec.h"
#include "portable/stored_sessions.h"

namespace {

// The input in pieces of a size taken from its first byte.
class PieceSource : public SessionSource {
  public:
    PieceSource(const uint8_t *data, size_t size)
        : data_(data), size_(size), piece_(size ? data[0] % 64 + 1 : 1) {}
    size_t read(void *buffer, size_t count) override {
        size_t n = count < piece_ ? count : piece_;
        if (n > size_ - at_)
            n = size_ - at_;
        memcpy(buffer, data_ + at_, n);
        at_ += n;
        return n;
    }

  private:
    const uint8_t *data_;
    size_t size_, piece_, at_ = 0;
};

// Decodes `data` at once and in pieces (the same answer, readable length and
// sessions both ways), then writes out what it kept and reads that back
// (the same file again).
template <class Session>
void check(const uint8_t *data, size_t size,
           bool (*decodeAtOnce)(const void *, size_t, std::vector<Session> &, size_t *),
           bool (*decodeInPieces)(SessionSource &, size_t, std::vector<Session> &, size_t *)) {
    std::vector<Session> atOnce, inPieces, reread;
    size_t readableAtOnce = 0, readableInPieces = 1;
    bool ok = decodeAtOnce(data, size, atOnce, &readableAtOnce);
    PieceSource pieces(data, size);
    if (decodeInPieces(pieces, size, inPieces, &readableInPieces) != ok ||
        readableInPieces != readableAtOnce || storedSessions(inPieces) != storedSessions(atOnce))
        abort();
    std::string again = sessionFile(atOnce);
    if (!decodeAtOnce(again.data(), again.size(), reread, nullptr) || sessionFile(reread) != again)
        abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    check<RollbackSession>(data, size, decodeRollbackFile, decodeRollbackFile);
    check<HistorySession>(data, size, decodeHistoryFile, decodeHistoryFile);
    return 0;
}
