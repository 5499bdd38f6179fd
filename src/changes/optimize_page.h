// The optimize page: "btnOptimize" starts the apply pass; its step list and
// progress bar show the areas as they are changed.
#pragma once

#include <windows.h>

INT_PTR CALLBACK OptimizePageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
