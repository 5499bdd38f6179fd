/*
 * Tests when a scheduled run is due. MinuteNumber turns a moment in seconds into a DWORD minute
 * count. IsScheduledRunDue needs strictly more than 1440 minutes for daily, 10080 for weekly, and
 * a moment strictly after one calendar month for monthly. AllowScheduledStart reads Schedule and
 * ScheduleTime under the program key and moves ScheduleTime to now only for a due run.
 * SaveSchedule restarts ScheduleTime only when the stored schedule changes.
 */
#include <ctime>
#include <gtest/gtest.h>

#include "base/schedule.h"
#include "support/registry_fixture.h"

namespace {

const char Key[] = "Software\\Kestrova\\Vantrel";

// Seconds of a local calendar time.
long long localSeconds(int year, int month, int day, int hour = 12, int minute = 0) {
    struct tm t = {};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    // tm_isdst -1 lets mktime work out daylight saving itself, so the result is the local
    // wall-clock time asked for.
    t.tm_isdst = -1;
    return static_cast<long long>(mktime(&t));
}

TEST(Schedule, DailyAndWeeklyNeedStrictlyMoreThanTheInterval) {
    const long long now = 1800000000; // a fixed moment keeps the arithmetic exact
    const DWORD minute = MinuteNumber(now);
    struct {
        DWORD schedule, minutesAgo;
        bool due;
    } cases[] = {{ScheduleDaily, 1440, false},  {ScheduleDaily, 1441, true},
                 {ScheduleWeekly, 10080, false}, {ScheduleWeekly, 10081, true},
                 {ScheduleNone, 100000, false},  {7, 100000, false},
                 // a time in the future wraps in 32 bits and counts as long ago
                 {ScheduleDaily, static_cast<DWORD>(-5), true}};
    // For the last case, the minute 5 ahead makes the unsigned difference 4294967291 minutes, far
    // more than a day, so the run is due.
    for (auto &c : cases)
        EXPECT_EQ(IsScheduledRunDue(c.schedule, minute - c.minutesAgo, now), c.due)
            << c.schedule << " " << c.minutesAgo;
}

TEST(Schedule, MonthlyIsOneCalendarMonthNormalised) {
    struct {
        int year;
        int dueDay; // in March, after a run on 31 January
    } cases[] = {{2025, 3}, {2024, 2}};
    // 31 January plus one month is 31 February, which mktime normalises to 3 March in 2025 and to
    // 2 March in the leap year 2024. The exact moment is not due, one second later is, and a day
    // earlier is not.
    for (auto &c : cases) {
        DWORD last = MinuteNumber(localSeconds(c.year, 1, 31));
        long long due = localSeconds(c.year, 3, c.dueDay);
        EXPECT_FALSE(IsScheduledRunDue(ScheduleMonthly, last, due)) << c.year << ": not strictly later";
        EXPECT_TRUE(IsScheduledRunDue(ScheduleMonthly, last, due + 1)) << c.year;
        EXPECT_FALSE(IsScheduledRunDue(ScheduleMonthly, last, due - 86400)) << c.year;
    }
    DWORD december = MinuteNumber(localSeconds(2025, 12, 15));
    // Across a year end, from 15 December to 15 January: not due at the exact moment, due one
    // minute after.
    EXPECT_FALSE(IsScheduledRunDue(ScheduleMonthly, december, localSeconds(2026, 1, 15)));
    EXPECT_TRUE(IsScheduledRunDue(ScheduleMonthly, december, localSeconds(2026, 1, 15) + 60));
}

class ScheduledStart : public ::testing::Test {
  protected:
    RegistryOverride machine{HKEY_LOCAL_MACHINE};
    const long long now = 1800000000;
};

TEST_F(ScheduledStart, NoScheduleEndsAndLeavesScheduleZero) {
    // With no Schedule value the start is refused, the default 0 is written back and ScheduleTime
    // is not written.
    EXPECT_FALSE(AllowScheduledStart(now));
    EXPECT_EQ(machine.readDword(Key, "Schedule"), 0u) << "written back, key created";
    EXPECT_FALSE(machine.valueExists(Key, "ScheduleTime"));
}

TEST_F(ScheduledStart, DueRunMovesScheduleTimeOn) {
    machine.setDword(Key, "Schedule", ScheduleDaily);
    // Exactly 1440 minutes is not due and leaves ScheduleTime as it was; 1441 minutes is due and
    // sets it to the current minute.
    machine.setDword(Key, "ScheduleTime", MinuteNumber(now) - 1440);
    EXPECT_FALSE(AllowScheduledStart(now));
    EXPECT_EQ(machine.readDword(Key, "ScheduleTime"), MinuteNumber(now) - 1440);

    machine.setDword(Key, "ScheduleTime", MinuteNumber(now) - 1441);
    EXPECT_TRUE(AllowScheduledStart(now));
    EXPECT_EQ(machine.readDword(Key, "ScheduleTime"), MinuteNumber(now));
    EXPECT_EQ(machine.readDword(Key, "Schedule"), (DWORD)ScheduleDaily);
}

TEST_F(ScheduledStart, SavingTheScheduleRestartsItsCountOnlyWhenItChanges) {
    const DWORD old = 12345;
    struct {
        DWORD stored;
        bool ticked;
        int interval;
        DWORD schedule, scheduleTime;
    } cases[] = {
        {ScheduleWeekly, true, 2, ScheduleMonthly, MinuteNumber(now)}, // weekly to monthly
        {ScheduleWeekly, false, 1, ScheduleNone, old},                 // switched off
        {ScheduleWeekly, true, 1, ScheduleWeekly, old},                // unchanged
        {ScheduleNone, true, 0, ScheduleDaily, MinuteNumber(now)},     // switched on
    };
    // In these cases the interval index 0, 1 and 2 gives daily, weekly and monthly, and an
    // unticked box gives ScheduleNone with the old time kept.
    for (auto &c : cases) {
        machine.setDword(Key, "Schedule", c.stored);
        machine.setDword(Key, "ScheduleTime", old);
        SaveSchedule(c.ticked, c.interval, now);
        EXPECT_EQ(machine.readDword(Key, "Schedule"), c.schedule);
        EXPECT_EQ(machine.readDword(Key, "ScheduleTime"), c.scheduleTime);
    }
}

} // namespace
