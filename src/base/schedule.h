// The scheduled check-up: whether a start with "-boot" is due, and storing the
// schedule chosen on the introduction page.
#pragma once

#include <windows.h>

// Seconds since 1 January 1970 (UTC), 64-bit on every Windows.
long long CurrentTimeSeconds();
// The minute number the schedule counts in: seconds / 60, as 32 bits.
DWORD MinuteNumber(long long seconds);

enum ScheduleKind { ScheduleNone = 0, ScheduleDaily = 1, ScheduleWeekly = 2, ScheduleMonthly = 3 };

// Whether a run is due at `nowSeconds` when the last one was let through at
// minute `scheduleTime`.
bool IsScheduledRunDue(DWORD schedule, DWORD scheduleTime, long long nowSeconds);

// Reads "Schedule" and "ScheduleTime", moves "ScheduleTime" on when a run is
// due, and tells whether this scheduled start may go on.
bool AllowScheduledStart(long long nowSeconds);

// Stores the introduction page's choice: `intervalIndex` 0 daily, 1 weekly,
// 2 monthly. A newly set or changed schedule counts from now.
void SaveSchedule(bool scheduleTicked, int intervalIndex, long long nowSeconds);
