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
// not exist + `extension`, opened for reading and writing with only reading
// shared. Returns its name, or "" when none could be created. `folder` ends
// with a backslash.
std::string CreateUniqueFile(const std::string &folder, const char *prefix, const char *extension,
                             FileHandle &file);

// Creates the folder `parent` + `prefix` + the smallest number 0 to 999 for
// which no folder exists, and returns it with a trailing backslash; "" when
// this call could create none. `parent` ends with a backslash.
std::string CreateFreshFolder(const std::string &parent, const char *prefix);

// Opens the written installer read-only with only reading shared, and keeps
// it open in `file` only when it holds exactly the bytes.
bool LockWrittenInstaller(const std::string &path, const char *bytes, unsigned long size,
                          FileHandle &file);

// Opens a folder so that nobody can rename or delete it while the handle is
// open (on Windows NT; elsewhere it does nothing). False when it cannot.
bool HoldFolder(const std::string &path, FileHandle &folder);

// A written installer and the handles that keep it as it is until it runs.
struct WrittenInstaller {
    std::string path;
    FileHandle file;   // read-only, only reading shared (LockWrittenInstaller)
    FileHandle folder; // its folder and that folder's parent, held against
    FileHandle parent; // being renamed and replaced (HoldFolder)
};

// Writes a checked installer to TempDirectory() + "KVR\\update<N>\\vtlsetup0.exe"
// in a folder created for it, and keeps it and its folders open. False when
// it could not be written and locked (an empty or too long temporary path
// included).
bool WriteInstaller(const char *bytes, unsigned long size, WrittenInstaller &installer);

// The user's temporary folder with its trailing backslash; "" when the
// system reports none or one longer than 1,024 characters.
std::string TempDirectory();
