// The two session files beside the program, "datarbk.dat" and "datares.dat",
// and their in-memory lists. The byte formats are in session_codec.h.
#pragma once

#include <vector>

#include "changes/session_codec.h"

// The sessions of each file, oldest first, as loaded at start-up, grown by
// every append and refilled after a rollback.
extern std::vector<RollbackSession> rollbackSessions;
extern std::vector<HistorySession> historySessions;

// The undo data the analysis and the apply pass collect for the next apply
// session (restore command lists, key and file copies). The apply pass
// appends it to the rollback file before it changes anything.
extern RollbackSession CurrentRollback;

// Empty the list, then read RollbackFilePath / HistoryFilePath. `fileSize`
// (optional) gets the file's size, 0 when it cannot be opened. True when the
// whole file was read; the sessions before a damaged record stay in the list.
bool loadRollbackFile(unsigned long *fileSize = nullptr);
bool loadHistoryFile(unsigned long *fileSize = nullptr);

// True when the rollback file still has the size it had when this program
// last read or wrote it (another copy of the program may append to it).
bool rollbackFileUnchangedSinceRead();

// Append one record to the file (creating the file, or starting it afresh
// when its header is not ours) and a copy of the session to the list. The
// session's `time` and `fileOffset` are set here. True when the whole record
// was written and flushed to disk. A file that cannot be opened, or a record
// that cannot be written completely, returns false and leaves the list as it
// was; a partly written record is taken back out of the file.
bool appendRollbackSession(RollbackSession &session);
bool appendHistorySession(const FindingsRecord &findings);

// The apply pass did not make the change that restore command `index` of
// `list` undoes: its `selected` flag is cleared in `session`, in the copy in
// the list, and in the file (written in place and flushed), so that a
// rollback leaves that setting as it finds it. False when the file could
// not be written, or has changed since this program last read or wrote it.
bool markRestoreNotNeeded(RollbackSession &session, RestoreList list, size_t index);

// Loads both files; an unreadable non-empty file is logged and set aside as
// "datarbk.bak" / "datares.bak" so that the next append starts afresh. A
// damaged file that can be neither repaired nor set aside takes no appends
// until the next start: a record behind its damage could not be read back.
void loadSessionFilesAtStartup();
