// The registry page: one row per kind of registry problem found, each with a
// box deciding whether the apply pass repairs it; and its two dialogs, the
// read-only list of a kind's keys and the choice of single broken
// installations.
#pragma once

#include <vector>
#include <windows.h>

#include "analysis/findings.h"

INT_PTR CALLBACK RegistryPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);

// Rebuilds the rows from Findings.
void fillRegistryPage(HWND page);
// Writes the rows' ticks into Findings.
void commitRegistryPage(HWND page);
// Opens the dialog of the row's category.
void showRegistryDetails(HWND page, int row);
// The modal list of the keys of `findings`; changes nothing.
void showKeyList(HWND owner, const std::vector<RegistryCommand> &findings);
// The modal choice of single broken installations (CDlgBrokenInstallations).
void showBrokenPrograms(HWND owner);
