// What the startup tests share: the eleven places made empty and filled as a
// test needs them, with everything put back afterwards.
#pragma once

#include <gtest/gtest.h>
#include <string>
#include <vector>
#include <windows.h>

#include "analysis/findings.h"
#include "changes/progress.h"
#include "startup/startup_blacklist.h"
#include "startup/startup_entries.h"
#include "support/captured_log.h"
#include "support/recording_views.h"
#include "support/registry_fixture.h"
#include "support/scratch_folder.h"
#include "support/win_ini_guard.h"

// The patterns of tests/startup/data/startup.txt, which the service serves.
const std::vector<std::string> TestBlacklist = {"agent.exe", "Quick Launcher.exe", "QTTASK.EXE",
                                                "tkbell.exe"};

extern const char RunKey[];         // "SOFTWARE\...\Run"
extern const char RunOnceKey[];     // "SOFTWARE\...\RunOnce"
extern const char RunOnceExKey[];   // "SOFTWARE\...\RunOnceEx"
extern const char RunServicesKey[]; // "SOFTWARE\...\RunServices"

// Empty Run keys (both hives redirected), the prefix's win.ini and Startup
// folders kept as they were, and a folder for the programs that shortcuts
// point to.
class StartupPlaces : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // A shortcut in the user's (or all users') Startup folder to a program
    // file made in `programs`; returns the shortcut's path.
    std::string shortcut(bool allUsers, const std::string &title, const std::string &program);
    // A plain file in a Startup folder; returns its path.
    std::string folderFile(bool allUsers, const std::string &name, const std::string &content);
    std::string programPath(const std::string &program) const { return programs / program; }

    CommandTest blacklisted() const {
        return [](const std::string &command) { return isBlacklisted(command, TestBlacklist); };
    }

    RegistryOverride user{HKEY_CURRENT_USER};
    RegistryOverride machine{HKEY_LOCAL_MACHINE};
    WinIniGuard winIni;
    ScratchFolder programs;
    CapturedLog log;
    std::string localFolder, commonFolder;
    StartupLists found;

  private:
    std::vector<std::string> made_;
    bool comInitialised_ = false;
};
