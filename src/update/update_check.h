// The online update check, started from the frame's "CheckVersion" button or
// from the introduction page's prompt.
#pragma once

#include <windows.h>

// Thread function; `checkVersionButton` is the frame's button (HWND), whose
// text shows the progress. Returns 0.
DWORD WINAPI UpdateCheckThread(void *checkVersionButton);
