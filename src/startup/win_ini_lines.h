// The "run" and "load" lines of win.ini's [windows] section, where Windows
// itself reads them: Windows 95, 98 and Me read the file; the NT family
// reads the registry (HKEY_CURRENT_USER "Software\Microsoft\Windows
// NT\CurrentVersion\Windows", values "run" and "load"), which the profile
// calls reach through the system's mapping of win.ini. Collecting,
// disabling, checking and restoring all go through here, so that a session
// changes and restores the place Windows starts the programs from.
#pragma once

#include <string>
#include <vector>

// True when the lines can be read: on the 9x family when win.ini opens, on
// the NT family always (a missing value reads as empty).
bool WinIniLinesReadable();
// The line of `key` ("run" or "load", any letter case); "" when missing.
std::string ReadWinIniLine(const char *key);
// The items of a line, split at every ";"; an empty line has none.
std::vector<std::string> WinIniLineItems(const std::string &line);
// Sets the line of `key` to `text`, keeping the key's letters where the
// line is there already; false when it could not be written.
bool WriteWinIniLine(const char *key, const std::string &text);
