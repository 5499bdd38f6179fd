// Undoing the newest apply sessions: the restore lists of each session put
// back, newest first, then the rollback file cut back to the state before the
// oldest undone session. Window-free; the rollback page runs it on a worker.
// Also the history side of that page: reviewing a session, emptying the file.
#pragma once

#include <windows.h>

// What a rollback achieved.
struct RollbackOutcome {
    int sessions = 0; // sessions undone
    // Changes that could not be put back. A deletion whose target is already
    // gone counts as done: the state before the session is reached.
    int failures = 0;
    // The undone sessions left the rollback file. When they could not, they
    // are still offered; undoing them again is harmless (every restore puts
    // the same state back and adds no win.ini item twice).
    bool fileCut = true;
};

// Undoes the newest `count` sessions of rollbackSessions (all of them when
// there are fewer), newest first, logs the pass, cuts "datarbk.dat" at the
// oldest undone session's offset and reloads rollbackSessions from it.
// rebootNeeded ends up set when an undone session had needed a restart.
RollbackOutcome rollBackNewestSessions(int count);

// The worker thread: `argument` is the selected line, 0 for the newest
// session (so line + 1 sessions are undone). Posts WorkerDoneMessage to
// Findings.reportWindow at the end, with the failure count as wParam and
// lParam 1 when the file could not be cut (0 otherwise).
DWORD WINAPI rollbackWorker(void *argument);

// Starts rollbackWorker for `line` with `page` as the window told at the
// end; the thread's handle goes to WorkerThread. False when it could not be
// started, or while an analysis is still running.
bool startRollback(HWND page, int line);

// Review mode, Next on `line` (0 = newest): the findings become that history
// session's snapshot; the connection type chosen on the introduction page
// stays. False when there is no such line, or while an analysis is still
// running.
bool loadHistoryIntoFindings(int line);

// "btnEmpty": deletes "datares.dat" and, when that worked, empties
// historySessions. False (and nothing changed) when it could not be deleted.
bool emptyHistory();
