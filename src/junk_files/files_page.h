// The files page: the junk found in the Internet cache, the recycle bins and
// the temporary folders, with what is selected of each; and the file list
// that picks single bins or files.
#pragma once

#include <vector>
#include <windows.h>

#include "analysis/findings.h"

INT_PTR CALLBACK FilesPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);

// Brings every control of the page in line with the findings; on the first
// display also enables or disables the boxes by whether anything was found.
void refreshFilesPage(HWND page, bool firstDisplay);

// Runs the file-list dialog on `list`; true when the user pressed OK (the
// records then carry the rows' ticks).
bool showFileList(HWND parent, std::vector<JunkFile> &list, const char *title);
