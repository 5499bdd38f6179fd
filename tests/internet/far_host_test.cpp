// The connection tests and the Internet settings step against a vendor
// server that is really some milliseconds away (see with-service.sh).
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <regex>

#include "analysis/analysis_driver.h"
#include "analysis/findings.h"
#include "base/globals.h"
#include "base/language_file.h"
#include "base/log.h"
#include "base/vendor_server.h"
#include "base/windows_version.h"
#include "changes/session_files.h"
#include "internet/connection_steps.h"
#include "internet/connection_tests.h"
#include "internet/internet_settings.h"
#include "rwin_rule.h"
#include "support/captured_log.h"
#include "support/english_texts.h"
#include "support/recording_views.h"
#include "support/registry_fixture.h"
#include "support/scratch_folder.h"
#include "support/test_paths.h"

namespace {

// Address of the far server, taken from the environment; empty means there is no far host, and
// every test in the fixture is skipped.
std::string farServer() {
    const char *address = std::getenv("VANTREL_TEST_FAR_SERVER");
    return address ? address : "";
}

// Delay the far host adds, in milliseconds; when it is unset or not a number the result is 0,
// which makes the lower bounds below always hold.
int farDelayMs() {
    const char *delay = std::getenv("VANTREL_TEST_FAR_DELAY_MS");
    return delay ? std::atoi(delay) : 0;
}

class FarHostTest : public ::testing::Test {
  protected:
    // Points ModuleDirectory at a scratch folder and the VendorServer setting at the far server
    // before each test, so the code under test writes its files there and talks to that host.
    void SetUp() override {
        if (farServer().empty())
            GTEST_SKIP() << "no far host (needs a network namespace of the test's own)";
        std::strcpy(ModuleDirectory, folder.path().c_str());
        machine.setString(SettingsKeyPath, "VendorServer", farServer().c_str());
        UseEnglishTexts();
    }
    std::string log() const { return captured.bytes(); }

    ScratchFolder folder;
    RegistryOverride machine{HKEY_LOCAL_MACHINE};
    RegistryOverride user{HKEY_CURRENT_USER};
    CapturedLog captured;
};

TEST_F(FarHostTest, PingMeasuresTheDelay) {
    // Each of three pings must take at least the added delay and at most 30 ms more.
    for (int i = 0; i < 3; ++i) {
        int ms = pingHost(VendorHostName().c_str());
        EXPECT_GE(ms, farDelayMs());
        EXPECT_LE(ms, farDelayMs() + 30);
    }
    EXPECT_TRUE(probeConnection());
}

// Steps that do nothing, so the analysis runs only the download test, the ping and the Internet
// settings steps.
void nothingWith(FindingsRecord &) {}
void nothingWithStartup(StartupLists &) {}
void nothingWithPrograms(BrokenProgramList &) {}
void nothing() {}

TEST_F(FarHostTest, AnalysisOfACableConnection) {
    // The real connection and settings steps; the scanners of the rest of
    // the machine are left out.
    const AnalysisSteps steps = {nothingWith,
                                 nothingWith,
                                 nothingWith,
                                 runDownloadTest,
                                 runPing,
                                 analyzeInternetSettings,
                                 nothingWithStartup,
                                 nothing,
                                 nothing,
                                 nothing,
                                 nothing,
                                 nothingWithPrograms,
                                 nothing};
    // The analysis reads these globals; MaxRateChoice goes back to -1 right after the run so later
    // tests do not inherit it.
    Findings.ConnectionType = 2;
    MaxRateChoice = 1; // 100 kbit/s to 1 Mbit/s
    RecordingAnalysisView view;
    ASSERT_TRUE(runAnalysis(Findings, view, steps));
    MaxRateChoice = -1;

    EXPECT_TRUE(view.boxes.empty());
    ASSERT_GE(view.rows.size(), 6u);
    // Rows 3 to 5 belong to the download test, ping and Internet settings steps, the positions
    // they hold in the step list above.
    for (int step = 3; step <= 5; ++step)
        EXPECT_EQ(view.rowStatus(step), GetText("wizAns", "defFinished")) << view.rows[step];
    // The far service sends at 2048 kbit/s.
    EXPECT_NEAR(Findings.downloadKbps, 2048, 2048 * 0.15);
    EXPECT_GE(Findings.pingMs, farDelayMs());
    EXPECT_LE(Findings.pingMs, farDelayMs() + 30);

    // The query is rebuilt from the measured numbers, so the expected request URL and the returned
    // value can be matched against what the analysis logged.
    RwinQuery query;
    query.lanSpeed = "lansafe";
    query.ubspeed = 1000;
    query.download = Findings.downloadKbps;
    query.ping = Findings.pingMs;
    query.os = OsCodeName();
    long long rwin = recommendedRwin(query);
    std::string text = log();
    EXPECT_NE(text.find("--- Request RWIN value from server ---\r\nRequest URL = " + farServer() +
                        "/utilities/rwin.asp?LanSpeed=lansafe&lbspeed=100&ubspeed=1000&download=" +
                        std::to_string(Findings.downloadKbps) +
                        "&upload=0&ping=" + std::to_string(Findings.pingMs) +
                        "&os=" + OsCodeName() + "&prevRWIN=0&ComputerId="),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("New RWIN value calculated on server: " + std::to_string(rwin) + "\r\n"),
              std::string::npos)
        << text;
    // The TcpWindowSize command must carry the value the server returned; if several commands
    // match, the last one decides.
    bool window = false;
    for (const RegistryCommand &c : Findings.InternetCommands)
        if (std::strcmp(c.valueName, "TcpWindowSize") == 0)
            window = std::to_string(rwin) == c.data;
    EXPECT_TRUE(window);
    // Clears the globals the analysis filled, including the internet restore data, so later tests
    // start empty.
    Findings.reset();
    Findings.ConnectionType = -1;
    CurrentRollback.internetRestore.clear();
}

} // namespace
