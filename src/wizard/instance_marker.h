// The single-instance marker: a named shared memory section that exists while
// a wizard runs. Only its existence matters to other processes.
#pragma once

#include <windows.h>

extern const char InstanceMarkerName[];

// True when a wizard of another process holds the marker.
bool IsAnotherInstanceRunning();
// Creates the marker and stores the frame's window handle in it.
void CreateInstanceMarker(HWND frame);
void ReleaseInstanceMarker();
