/*
 * Checks the Windows version predicates, OsCodeName and the NT globals under each Wine version
 * setting; a case whose version is not the one running returns without checks. Later systems map
 * onto older code names: Server 2003 reports winxp, and NT 3.51 and Windows 7 report winnt.
 */
#include <gtest/gtest.h>

#include "base/globals.h"
#include "wizard/program_start.h"
#include "base/windows_version.h"
#include "support/windows_version_runner.h"

namespace {

struct VersionCase {
    const char *wineVersion;
    const char *codeName;
    // IsWin9x, IsWin95, IsWin98OrLater, IsWinMe, IsWinNT, IsWinNT4, IsWin2000, IsWinXP
    bool predicates[8];
    // True where the NT minor version is not zero (3.51, 5.1, 5.2 and 6.1) and false for 4.0 and
    // 5.0.
    bool isNtMinorNonZero;
};

class WindowsVersion : public ::testing::TestWithParam<VersionCase> {};

TEST_P(WindowsVersion, PredicatesAndCodeName) {
    const VersionCase &c = GetParam();
    if (!UnderWindowsVersion(c.wineVersion))
        return;
    bool actual[8] = {IsWin9x(),  IsWin95(),  IsWin98OrLater(), IsWinMe(),
                      IsWinNT(),  IsWinNT4(), IsWin2000(),      IsWinXP()};
    const char *names[8] = {"IsWin9x",  "IsWin95",  "IsWin98OrLater", "IsWinMe",
                            "IsWinNT",  "IsWinNT4", "IsWin2000",      "IsWinXP"};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(actual[i], c.predicates[i]) << names[i];
    EXPECT_STREQ(OsCodeName(), c.codeName);

    InitProcessValues();
    // IsNT must agree with IsWinNT, index 4 of the table.
    EXPECT_EQ(IsNT, c.predicates[4]);
    EXPECT_EQ(IsNtMinorNonZero, c.isNtMinorNonZero);
}

// Each case is named after its Wine version.
INSTANTIATE_TEST_SUITE_P(
    UnderWine, WindowsVersion,
    ::testing::Values(
        VersionCase{"win95", "win95", {1, 1, 0, 0, 0, 0, 0, 0}, false},
        VersionCase{"win98", "win98", {1, 0, 1, 0, 0, 0, 0, 0}, false},
        VersionCase{"winme", "winme", {1, 0, 1, 1, 0, 0, 0, 0}, false},
        VersionCase{"nt351", "winnt", {0, 0, 0, 0, 1, 0, 0, 0}, true},
        VersionCase{"nt40", "winnt4", {0, 0, 0, 0, 1, 1, 0, 0}, false},
        VersionCase{"win2k", "win2k", {0, 0, 0, 0, 1, 0, 1, 0}, false},
        VersionCase{"winxp", "winxp", {0, 0, 0, 0, 1, 0, 0, 1}, true},
        VersionCase{"win2003", "winxp", {0, 0, 0, 0, 1, 0, 0, 1}, true},
        VersionCase{"win7", "winnt", {0, 0, 0, 0, 1, 0, 0, 0}, true}),
    [](const ::testing::TestParamInfo<VersionCase> &info) { return info.param.wineVersion; });

} // namespace
