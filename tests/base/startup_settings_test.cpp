/*
 * Tests the startup bookkeeping under the program key. FirstRunBookkeeping treats only the exact
 * text "1" in FirstRun as a first run; it writes "0" back and resets Schedule to 0. Afterwards
 * LastCheckUpdate and LastUpdateData hold the moment in decimal seconds. UpdateCheckTiming sets
 * IsUpdateCheckDue once LastCheckUpdate is at least 30 days old, then stores the moment and sets
 * DaysSinceLastUpdate from LastUpdateData. Without the key, neither function writes anything.
 */
#include <gtest/gtest.h>

#include "base/globals.h"
#include "wizard/program_start.h"
#include "support/registry_fixture.h"

namespace {

const char Key[] = "Software\\Kestrova\\Vantrel";
const long long Now = 1800000000;
const long long Day = 86400;

class StartupSettings : public ::testing::Test {
  protected:
    void SetUp() override {
        // These flags are process globals and keep their values between tests.
        IsFirstRun = IsUpdateCheckDue = false;
        DaysSinceLastUpdate = -1;
    }
    RegistryOverride machine{HKEY_LOCAL_MACHINE};
};

TEST_F(StartupSettings, FirstRunIsExactlyTheTextOne) {
    struct {
        const char *stored;
        bool first;
    } cases[] = {{"1", true}, {"1 ", false}, {"0", false}, {"11", false}, {"123456789", false}};
    // A trailing space, "0", "11" and a long number all count as not a first run.
    for (auto &c : cases) {
        IsFirstRun = false;
        machine.setString(Key, "FirstRun", c.stored);
        machine.setDword(Key, "Schedule", 2);
        FirstRunBookkeeping(Now);
        EXPECT_EQ(IsFirstRun, c.first) << c.stored;
        EXPECT_EQ(machine.readString(Key, "FirstRun"), "0");
        EXPECT_EQ(machine.readDword(Key, "Schedule"), c.first ? 0u : 2u) << c.stored;
    }
    EXPECT_EQ(machine.readString(Key, "LastCheckUpdate"), "1800000000");
    EXPECT_EQ(machine.readString(Key, "LastUpdateData"), "1800000000");
}

TEST_F(StartupSettings, WithoutTheProgramKeyNothingIsWritten) {
    FirstRunBookkeeping(Now);
    UpdateCheckTiming(Now);
    EXPECT_FALSE(machine.keyExists(Key));
    EXPECT_FALSE(IsFirstRun);
    EXPECT_FALSE(IsUpdateCheckDue);
}

TEST_F(StartupSettings, UpdateCheckIsDueAfterThirtyDays) {
    machine.setString(Key, "LastUpdateData", std::to_string(Now - 45 * Day).c_str());

    // 30 days less an hour is not due: LastCheckUpdate is unchanged and DaysSinceLastUpdate stays
    // -1.
    machine.setString(Key, "LastCheckUpdate", std::to_string(Now - 30 * Day + 3600).c_str());
    UpdateCheckTiming(Now);
    EXPECT_FALSE(IsUpdateCheckDue) << "29 days and 23 hours";
    EXPECT_EQ(machine.readString(Key, "LastCheckUpdate"), std::to_string(Now - 30 * Day + 3600));
    EXPECT_EQ(DaysSinceLastUpdate, -1);

    machine.setString(Key, "LastCheckUpdate", std::to_string(Now - 30 * Day).c_str());
    UpdateCheckTiming(Now);
    // Exactly 30 days is due, and 45 days since LastUpdateData gives DaysSinceLastUpdate 45.
    EXPECT_TRUE(IsUpdateCheckDue);
    EXPECT_EQ(DaysSinceLastUpdate, 45);
    EXPECT_EQ(machine.readString(Key, "LastCheckUpdate"), "1800000000");
}

TEST_F(StartupSettings, MissingLastCheckStartsTheCount) {
    // Writing Schedule only creates the key, so the case tested is a missing LastCheckUpdate.
    machine.setDword(Key, "Schedule", 0);
    UpdateCheckTiming(Now);
    EXPECT_FALSE(IsUpdateCheckDue);
    EXPECT_EQ(machine.readString(Key, "LastCheckUpdate"), "1800000000");
}

} // namespace
