// The small dialogs of the frame and the introduction page.
#pragma once

#include <windows.h>

// The About box with the version and the support link.
void ShowAboutBox(HWND owner);
// The warning shown when "point-to-point" is chosen as the connection type.
void ShowPointToPointWarning(HWND owner);
// Tells that the vendor's server could not be reached; IDOK for "Retry",
// IDCANCEL to go on without the Internet tests.
int showConnectionFailed(HWND owner);
