// Which Windows the program runs on. Each predicate asks the system afresh and
// answers false when it cannot tell.
#pragma once

bool IsWin9x();
bool IsWin95();
bool IsWin98OrLater(); // 98, 98 SE and Me
bool IsWinMe();
bool IsWinNT();
bool IsWinNT4();
bool IsWin2000();
bool IsWinXP(); // 5.1 and 5.2

// "win95", "win98", "winme", "win9x", "winxp", "win2k", "winnt4", "winnt" or
// "unknown": the name the receive-window service expects.
const char *OsCodeName();
