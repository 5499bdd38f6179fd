#include "support/windows_version_runner.h"

#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <windows.h>

#include "support/registry_fixture.h"

namespace {

const char ChildVariable[] = "VANTREL_TEST_WINDOWS_VERSION";

std::string appDefaultsKey() {
    char exe[MAX_PATH];
    GetModuleFileNameA(nullptr, exe, sizeof exe);
    const char *name = strrchr(exe, '\\');
    return std::string("Software\\Wine\\AppDefaults\\") + (name ? name + 1 : exe);
}

} // namespace

bool UnderWindowsVersion(const char *version) {
    const char *childVersion = getenv(ChildVariable);
    if (childVersion && strcmp(childVersion, version) == 0)
        return true;

    const ::testing::TestInfo *test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string filter = std::string(test->test_suite_name()) + "." + test->name();

    // The version belongs in the real HKEY_CURRENT_USER, also while a test
    // fixture redirects it.
    HKEY redirected = RegistryOverride::activeScratch(HKEY_CURRENT_USER);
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
    SetEnvironmentVariableA(ChildVariable, version);
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    BOOL started = CreateProcessA(nullptr, &commandLine[0], nullptr, nullptr, TRUE, 0, nullptr,
                                  nullptr, &startup, &process);
    SetEnvironmentVariableA(ChildVariable, nullptr);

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
    return false;
}
