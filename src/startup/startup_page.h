// The startup page: every blacklisted startup entry with its command and the
// place it starts from, each with a check box; unticked entries are kept.
// A click on a row opens the vendor's page about that program.
#pragma once

#include <string>
#include <vector>
#include <windows.h>

#include "analysis/findings.h"

INT_PTR CALLBACK StartupPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);

// Rebuilds the list from Findings; shows "stNoProblems" instead of an empty list.
void fillStartupList(HWND page);
// Writes the rows' check boxes into the entries' `selected` flags.
void saveStartupChecks(HWND page);
// Opens the details page for the program of a list row.
void showProgramDetails(HWND page, int row);

// One row of the page, without windows: the entry it stands for (the list's
// number in list order, 0 to 10, and the entry's index) and its three texts.
struct StartupRow {
    int list;
    size_t index;
    std::string name, fullPath, where;
    bool selected;
};
std::vector<StartupRow> startupRows(const StartupLists &startup);
// Sets the `selected` flag of the entry a row stands for.
void setRowSelected(StartupLists &startup, int list, size_t index, bool selected);

// The program name of the details page for a row's command: lower case, cut
// after the first ".exe", without the drive, at most 60 bytes.
std::string detailsProgramName(const std::string &fullPath);
// The details page's address for a command, the name percent-encoded.
std::string programDetailsAddress(const std::string &fullPath);
// Every byte but letters, digits and "-._~" as %XX.
std::string percentEncode(const std::string &text);
