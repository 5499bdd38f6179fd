// What every benchmark measures: wall-clock seconds and the process's peak
// memory.
#pragma once

#include <windows.h>
#include <psapi.h>

inline double now() {
    LARGE_INTEGER count, frequency;
    QueryPerformanceCounter(&count);
    QueryPerformanceFrequency(&frequency);
    return double(count.QuadPart) / double(frequency.QuadPart);
}

// The larger of the peak working set and the peak of committed private memory.
inline double peakMegabytes() {
    PROCESS_MEMORY_COUNTERS counters = {};
    counters.cb = sizeof counters;
    GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters);
    SIZE_T peak = counters.PeakWorkingSetSize > counters.PeakPagefileUsage
                      ? counters.PeakWorkingSetSize
                      : counters.PeakPagefileUsage;
    return double(peak) / (1024.0 * 1024.0);
}
