// The Internet page: the proposed changes to the TCP/IP and Internet settings
// with their current and recommended values, the measured download rate and
// ping, and one check box that decides whether the changes are applied.
#pragma once

#include <windows.h>

INT_PTR CALLBACK InternetPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);

// Fills the list and the measurement lines from the findings; the list is
// usable only while the box is ticked. The first fill of a visit also sets
// the box from the findings' switch.
void fillInternetPage(HWND page, bool firstFill);

// Writes the box into the findings' switch and every proposed change.
void commitInternetPage(HWND page);
