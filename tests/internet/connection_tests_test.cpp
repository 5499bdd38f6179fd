/*
 * Tests the connection measurements against a local test service: the download rate test with its
 * timing bounds and log line, pinging by address or by name, averaging of ping results, and
 * probing the server named in the settings. The download and probe fixtures derive from
 * VendorServiceTest, which serves the paths used here. The checks on names that cannot be resolved
 * run only when TestNetworkIsolated reports an isolated network.
 */
#include <gtest/gtest.h>

#include <regex>

#include "base/globals.h"
#include "internet/connection_tests.h"
#include "support/vendor_service.h"

namespace {

class DownloadTest : public VendorServiceTest {};

TEST_F(DownloadTest, MeasuresTheServedRate) {
    for (int rate : {512, 4096}) {
        int kbps = -1;
        // The kbps query asks the service to send at that rate, and the measured rate must be
        // within 15 percent of it.
        std::string url = this->url(DownloadTestPath) + "?kbps=" + std::to_string(rate);
        DWORD start = GetTickCount();
        EXPECT_TRUE(downloadTest(url.c_str(), kbps)) << rate;
        EXPECT_NEAR(kbps, rate, rate * 0.15) << rate;
        // Warm-up and measuring window, and a little for the last read.
        EXPECT_LT(GetTickCount() - start, 6500u) << rate;
    }
    std::regex line("- Downloaded \\d+ KB in (\\d+) ms \\((\\d+) kbit/sec\\)\r\n");
    std::string log = logText();
    std::smatch m;
    ASSERT_TRUE(std::regex_search(log, m, line)) << log;
    // regex_search finds the first logged line, from the 512 kbit/s run, and its measured time
    // must be at least 4900 ms.
    EXPECT_GE(std::stoi(m[1]), 4900);
}

TEST_F(DownloadTest, FailsWithoutASecondOfMeasuring) {
    struct Case {
        const char *what;
        std::string url;
        DWORD boundMs;
    };
    const Case cases[] = {
        // Over within the warm-up or well within a second.
        {"small fast file", url(DownloadTestPath) + "?kbps=0&size=200000", 3000},
        {"empty answer", url("/misbehave/empty"), 3000},
        {"closed port", "http://127.0.0.1:1/bwimg/b8354137.jpg", 3000},
        // The first bytes, then nothing: the read gives up after the
        // measuring window's length.
        {"stalled server", url("/misbehave/stall?seconds=20"), 7000},
    };
    for (const Case &c : cases) {
        int kbps = -1;
        DWORD start = GetTickCount();
        EXPECT_FALSE(downloadTest(c.url.c_str(), kbps)) << c.what;
        // Every failure must also set kbps to 0, overwriting the -1 it started with.
        EXPECT_EQ(kbps, 0) << c.what;
        EXPECT_LT(GetTickCount() - start, c.boundMs) << c.what;
    }
}

TEST(PingHost, AnswersWithATimeOrAnError) {
    EXPECT_GE(pingHost("127.0.0.1"), 0);
    EXPECT_GE(pingHost("localhost"), 0);
    if (!TestNetworkIsolated())
        GTEST_SKIP() << "looking up an unknown name would ask a name server";
    // Neither a name that resolves nor a dotted address.
    EXPECT_EQ(pingHost("no-such-host.invalid"), PingUnresolved);
    EXPECT_EQ(pingHost("300.1.2.3"), PingUnresolved);
}

TEST(PingHost, AverageCountsOnlyTimesAboveZero) {
    struct Case {
        int results[3];
        int average;
    };
    // Only results above zero enter the average, which is truncated: 7, 8 and 8 give 23 / 3 = 7,
    // and no positive result gives 0.
    const Case cases[] = {
        {{40, -1, 60}, 50}, {{0, 0, -1}, 0}, {{10, 20, 0}, 15}, {{7, 8, 8}, 7}, {{-4, -3, -2}, 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(averagePing(c.results, 3), c.average)
            << c.results[0] << " " << c.results[1] << " " << c.results[2];
}

class ProbeTest : public VendorServiceTest {};

TEST_F(ProbeTest, PingsTheVendorsHost) {
    EXPECT_TRUE(probeConnection());
    if (!TestNetworkIsolated())
        GTEST_SKIP() << "looking up an unknown name would ask a name server";
    // A server name that cannot be resolved must make the probe fail.
    machine.setString(SettingsKeyPath, "VendorServer", "http://no-such-host.invalid:8080");
    EXPECT_FALSE(probeConnection());
}

} // namespace
