// The wizard: a Wizard 97 property sheet whose frame paints its own header
// and footer. What pages use to talk to the frame is in base/page_support.h.
#pragma once

#include <windows.h>

// Shows the wizard modally; returns when it has closed.
void RunWizard();

// Starts the update check on a thread of its own.
void StartUpdateCheck(HWND checkVersionButton);

// The frame's window procedure while the wizard runs: paints the header and
// footer, answers the "About" and "CheckVersion" buttons.
LRESULT CALLBACK FrameWindowProc(HWND frame, UINT message, WPARAM wParam, LPARAM lParam);

// Dialog procedures of the pages.
INT_PTR CALLBACK IntroPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
