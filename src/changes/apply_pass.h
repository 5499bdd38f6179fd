// The apply pass: the user's selections become changes. The undo data of the
// session goes to the rollback file first; then the areas are changed one
// after the other through the change operations, each announced as a line of
// the optimize page's step list.
#pragma once

#include <string>
#include <windows.h>

#include "analysis/findings.h"
#include "changes/progress.h"
#include "changes/session_codec.h"

// What the pass shows. The optimize page implements it; tests and other
// window-free callers too.
class ApplyView {
  public:
    virtual ~ApplyView() = default;
    // A new line for the area about to be changed; the progress target its
    // operation reports to (may be null).
    virtual ProgressTarget *announceStep(const std::string &text) = 0;
};

// Makes the undo records of `session` follow their changes: an undo record
// is selected only when the change it undoes is, so that a rollback puts back
// nothing the pass left alone. Internet undo records also need the Internet
// switch on; a COM key snapshot goes with the finding whose key it copies.
void selectUndoForChanges(const FindingsRecord &findings, RollbackSession &session);

// The whole pass on the calling thread: each selected finding judged again
// (what was mended or moved since the analysis is left alone, and settings
// take their undo from the value they hold now), the undo data into `session`,
// `rebootNeeded`, the session appended to the rollback file, then the
// selected changes in their fixed order. When the session cannot be written
// nothing is changed: the selections are cleared (so the report and history
// say no change was made), a "!" line is logged and false is returned.
bool runApplyPass(FindingsRecord &findings, RollbackSession &session, ApplyView &view);

// The thread function: `findings` is the FindingsRecord whose reportWindow
// is the optimize page. Runs runApplyPass with CurrentRollback, showing the
// steps in the page's list (1025) and progress bar (1023), and posts 1265 to
// the page with wParam 1 when the undo data was written, 0 when nothing was
// changed. Returns 0.
DWORD WINAPI applyWorker(void *findings);

// "btnOptimize": starts applyWorker on Findings with `page` as reportWindow,
// keeping its handle in ApplyThread. False when the thread could not start.
bool startApplyPass(HWND page);
