// A program folder of the test's own with the log captured, so that a test
// can read exactly the lines the code under test wrote.
#pragma once

#include <cstring>
#include <gtest/gtest.h>
#include <string>

#include "base/globals.h"
#include "support/captured_log.h"
#include "support/scratch_folder.h"

class LoggedTest : public ::testing::Test {
  protected:
    void SetUp() override {
        CancelRequested = false;
        strcpy(ModuleDirectory, logFolder.path().c_str());
    }
    void TearDown() override { CancelRequested = false; }
    // The lines written since the last call, with "\n" line ends.
    std::string takeLog() { return captured.take(); }
    // Every line written since the test began, with "\n" line ends.
    std::string wholeLog() const { return captured.text(); }
    ScratchFolder logFolder;
    CapturedLog captured;
};
