// The seams of the wizard that tests replace: a test must never ping the
// Internet, open a browser or restart Windows. All default to the real thing.
#pragma once

#include <windows.h>

// One ping of the vendor's server; true when it answered.
extern bool (*ProbeConnection)();
// Opens a web address in the user's default browser.
extern void (*OpenInBrowser)(const char *address);
// Asks Windows to restart (ExitWindowsEx with these flags and reason code).
extern BOOL(WINAPI *RestartSystem)(UINT flags, DWORD reason);
