/*
 * Tests the two HTTP helpers against the local test service. GetUrl makes one blocking fetch into
 * the caller's buffer and logs the URL and the text it returned. UrlDownload runs a transfer on
 * its own thread, reports progress through a callback, and after wait() exposes the received bytes
 * and the announced length. Misbehaving service paths cover answers with no length, bodies that
 * are too long or too short, and stalls that must end within the time-out. GetComputerId must
 * create a 16-byte binary value once and format it as 32 hex digits.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <vector>

#include "base/globals.h"
#include "base/http_fetch.h"
#include "support/test_paths.h"
#include "support/vendor_service.h"

namespace {

class GetUrlTest : public VendorServiceTest {};

TEST_F(GetUrlTest, OneReadIntoTheCallersBufferAndTwoLogLines) {
    struct Case {
        const char *path;
        bool result;
        std::string text;
    };
    const Case cases[] = {
        {"/utilities/rwin.asp?LanSpeed=lanmax&lbspeed=0&ubspeed=0&download=8000&upload=0"
         "&ping=50&os=winxp&prevRWIN=0&ComputerId=0",
         true, "51100"},
        {"/misbehave/text", true, "not a number\n"},
        {"/misbehave/empty", false, ""},
        // No length, ends when the connection closes.
        {"/misbehave/no-length", true, "64240\n"},
        // A long answer is cut at the buffer.
        {"/misbehave/huge", true, std::string("1234567890").substr(0, 10)},
    };
    for (const Case &c : cases) {
        std::string url = this->url(c.path);
        // Two bytes beyond the 1024 passed: the first may take the terminating zero, and the
        // second must keep its '#' to show that nothing was written further.
        std::vector<char> buffer(1024 + 2, '#');
        bool result = GetUrl(url.c_str(), buffer.data(), 1024);
        EXPECT_EQ(result, c.result) << c.path;
        std::string text = buffer.data();
        EXPECT_EQ(buffer[1025], '#') << c.path << ": wrote past maximum + 1";
        if (std::string(c.path) == "/misbehave/huge") {
            EXPECT_GT(text.size(), 0u);
            EXPECT_LE(text.size(), 1024u);
            EXPECT_EQ(text.substr(0, 10), c.text);
        } else {
            EXPECT_EQ(text, c.text) << c.path;
        }
        std::string logged;
        // Each newline of the returned text appears as CR LF in the log, so the expected log lines
        // are built the same way.
        for (char ch : text)
            logged += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
        std::string lines = "--> GetURL " + url + "\r\n--> (returned " +
                            std::to_string(text.size()) + " chars) " + logged + "\r\n";
        EXPECT_NE(logText().find(lines), std::string::npos) << c.path << "\n" << logText();
    }
}

TEST_F(GetUrlTest, UnreachableServerFailsWithoutLogLines) {
    // Nothing listens on port 1 of the loopback.
    char buffer[16];
    EXPECT_FALSE(GetUrl("http://127.0.0.1:1/utilities/rwin.asp", buffer, 15));
    // The buffer must come back as an empty string even though the fetch failed.
    EXPECT_STREQ(buffer, "");
    EXPECT_EQ(logText().find("--> GetURL"), std::string::npos);
}

TEST_F(GetUrlTest, StalledServerIsGivenUpAfterTheTimeOut) {
    std::vector<char> buffer(1025);
    DWORD start = GetTickCount();
    GetUrl(url("/misbehave/stall?seconds=20").c_str(), buffer.data(), 1024);
    // The stall lasts 20 seconds, so ending within the time-out plus 3 seconds shows that the read
    // was given up.
    EXPECT_LT(GetTickCount() - start, HttpTimeoutMs + 3000);
}

struct Progress {
    std::vector<UrlDownloadProgress> calls;
    DWORD thread = 0;
};

// Records each progress report and the thread it ran on, through the context pointer given to
// setProgressCallback.
void recordProgress(const UrlDownloadProgress &progress) {
    Progress *p = static_cast<Progress *>(progress.context);
    p->calls.push_back(progress);
    p->thread = GetCurrentThreadId();
}

class UrlDownloadTest : public VendorServiceTest {};

TEST_F(UrlDownloadTest, TakesTheAnnouncedLengthAtMost) {
    std::string blacklist = ReadFileBytes(SourcePath("tests/internet/data/startup.txt"));
    struct Case {
        const char *path;
        int received;
        int announced;
        std::string data;
    };
    // Data is kept only when a Content-Length was announced, and never more than that length; a
    // short body keeps what arrived while the full length stays announced.
    const Case cases[] = {
        {"/utilities/startup.txt", static_cast<int>(blacklist.size()),
         static_cast<int>(blacklist.size()), blacklist},
        {"/misbehave/no-length", 0, 0, ""},                     // no Content-Length: nothing
        {"/misbehave/long", 100, 100, std::string(100, 'l')},   // cut at the length
        {"/misbehave/short", 100, 1000, std::string(100, 's')}, // ends early
        {"/misbehave/huge-length", 0, 0, ""},                   // cannot be allocated
        {"/misbehave/empty", 0, 0, ""},
        {"/no/such/file", 0, 0, ""}, // an error page has a length...
    };
    for (const Case &c : cases) {
        UrlDownload download(1024);
        Progress progress;
        download.setProgressCallback(recordProgress, &progress);
        ASSERT_TRUE(download.start(url(c.path).c_str()));
        download.wait();
        if (std::string(c.path) == "/no/such/file") {
            // ...and its bytes are received; the callers do not recognise them.
            EXPECT_GT(download.received(), 0);
            EXPECT_EQ(download.received(), download.announced());
        } else {
            EXPECT_EQ(download.received(), c.received) << c.path;
            EXPECT_EQ(download.announced(), c.announced) << c.path;
            EXPECT_EQ(std::string(download.data() ? download.data() : ""), c.data) << c.path;
        }
        // When there is data, a zero follows it at the received length, so it can be read as a C
        // string.
        if (download.data()) {
            EXPECT_EQ(download.data()[download.received()], '\0') << c.path;
        }
        // The last report, and only the last, is marked done and carries the final received count.
        ASSERT_FALSE(progress.calls.empty()) << c.path;
        EXPECT_TRUE(progress.calls.back().done) << c.path;
        EXPECT_EQ(progress.calls.back().received, download.received()) << c.path;
        for (size_t i = 0; i + 1 < progress.calls.size(); ++i)
            EXPECT_FALSE(progress.calls[i].done) << c.path;
        EXPECT_NE(progress.thread, GetCurrentThreadId()) << "callbacks run on the transfer thread";
    }
}

TEST_F(UrlDownloadTest, ReadsInChunksOfTheLimit) {
    UrlDownload download(1024);
    Progress progress;
    download.setProgressCallback(recordProgress, &progress);
    download.start(url("/bwimg/b8354137.jpg?kbps=0&size=20000").c_str());
    download.wait();
    EXPECT_EQ(download.received(), 20000);
    // A 20000-byte body read in chunks of at most 1024 bytes needs at least 20 reports, plus the
    // final done report.
    ASSERT_GE(progress.calls.size(), 21u); // 20 chunks at least, then done
    int before = 0;
    for (const UrlDownloadProgress &p : progress.calls) {
        EXPECT_LE(p.received - before, 1024);
        EXPECT_EQ(p.announced, 20000);
        before = p.received;
    }
}

TEST_F(UrlDownloadTest, RestartingFreesTheFormerData) {
    // A limit of 0 still completes a 5000-byte download, and the second start must drop that data,
    // leaving nothing for an answer with no length.
    UrlDownload download(0);
    download.start(url("/bwimg/b8354137.jpg?kbps=0&size=5000").c_str());
    download.wait();
    EXPECT_EQ(download.received(), 5000);
    download.start(url("/misbehave/no-length").c_str());
    download.wait();
    EXPECT_EQ(download.received(), 0);
    EXPECT_EQ(download.data(), nullptr);
}

TEST_F(UrlDownloadTest, StalledTransferEndsAfterTheTimeOut) {
    UrlDownload download(1024);
    DWORD start = GetTickCount();
    download.start(url("/misbehave/stall?seconds=20").c_str());
    download.wait();
    EXPECT_LT(GetTickCount() - start, HttpTimeoutMs + 3000);
    // The stalled answer announces 100000 bytes but sends only 1000 before it stops, and those
    // 1000 are kept.
    EXPECT_EQ(download.received(), 1000);
    EXPECT_EQ(download.announced(), 100000);
}

class ComputerIdTest : public ::testing::Test {
  protected:
    RegistryOverride machine{HKEY_LOCAL_MACHINE};
};

// Two calls return the same 32 lowercase hex digits, and the stored value is REG_BINARY of 16
// bytes.
TEST_F(ComputerIdTest, CreatedOnceAndKeptAsSixteenRawBytes) {
    std::string first = GetComputerId();
    std::string second = GetComputerId();
    EXPECT_EQ(first, second);
    ASSERT_EQ(first.size(), 32u);
    for (char c : first)
        EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(c)) || (c >= 'a' && c <= 'f')) << first;
    std::string raw;
    DWORD type = 0;
    ASSERT_TRUE(machine.read(SettingsKeyPath, "ComputerId", raw, &type));
    EXPECT_EQ(type, static_cast<DWORD>(REG_BINARY));
    EXPECT_EQ(raw.size(), 16u);
}

TEST_F(ComputerIdTest, FormatsTheStoredGuidFieldByField) {
    unsigned char bytes[16];
    for (int i = 0; i < 16; ++i)
        bytes[i] = static_cast<unsigned char>(i);
    machine.setBinary(SettingsKeyPath, "ComputerId", bytes, 16);
    // The first three fields are numbers in the machine's byte order.
    EXPECT_EQ(GetComputerId(), "03020100050407060809"
                               "0a0b0c0d0e0f");
}

// An 8-byte value is replaced by a new 16-byte one, which later calls then return unchanged.
TEST_F(ComputerIdTest, AValueOfTheWrongSizeIsReplaced) {
    unsigned char bytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    machine.setBinary(SettingsKeyPath, "ComputerId", bytes, 8);
    std::string id = GetComputerId();
    std::string raw;
    ASSERT_TRUE(machine.read(SettingsKeyPath, "ComputerId", raw));
    EXPECT_EQ(raw.size(), 16u);
    EXPECT_EQ(GetComputerId(), id);
}

} // namespace
