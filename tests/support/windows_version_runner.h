// Runs a test body under a chosen Windows version. Wine decides the version a
// process sees when it starts (HKCU\Software\Wine, value "Version", or the same
// value under AppDefaults\<program>.exe), so the test runs again in a child
// process of this test program with the version set for it:
//
//     TEST(Version, Win98) {
//         if (!UnderWindowsVersion("win98"))
//             return;            // the parent: the child ran the body
//         EXPECT_TRUE(IsWin98OrLater());
//     }
//
// In the parent it returns false after the child has ended, and fails the test
// when the child failed, did not run the body, or was given another version
// than the one asked for; in the child it returns true. Names: win95, win98,
// winme, nt351, nt40, win2k, winxp, win2003, vista, win7 (Wine's names). Registry
// fixtures of the test may already be in place: the version is written to the
// real HKEY_CURRENT_USER all the same.
#pragma once

bool UnderWindowsVersion(const char *version);
