// Feeds arbitrary bytes to the session file decoders as a rollback file and
// as a history file. Whatever they get, they must neither crash, nor read
// outside the data, nor allocate beyond what the data can describe; and the
// sessions they keep must write out and read back again. Read through the
// buffer in small pieces, the same bytes give the same answer and sessions.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "changes/session_codec.h"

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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::vector<RollbackSession> rollback;
    bool rollbackOk = decodeRollbackFile(data, size, rollback);
    PieceSource rollbackPieces(data, size);
    std::vector<RollbackSession> rollbackInPieces;
    if (decodeRollbackFile(rollbackPieces, size, rollbackInPieces) != rollbackOk ||
        rollbackInPieces.size() != rollback.size())
        abort();
    ByteSink rollbackAgain;
    rollbackAgain.bytes.assign(SessionFileHeader, SessionFileHeaderSize);
    for (const RollbackSession &session : rollback)
        encodeRollbackSession(session, rollbackAgain);
    std::vector<RollbackSession> rollbackReread;
    if (!decodeRollbackFile(rollbackAgain.bytes.data(), rollbackAgain.bytes.size(),
                            rollbackReread) ||
        rollbackReread.size() != rollback.size())
        abort();

    std::vector<HistorySession> history;
    bool historyOk = decodeHistoryFile(data, size, history);
    PieceSource historyPieces(data, size);
    std::vector<HistorySession> historyInPieces;
    if (decodeHistoryFile(historyPieces, size, historyInPieces) != historyOk ||
        historyInPieces.size() != history.size())
        abort();
    ByteSink historyAgain;
    historyAgain.bytes.assign(SessionFileHeader, SessionFileHeaderSize);
    for (const HistorySession &session : history)
        encodeHistorySession(session.time, session.findings, historyAgain);
    std::vector<HistorySession> historyReread;
    if (!decodeHistoryFile(historyAgain.bytes.data(), historyAgain.bytes.size(), historyReread) ||
        historyReread.size() != history.size())
        abort();
    return 0;
}
