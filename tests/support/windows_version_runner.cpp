/*
 * Runs the current gtest test again in a child copy of this program so that Wine starts it with a
 * chosen Windows version, then judges the child from the parent. The parent looks up the
 * GetVersionEx answer expected for the name and writes the name as "Version" under the program's
 * AppDefaults key in the real HKEY_CURRENT_USER. It then starts itself filtered to this one test,
 * passing the version and a report-file path in two environment variables. The child sees a
 * matching variable, writes what GetVersionExA reports into the report file and returns true so
 * the body runs. The parent checks the child's exit code and compares the report with the expected
 * string.
 */
#include "support/windows_version_runner.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <windows.h>

#include "support/registry_fixture.h"

namespace {

// The child recognises itself when this variable equals the version it is asked for.
const char ChildVariable[] = "VANTREL_TEST_WINDOWS_VERSION";
// Where the child writes the version it was given by Wine.
const char ReportVariable[] = "VANTREL_TEST_VERSION_REPORT";

// What GetVersionEx says under each of Wine's version names:
// "platform major.minor".
struct KnownVersion {
    const char *name;
    const char *reported;
};
const KnownVersion KnownVersions[] = {
    {"win95", "1 4.0"},  {"win98", "1 4.10"}, {"winme", "1 4.90"},   {"nt351", "2 3.51"},
    {"nt40", "2 4.0"},   {"win2k", "2 5.0"},  {"winxp", "2 5.1"},    {"win2003", "2 5.2"},
    {"vista", "2 6.0"},  {"win7", "2 6.1"},
};

// Produces "platform major.minor", e.g. platform 2 with 6 and 1 gives "2 6.1", the form stored in
// KnownVersions; "no version" matches no entry.
std::string reportedVersion() {
    OSVERSIONINFOA info = {};
    info.dwOSVersionInfoSize = sizeof info;
    if (!GetVersionExA(&info))
        return "no version";
    return std::to_string(info.dwPlatformId) + " " + std::to_string(info.dwMajorVersion) + "." +
           std::to_string(info.dwMinorVersion);
}

std::string appDefaultsKey() {
    char exe[MAX_PATH];
    GetModuleFileNameA(nullptr, exe, sizeof exe);
    const char *name = strrchr(exe, '\\');
    return std::string("Software\\Wine\\AppDefaults\\") + (name ? name + 1 : exe);
}

} // namespace

bool UnderWindowsVersion(const char *version) {
    const char *childVersion = getenv(ChildVariable);
    // A variable naming a different version falls through to the parent path below.
    if (childVersion && strcmp(childVersion, version) == 0) {
        // Tell the parent which version this process really got.
        if (const char *report = getenv(ReportVariable)) {
            if (FILE *file = fopen(report, "w")) {
                fputs(reportedVersion().c_str(), file);
                fclose(file);
            }
        }
        return true;
    }
    const char *expected = nullptr;
    for (const KnownVersion &known : KnownVersions)
        if (strcmp(known.name, version) == 0)
            expected = known.reported;
    if (!expected) {
        ADD_FAILURE() << "no known version numbers for \"" << version << "\"";
        return false;
    }

    const ::testing::TestInfo *test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string filter = std::string(test->test_suite_name()) + "." + test->name();

    // The version belongs in the real HKEY_CURRENT_USER, also while a test
    // fixture redirects it.
    HKEY redirected = RegistryOverride::activeScratch(HKEY_CURRENT_USER);
    // The fixture's redirection is lifted only while the key is created and then put back; the
    // open handle still refers to the real hive.
    if (redirected)
        RegOverridePredefKey(HKEY_CURRENT_USER, nullptr);
    std::string keyPath = appDefaultsKey();
    HKEY key;
    EXPECT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, keyPath.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &key, nullptr),
              ERROR_SUCCESS);
    if (redirected)
        RegOverridePredefKey(HKEY_CURRENT_USER, redirected);
    RegSetValueExA(key, "Version", 0, REG_SZ, reinterpret_cast<const BYTE *>(version),
                   static_cast<DWORD>(strlen(version) + 1));

    char exe[MAX_PATH];
    GetModuleFileNameA(nullptr, exe, sizeof exe);
    std::string commandLine = std::string("\"") + exe + "\" --gtest_filter=" + filter;
    char temp[MAX_PATH], report[MAX_PATH];
    GetTempPathA(sizeof temp, temp);
    // GetTempFileNameA creates the file, so it is deleted at once: the report then exists only if
    // the child's body ran.
    GetTempFileNameA(temp, "ver", 0, report);
    DeleteFileA(report);
    SetEnvironmentVariableA(ChildVariable, version);
    SetEnvironmentVariableA(ReportVariable, report);
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    // The child gets the environment as it is at this call, so the two variables set just before
    // reach it and are cleared straight after.
    BOOL started = CreateProcessA(nullptr, &commandLine[0], nullptr, nullptr, TRUE, 0, nullptr,
                                  nullptr, &startup, &process);
    SetEnvironmentVariableA(ChildVariable, nullptr);
    SetEnvironmentVariableA(ReportVariable, nullptr);

    // Stays 1 when the child never started, so the exit-code check fails as well.
    DWORD exitCode = 1;
    if (started) {
        if (WaitForSingleObject(process.hProcess, 120000) != WAIT_OBJECT_0) {
            TerminateProcess(process.hProcess, 1);
            ADD_FAILURE() << filter << " did not end within 120 s under " << version;
        }
        GetExitCodeProcess(process.hProcess, &exitCode);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
    RegDeleteValueA(key, "Version");
    RegCloseKey(key);

    EXPECT_TRUE(started) << "cannot start the test again under " << version;
    EXPECT_EQ(exitCode, 0u) << filter << " failed under " << version << " (see its output above)";
    // The child must have run the body, and under the version asked for: a
    // filter that matched nothing, or a Wine that ignored the setting, would
    // otherwise pass unseen.
    std::string reported = "nothing (the test body did not run)";
    if (FILE *file = fopen(report, "r")) {
        // Reads at most 63 characters; an empty report leaves the line empty.
        char line[64] = "";
        fgets(line, sizeof line, file);
        fclose(file);
        reported = line;
    }
    DeleteFileA(report);
    EXPECT_EQ(reported, expected) << filter << ": the child asked for " << version
                                  << " reported the version \"platform major.minor\"";
    // The parent always returns false, so the caller skips the body it has already run in the
    // child.
    return false;
}
