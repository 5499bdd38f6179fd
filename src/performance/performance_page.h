// The performance page: the proposed changes to the performance settings,
// each with a check box, above every setting the analysis examined with the
// value it found.
#pragma once

#include <windows.h>

INT_PTR CALLBACK PerformancePageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);

// Rebuilds both lists from the findings; a proposal's box shows its
// command's `selected` flag. With nothing proposed the upper list is
// disabled and the no-problems text stands in its place.
void fillPerformancePage(HWND page);

// Writes each proposal's box into its command's `selected` flag (leaving the
// page by Next or Back; toggling a box alone changes nothing).
void commitPerformancePage(HWND page);
