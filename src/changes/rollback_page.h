// The rollback page (113), in its two modes: undoing the newest sessions
// down to a chosen restore point, or reviewing an earlier session's report.
#pragma once

#include <string>
#include <windows.h>

#include "changes/session_codec.h"

INT_PTR CALLBACK RollbackPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);

// A session's line in the list: "dd MMMM yyyy (time)" in the user's locale,
// the time in its default format without user overrides.
std::string sessionLine(const SessionTime &time);

// The outcome text after a rollback: all changes undone, some not, and
// whether the undone sessions could be taken off the list of restore points.
std::string rollbackOutcomeText(int failures, bool fileCut);
