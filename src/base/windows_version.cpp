/*
 * Classifies the running Windows from GetVersionExA. Every predicate fills a fresh OSVERSIONINFOA
 * through isPlatform. OsCodeName tries the predicates from the most specific version to the least.
 */
#include "base/windows_version.h"

#include <windows.h>

namespace {

bool queryVersion(OSVERSIONINFOA &version) {
    // Zeroing first means a failed call leaves the platform and version numbers at 0, so no
    // predicate matches.
    ZeroMemory(&version, sizeof version);
    version.dwOSVersionInfoSize = sizeof version;
    return GetVersionExA(&version) != FALSE;
}

bool isPlatform(DWORD platform, OSVERSIONINFOA &version) {
    return queryVersion(version) && version.dwPlatformId == platform;
}

} // namespace

bool IsWin9x() {
    OSVERSIONINFOA v;
    return isPlatform(VER_PLATFORM_WIN32_WINDOWS, v);
}

bool IsWin95() {
    OSVERSIONINFOA v;
    return isPlatform(VER_PLATFORM_WIN32_WINDOWS, v) && v.dwMajorVersion == 4 &&
           v.dwMinorVersion == 0;
}

bool IsWin98OrLater() {
    OSVERSIONINFOA v;
    return isPlatform(VER_PLATFORM_WIN32_WINDOWS, v) &&
           (v.dwMajorVersion > 4 || (v.dwMajorVersion == 4 && v.dwMinorVersion > 0));
}

bool IsWinMe() {
    OSVERSIONINFOA v;
    return isPlatform(VER_PLATFORM_WIN32_WINDOWS, v) &&
           (v.dwMajorVersion > 4 || (v.dwMajorVersion == 4 && v.dwMinorVersion >= 90));
}

bool IsWinNT() {
    OSVERSIONINFOA v;
    return isPlatform(VER_PLATFORM_WIN32_NT, v);
}

bool IsWinNT4() {
    OSVERSIONINFOA v;
    return isPlatform(VER_PLATFORM_WIN32_NT, v) && v.dwMajorVersion == 4;
}

bool IsWin2000() {
    OSVERSIONINFOA v;
    return isPlatform(VER_PLATFORM_WIN32_NT, v) && v.dwMajorVersion == 5 && v.dwMinorVersion == 0;
}

bool IsWinXP() {
    OSVERSIONINFOA v;
    return isPlatform(VER_PLATFORM_WIN32_NT, v) && v.dwMajorVersion == 5 && v.dwMinorVersion != 0;
}

const char *OsCodeName() {
    if (IsWin95())
        return "win95";
    // Me is tested before IsWin98OrLater, which also holds for 4.90. win9x catches any 9x version
    // the earlier tests leave.
    if (IsWinMe())
        return "winme";
    if (IsWin98OrLater())
        return "win98";
    if (IsWin9x())
        return "win9x";
    // On NT, XP and 2000 are tested before NT4, and winnt takes any other NT version, such as 6.0.
    if (IsWinXP())
        return "winxp";
    if (IsWin2000())
        return "win2k";
    if (IsWinNT4())
        return "winnt4";
    if (IsWinNT())
        return "winnt";
    return "unknown";
}
