// What every wizard page uses to talk to the frame: the buttons, the header
// subtitle and the white background. Pages live in their subsystems; the
// frame itself is the wizard shell's.
#pragma once

#include <windows.h>

// Enables the frame's buttons: 1 Back, 2 Next, 3 both, 4 Finish, 0 none
// (posted, as the pages do while a worker may be running).
void SetWizardButtons(HWND page, DWORD flags);
// Labels the frame's Finish button with the text for ending the wizard
// ("wizTemplate" "Fin"), as the pages that end it show it.
void LabelFinishButton(HWND page);
// Sets the subtitle painted in the header ("" clears it).
void SetHeaderSubtitle(HWND page, const char *text);
// What a review page does when it becomes current: its header subtitle from
// [section] "subtitle", and the wizard buttons it offers.
void ShowPageHeader(HWND page, const char *section, DWORD buttons);
// Answers the colour messages of a page or dialog so that it and its texts
// are drawn on white; 0 for any other message.
INT_PTR WhiteBackground(UINT message, WPARAM wParam);

// Sizes a column of a report list view by `rule` (LVSCW_AUTOSIZE for its
// contents, LVSCW_AUTOSIZE_USEHEADER for its heading), and never narrower
// than its heading in full: some comctl32 versions leave the header's
// margins out and cut the heading short.
void SizeListColumn(HWND list, int column, int rule);

// The height of a bitmap, 0 without one.
int BitmapHeight(HBITMAP bitmap);
// The band of the frame's header in which the subtitle stands.
RECT SubtitleBand(HWND frame);
