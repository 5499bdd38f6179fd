// The wizard: a Wizard 97 property sheet whose frame paints its own header
// and footer, and the helpers every page uses to talk to the frame.
#pragma once

#include <windows.h>

// Shows the wizard modally; returns when it has closed.
void RunWizard();

// Enables the frame's buttons: 1 Back, 2 Next, 3 both, 4 Finish, 0 none
// (posted, as the pages do while a worker may be running).
void SetWizardButtons(HWND page, DWORD flags);
// Sets the subtitle painted in the header ("" clears it).
void SetHeaderSubtitle(HWND page, const char *text);
// What a review page does when it becomes current: its header subtitle from
// [section] "subtitle", and the wizard buttons it offers.
void ShowPageHeader(HWND page, const char *section, DWORD buttons);
// Answers the colour messages of a page or dialog so that it and its texts
// are drawn on white; 0 for any other message.
INT_PTR WhiteBackground(UINT message, WPARAM wParam);
// Starts the update check on a thread of its own.
void StartUpdateCheck(HWND checkVersionButton);

// The frame's window procedure while the wizard runs: paints the header and
// footer, answers the "About" and "CheckVersion" buttons.
LRESULT CALLBACK FrameWindowProc(HWND frame, UINT message, WPARAM wParam, LPARAM lParam);

// Dialog procedures of the pages.
INT_PTR CALLBACK IntroPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK ReviewPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
