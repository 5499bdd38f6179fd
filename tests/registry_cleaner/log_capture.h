// A program folder of the test's own with the log open in it, so that a test
// can read exactly the lines the code under test wrote.
#pragma once

#include <cstring>
#include <gtest/gtest.h>
#include <string>

#include "base/globals.h"
#include "base/log.h"
#include "support/scratch_folder.h"

class LoggedTest : public ::testing::Test {
  protected:
    void SetUp() override {
        CancelRequested = false;
        strcpy(ModuleDirectory, logFolder.path().c_str());
        LogOpen();
        takeLog(); // the run header
    }
    void TearDown() override {
        LogClose();
        CancelRequested = false;
    }
    // The lines written since the last call, with "\n" line ends.
    std::string takeLog() {
        LogFlush();
        std::string text = ReadFileBytes(logFolder / "vantrel_log.txt");
        std::string lines;
        for (size_t i = logStart; i < text.size(); ++i)
            if (text[i] != '\r')
                lines += text[i];
        logStart = text.size();
        return lines;
    }
    ScratchFolder logFolder;
    size_t logStart = 0;
};
