#pragma once

#include <windows.h>

// The analysis page: its start button runs the analysis worker, its list shows
// the steps, and Next opens once an analysis has completed on this visit.
INT_PTR CALLBACK AnalysisPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
