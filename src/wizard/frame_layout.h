// The frame's layout, done once when the sheet has been built.
#pragma once

#include <windows.h>

// Loads the header and footer bitmaps and moves the sheet's controls below
// the header bitmap; keeps the sheet's own header when there is no bitmap.
void RelayoutFrame(HWND frame);
void CentreOnScreen(HWND frame);
// Puts the page's "About" and "CheckVersion" buttons on the frame, level
// with the frame's own buttons.
void MoveButtonsToFrame(HWND page, HWND frame);
