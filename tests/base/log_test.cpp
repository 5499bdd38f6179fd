/*
 * Tests the log file vantrel_log.txt in ModuleDirectory. LogOpen writes a header with the product
 * version, start time, Windows version and RAM, and LogClose writes the Done line; lines written
 * with \n reach the file as \r\n. An old log of at most MaxLogSize bytes is appended to, while a
 * bigger one is replaced by a note giving its size. A log that cannot be opened leaves LogStream
 * null and the write and close calls still return, and lines from two threads come out whole.
 */
#include <gtest/gtest.h>
#include <regex>

#include "base/globals.h"
#include "base/log.h"
#include "support/scratch_folder.h"

namespace {

// Each of the two threads writes 500 lines, 1000 in all, which the interleaving test counts.
DWORD WINAPI writer(void *tag) {
    for (int i = 0; i < 500; ++i)
        LogWrite("* thread %s line %d of a long enough text to be written in pieces\n",
                 static_cast<const char *>(tag), i);
    return 0;
}

// Points the program folder at a scratch folder for one test.
class LogTest : public ::testing::Test {
  protected:
    // A fixed version and RAM size make those parts of the header exact for the regular
    // expression.
    void SetUp() override {
        strcpy(ModuleDirectory, folder.path().c_str());
        strcpy(ProductVersion, "1.5.10.0");
        TotalRamMB = 512;
    }
    void TearDown() override {
        // Closes a log that a failed test left open.
        if (LogStream)
            LogClose();
    }
    std::string logPath() const { return folder / "vantrel_log.txt"; }
    ScratchFolder folder;
};

TEST_F(LogTest, NewLogStartsWithTheHeader) {
    LogOpen();
    LogWrite("-- Starting analysis --\n");
    LogClose();

    std::string log = ReadFileBytes(logPath());
    // The header opens with an empty line; the start time has the asctime layout, where a day of
    // the month below 10 is padded with a space.
    std::regex header("\r\n"
                      "====== Kestrova Vantrel 1\\.5\\.10\\.0 ======\r\n"
                      "Started: (Mon|Tue|Wed|Thu|Fri|Sat|Sun) [A-Z][a-z]{2} [ 0-9]\\d "
                      "\\d\\d:\\d\\d:\\d\\d \\d{4}\r\n"
                      "Windows \\d+\\.\\d+\\.\\d+ [^\r\n]*; 512MB RAM\r\n"
                      "\r\n"
                      "-- Starting analysis --\r\n"
                      "====== Done ======\r\n");
    EXPECT_TRUE(std::regex_match(log, header)) << log;
}

TEST_F(LogTest, RunsAppendUpToTheSizeLimit) {
    for (long long size : {MaxLogSize, MaxLogSize + 1}) {
        folder.write("vantrel_log.txt", std::string(static_cast<size_t>(size), 'x'));
        LogOpen();
        LogClose();
        std::string log = ReadFileBytes(logPath());
        // At exactly MaxLogSize the old bytes stay and the new header follows after a blank line.
        // One byte more and the note gives the old size, 2097153, so MaxLogSize is 2097152.
        if (size == MaxLogSize) {
            EXPECT_EQ(log.substr(0, static_cast<size_t>(size)), std::string(size, 'x'));
            EXPECT_EQ(log.substr(static_cast<size_t>(size), 8), "\r\n======");
        } else {
            EXPECT_EQ(log.rfind("(Truncated old log, 2097153 bytes)\r\n\r\n====== Kestrova", 0), 0u)
                << log.substr(0, 80);
            EXPECT_EQ(log.find('x'), std::string::npos) << "nothing of the old log remains";
        }
    }
}

TEST_F(LogTest, UnwritableLogMeansNoLogAndNoFailure) {
    // A folder with that name makes opening the file fail.
    folder.makeFolder("vantrel_log.txt"); // a folder where the file should be
    LogOpen();
    EXPECT_EQ(LogStream, nullptr);
    LogWrite("* a line that goes nowhere %d\n", 1);
    LogWriteText("text\n");
    LogClose();
}

TEST_F(LogTest, LinesOfThreadsNeverInterleave) {
    LogOpen();
    HANDLE threads[2] = {
        CreateThread(nullptr, 0, writer, const_cast<char *>("A"), 0, nullptr),
        CreateThread(nullptr, 0, writer, const_cast<char *>("B"), 0, nullptr)};
    WaitForMultipleObjects(2, threads, TRUE, 30000);
    CloseHandle(threads[0]);
    CloseHandle(threads[1]);
    LogClose();

    std::string log = ReadFileBytes(logPath());
    std::regex line("\\* thread [AB] line \\d+ of a long enough text to be written in pieces");
    int count = 0;
    size_t start = 0;
    // Splits the text on "\r\n" and checks only lines starting with "* thread"; each must match in
    // full, so no other thread's text broke into it.
    for (size_t end; (end = log.find("\r\n", start)) != std::string::npos; start = end + 2) {
        std::string text = log.substr(start, end - start);
        if (text.rfind("* thread", 0) == 0) {
            EXPECT_TRUE(std::regex_match(text, line)) << text;
            ++count;
        }
    }
    EXPECT_EQ(count, 1000);
}

} // namespace
