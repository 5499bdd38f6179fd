// Session lists turned back into the bytes the session files hold, so that
// two lists can be compared field by field without a comparison written for
// every record type.
#pragma once

#include <string>
#include <vector>

#include "changes/session_codec.h"

inline void encodeSession(const RollbackSession &session, SessionSink &sink) {
    encodeRollbackSession(session, sink);
}
inline void encodeSession(const HistorySession &session, SessionSink &sink) {
    encodeHistorySession(session.time, session.findings, sink);
}

// A session file holding `sessions`.
template <class Session> std::string sessionFile(const std::vector<Session> &sessions) {
    ByteSink sink;
    sink.bytes.assign(SessionFileHeader, SessionFileHeaderSize);
    for (const Session &session : sessions)
        encodeSession(session, sink);
    return sink.bytes;
}

// The sessions as the file holds them, each after the offset it was read
// from: two lists with the same text hold the same sessions, every stored
// field alike.
template <class Session> std::string storedSessions(const std::vector<Session> &sessions) {
    ByteSink sink;
    for (const Session &session : sessions) {
        sink.bytes += std::to_string(session.fileOffset) + ":";
        encodeSession(session, sink);
    }
    return sink.bytes;
}
