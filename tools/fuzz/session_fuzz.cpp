// Feeds arbitrary bytes to the session file decoders as a rollback file and
// as a history file. Whatever they get, they must neither crash, nor read
// outside the data, nor allocate beyond what the data can describe; and the
// sessions they keep must write out and read back again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "changes/session_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::vector<RollbackSession> rollback;
    decodeRollbackFile(data, size, rollback);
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
    decodeHistoryFile(data, size, history);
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
