// The online update check, started from the frame's "CheckVersion" button or
// from the introduction page's prompt.
#pragma once

#include <string>
#include <windows.h>

#include "base/handles.h"

// Thread function; `checkVersionButton` is the frame's button (HWND) or null,
// whose text shows the download's progress. Returns 0.
DWORD WINAPI UpdateCheckThread(void *checkVersionButton);

// The two seams tests replace: the check's message boxes (caption "Kestrova
// Vantrel", no owner; returns the button pressed) and starting the installer
// (the shell's "open" verb; true when it started).
extern int (*UpdateMessageBox)(const char *text, UINT style);
extern bool (*StartInstaller)(const char *path);

// Creates `folder` + `prefix` + the smallest number 0 to 999 whose file does
// not exist + `extension`, opened for reading and writing. Returns its name,
// or "" when none could be created. `folder` ends with a backslash.
std::string CreateUniqueFile(const std::string &folder, const char *prefix, const char *extension,
                             FileHandle &file);

// The user's temporary folder with its trailing backslash.
std::string TempDirectory();
