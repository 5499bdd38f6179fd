// The restart offer: Internet and performance settings take effect only after
// Windows restarts.
#pragma once

#include <windows.h>

// The restart dialog, modal to `parent`. "RebootNow" asks for the restart;
// when that fails the user is told to restart by hand.
void showRebootDialog(HWND parent);

// Enables the shutdown privilege of this process (on the NT family) and asks
// Windows to restart through the RestartSystem seam of wizard_hooks.h; true
// when the request was accepted.
bool restartWindows();
