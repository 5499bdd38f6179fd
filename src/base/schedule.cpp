/*
 * Decides whether a scheduled start may run, and stores the chosen schedule as two DWORD settings
 * under the settings key. Times are counted in minutes since 1970. Every change reaches the
 * registry when its RegDwordValue goes out of scope.
 */
#include "base/schedule.h"

#include <ctime>

#include "base/globals.h"
#include "base/registry_value.h"

long long CurrentTimeSeconds() {
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    ULARGE_INTEGER ticks;
    ticks.LowPart = now.dwLowDateTime;
    ticks.HighPart = now.dwHighDateTime;
    // 100 ns ticks since 1601 to seconds since 1970.
    return static_cast<long long>(ticks.QuadPart / 10000000ULL) - 11644473600LL;
}

DWORD MinuteNumber(long long seconds) {
    return static_cast<DWORD>(seconds / 60);
}

namespace {

// One calendar month after `seconds`, in local time; the day of the month is
// kept and normalised by the calendar (31 January + 1 month = 3 March).
// -1 when the calendar conversion fails.
long long oneMonthLater(long long seconds) {
    time_t start = static_cast<time_t>(seconds);
    struct tm *local = localtime(&start);
    if (!local)
        return -1;
    struct tm later = *local;
    later.tm_mon += 1;
    if (later.tm_mon > 11) {
        later.tm_mon = 0;
        later.tm_year += 1;
    }
    time_t result = mktime(&later);
    return result == static_cast<time_t>(-1) ? -1 : static_cast<long long>(result);
}

} // namespace

bool IsScheduledRunDue(DWORD schedule, DWORD scheduleTime, long long nowSeconds) {
    // The subtraction is unsigned: with scheduleTime 1000 and now at minute 2441 it gives 1441,
    // more than 1440, so a daily run is due; exactly 1440 is not yet due.
    DWORD elapsedMinutes = MinuteNumber(nowSeconds) - scheduleTime;
    switch (schedule) {
    case ScheduleDaily:
        return elapsedMinutes > 1440;
    case ScheduleWeekly:
        return elapsedMinutes > 10080;
    case ScheduleMonthly: {
        // A monthly schedule is measured on the calendar from the stored minute, converted back to
        // seconds, not by a fixed count of minutes.
        long long next = oneMonthLater(static_cast<long long>(scheduleTime) * 60);
        return next != -1 && nowSeconds > next;
    }
    default:
        return false;
    }
}

bool AllowScheduledStart(long long nowSeconds) {
    RegDwordValue schedule(HKEY_LOCAL_MACHINE, SettingsKeyPath, "Schedule", 0);
    if (schedule.value == ScheduleNone)
        return false; // releasing writes "Schedule" back as 0
    RegDwordValue scheduleTime(HKEY_LOCAL_MACHINE, SettingsKeyPath, "ScheduleTime", 0);
    bool due = IsScheduledRunDue(schedule.value, scheduleTime.value, nowSeconds);
    // The new minute is written when scheduleTime is destroyed; when no run is due, the old value
    // is stored unchanged.
    if (due)
        scheduleTime.value = MinuteNumber(nowSeconds);
    return due;
}

void SaveSchedule(bool scheduleTicked, int intervalIndex, long long nowSeconds) {
    RegDwordValue schedule(HKEY_LOCAL_MACHINE, SettingsKeyPath, "Schedule", 0);
    // Index 0 gives ScheduleDaily, 1 weekly and 2 monthly; unticked gives ScheduleNone.
    DWORD chosen = scheduleTicked ? static_cast<DWORD>(intervalIndex + 1) : 0;
    // Keeping the same schedule keeps its count. scheduleTime is written when this block ends,
    // before schedule is written.
    if (chosen != schedule.value && chosen != 0) {
        RegDwordValue scheduleTime(HKEY_LOCAL_MACHINE, SettingsKeyPath, "ScheduleTime", 0);
        scheduleTime.value = MinuteNumber(nowSeconds);
    }
    schedule.value = chosen;
}
