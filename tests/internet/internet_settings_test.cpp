/*
 * Exercises the Internet-settings analysis against a private registry and the test vendor service:
 * which registry changes it proposes, the undo record paired with each, what it asks the server
 * for the receive window, and what it logs. Each test builds a Scene that overrides HKLM and HKCU,
 * points VendorServer at the test service and stores a fixed computer identifier. It then calls
 * analyzeInternetSettings with hand-built inputs and checks the parallel commands and restore
 * vectors. The Windows-version tests return without checking when UnderWindowsVersion does not
 * report that version. rwinRequestUrl and prepareSettingChange are also checked on their own, and
 * the last test drives the global-state form that fills Findings and CurrentRollback.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "analysis/findings.h"
#include "base/globals.h"
#include "base/language_file.h"
#include "base/log.h"
#include "changes/session_files.h"
#include "internet/internet_settings.h"
#include "internet/setting_change.h"
#include "support/captured_log.h"
#include "support/english_texts.h"
#include "support/registry_fixture.h"
#include "support/scratch_folder.h"
#include "support/test_paths.h"
#include "support/windows_version_runner.h"
#include "support/vendor_service.h"

namespace {

// Registry key paths the analysis reads: IS and Cache in HKCU; the NT TCP keys and the Windows 9x
// MSTCP and NetTrans keys in HKLM.
const char IS[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";
const char Cache[] =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings\\Cache\\Content";
const char TP[] = "SYSTEM\\CurrentControlSet\\Services\\Tcpip\\Parameters";
const char Interfaces[] = "SYSTEM\\CurrentControlSet\\Services\\Tcpip\\Parameters\\Interfaces";
const char MSTCP[] = "System\\CurrentControlSet\\Services\\VxD\\MSTCP";
const char NetTrans[] = "System\\CurrentControlSet\\Services\\Class\\NetTrans";
const char NetTrans0[] = "System\\CurrentControlSet\\Services\\Class\\NetTrans\\0000";
const char MstcpParameters[] = "System\\CurrentControlSet\\Services\\VXD\\MSTCP\\Parameters";
// The identifier of the stored bytes 00 01 .. 0f.
const char TestComputerId[] = "030201000504070608090a0b0c0d0e0f";

// A machine of the test's own: empty HKLM and HKCU, the vendor service as
// the server, a known computer identifier, the English texts and a log.
// Built inside a test body, after UnderWindowsVersion.
class Scene {
  public:
    // folder is built before this body runs, so its path can be copied into ModuleDirectory. The
    // 16 bytes 0..15 stored as ComputerId are what TestComputerId stands for in the request URL.
    Scene() {
        std::strcpy(ModuleDirectory, folder.path().c_str());
        machine.setString(SettingsKeyPath, "VendorServer", TestServer().c_str());
        unsigned char id[16];
        for (int i = 0; i < 16; ++i)
            id[i] = static_cast<unsigned char>(i);
        machine.setBinary(SettingsKeyPath, "ComputerId", id, 16);
        UseEnglishTexts();
    }
    // The log as the file holds it ("\r\n" line ends).
    std::string log() const { return captured.bytes(); }
    // Cuts the log from the start of the RWIN section through its closing line. 40 is the closing
    // marker's length with its \r\n, so the marker stays in the block. A missing marker gives an
    // empty string, which fails every find() made on it.
    std::string rwinBlock() const {
        std::string text = log();
        size_t start = text.find("--- Request RWIN");
        size_t end = text.find("--- finished requesting RWIN value ---\r\n");
        if (start == std::string::npos || end == std::string::npos)
            return "";
        return text.substr(start, end + 40 - start);
    }

    ScratchFolder folder;
    RegistryOverride machine{HKEY_LOCAL_MACHINE};
    RegistryOverride user{HKEY_CURRENT_USER};
    CapturedLog captured;
    // Filled in parallel by the analysis: restore[i] undoes commands[i].
    std::vector<RegistryCommand> commands, restore;
};

// One expected proposal. undoCommand is CommandSetValue when the value existed and
// CommandDeleteValue when it was absent; a null undoData leaves the undo's data unchecked.
struct Expected {
    const char *valueName;
    const char *data;
    const char *currentText;
    uint32_t undoCommand;
    const char *undoData;
};

// Proposals must match in count and order. Each is a selected set-value command with a label, and
// its undo names the same hive, key and value. The ASSERTs end only this helper, not the calling
// test.
void expectProposals(const Scene &scene, const std::vector<Expected> &expected) {
    ASSERT_EQ(scene.commands.size(), expected.size());
    ASSERT_EQ(scene.restore.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        const RegistryCommand &c = scene.commands[i];
        const RegistryCommand &u = scene.restore[i];
        const Expected &e = expected[i];
        EXPECT_STREQ(c.valueName, e.valueName) << i;
        EXPECT_STREQ(c.data, e.data) << e.valueName;
        EXPECT_STREQ(c.currentText, e.currentText) << e.valueName;
        EXPECT_EQ(c.command, CommandSetValue) << e.valueName;
        EXPECT_EQ(c.selected, 1) << e.valueName;
        EXPECT_STRNE(c.label, "") << e.valueName;
        EXPECT_STREQ(u.valueName, e.valueName);
        EXPECT_STREQ(u.keyPath, c.keyPath);
        EXPECT_EQ(u.hive, c.hive);
        EXPECT_EQ(u.command, e.undoCommand) << e.valueName;
        if (e.undoData) {
            EXPECT_STREQ(u.data, e.undoData) << e.valueName;
        }
    }
}

TEST(InternetSettings, CableOnWindowsXp) {
    if (!UnderWindowsVersion("winxp"))
        return;
    Scene scene;
    scene.user.setDword(IS, "EnableHttp1_1", 1);
    scene.user.setDword(IS, "ProxyHttp1.1", 0);
    scene.user.setDword(IS, "MaxConnectionsPerServer", 6);
    scene.user.setDword(Cache, "CacheLimit", 5000);
    scene.machine.setDword(TP, "TcpWindowSize", 8760);
    scene.machine.setDword(TP, "DefaultTTL", 64);
    scene.machine.setDword(TP, "EnablePMTUDiscovery", 1);
    scene.machine.setDword(TP, "EnablePMTUBHDetect", 0);
    scene.machine.setString(TP, "TcpMaxDupAcks", "2"); // a number stored as text
    scene.machine.setDword(TP, "SackOpts", 1);
    scene.machine.setDword(Interfaces, "Other", 0);

    // connectionType 2 and maxRateChoice 2 are logged below as Cable or DSL (lansafe) and 1 to 3
    // Mbit/s.
    InternetSettingsInputs in;
    in.connectionType = 2;
    in.maxRateChoice = 2;
    in.downloadKbps = 2000;
    in.pingMs = 50;
    // 18750 / 1452 is just under 13, so 13 segments are used: 13 × 1452 = 18876, the window the
    // test service answers. EnableHttp1_1, DefaultTTL, EnablePMTUDiscovery, SackOpts and
    // MaxConnectionsPerServer get no entry. TcpMaxDupAcks shows 50 because the first byte of its
    // stored text '2' is read as a number.
    analyzeInternetSettings(in, scene.commands, scene.restore);

    // lansafe: 3000 kbit/s × 50 ms / 8 = 18750 bytes, 13 segments of 1452.
    expectProposals(scene,
                    {{"ProxyHttp1.1", "1", "0", CommandSetValue, "0"},
                     {"SyncMode5", "4", "(not set)", CommandDeleteValue, ""},
                     {"CacheLimit", "81920", "5000", CommandSetValue, "5000"},
                     {"MTU", "1492", "(not set)", CommandDeleteValue, ""},
                     {"TcpWindowSize", "18876", "8760", CommandSetValue, "8760"},
                     {"EnablePMTUBHDetect", "1", "0", CommandSetValue, "0"},
                     {"TcpMaxDupAcks", "2", "50", CommandSetValue, nullptr},
                     {"Tcp1323Opts", "1", "(not set)", CommandDeleteValue, ""},
                     {"MaxConnectionsPer1_0Server", "6", "(not set)", CommandDeleteValue, ""}});
    EXPECT_STREQ(scene.commands[0].label, GetText("TcpIP", "Proxy_HTTP1_1"));
    EXPECT_EQ(scene.commands[0].hive, HiveCurrentUser);
    EXPECT_EQ(scene.commands[4].hive, HiveLocalMachine);
    EXPECT_EQ(scene.commands[4].valueType, 4u);
    // The text "2\0" comes back as the same two bytes of text, not as 50.
    const RegistryCommand &dupUndo = scene.restore[6];
    EXPECT_EQ(dupUndo.valueType, static_cast<uint32_t>(REG_SZ));
    ASSERT_EQ(rawDataLength(dupUndo), 2);
    EXPECT_EQ(std::string(dupUndo.data, 2), std::string("2\0", 2));

    // lbspeed and ubspeed are the bounds of rate choice 2, upload is sent as 0, and prevRWIN is
    // the TcpWindowSize read from the registry.
    std::string url = TestServer() +
                      "/utilities/rwin.asp?LanSpeed=lansafe&lbspeed=1000&ubspeed=3000&download=2000"
                      "&upload=0&ping=50&os=winxp&prevRWIN=8760&ComputerId=" +
                      TestComputerId;
    EXPECT_EQ(scene.rwinBlock(),
              "--- Request RWIN value from server ---\r\n"
              "Request URL = " +
                  url +
                  "\r\n"
                  "Connection type(conntype): Cable or DSL(lansafe)\r\n"
                  "Download rate speed = 1 to 3 Mbit/s(lbspeed=1000, ubspeed=3000)\r\n"
                  "Download tested speed(download) = 2000 kbps\r\n"
                  "Ping timeout(ping) = 50 ms\r\n"
                  "OS(os) = winxp\r\n"
                  "Previous RWIN value(prev) = 8760\r\n"
                  "--> GetURL " +
                  url +
                  "\r\n"
                  "--> (returned 5 chars) 18876\r\n"
                  "New RWIN value calculated on server: 18876\r\n"
                  "--- finished requesting RWIN value ---\r\n");
    std::string log = scene.log();
    // The change lines follow the RWIN section directly, in proposal order. 80000001 and 80000002
    // are the predefined HKEY_CURRENT_USER and HKEY_LOCAL_MACHINE handle values.
    EXPECT_NE(log.find("--- finished requesting RWIN value ---\r\n"
                       "~ INet RegKey Cmd 1, 80000001\\" +
                       std::string(IS) +
                       " ProxyHttp1.1='1'\r\n"
                       "~ INet RegKey Cmd 1, 80000001\\" +
                       IS + " SyncMode5='4'\r\n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("~ INet RegKey Cmd 1, 80000002\\" + std::string(TP) +
                       " TcpWindowSize='18876'\r\n"),
              std::string::npos)
        << log;
    // Nothing was written: the analysis only reads.
    EXPECT_FALSE(scene.machine.valueExists(Interfaces, "MTU"));
    EXPECT_FALSE(scene.user.valueExists(IS, "SyncMode5"));
}

TEST(InternetSettings, DialUpOnWindows98) {
    if (!UnderWindowsVersion("win98"))
        return;
    Scene scene;
    // On Windows 98 the TCP values sit under MSTCP, several of them as text, with MaxDupAcks under
    // its Parameters subkey and the MTU under NetTrans\0000.
    scene.machine.setDword(MSTCP, "DefaultRcvWindow", 4096);
    scene.machine.setString(MSTCP, "DefaultTTL", "32");
    scene.machine.setString(MSTCP, "PMTUDiscovery", "1");
    scene.machine.setString(MSTCP, "PMTUBlackHoleDetect", "0");
    scene.machine.setString(MSTCP, "SackOpt", "1");
    scene.machine.setDword(MstcpParameters, "MaxDupAcks", 3);
    scene.machine.setString(NetTrans0, "IPMTU", "1500");
    scene.machine.setDword(NetTrans, "Other", 0);
    scene.user.setDword(IS, "MaxConnectionsPerServer", 2);
    scene.user.setDword(IS, "MaxConnectionsPer1_0Server", 6);

    InternetSettingsInputs in;
    in.connectionType = 1;
    in.maxRateChoice = 0;
    in.downloadKbps = 40;
    in.pingMs = 150;
    // 4 × 536 = 2144, the DefaultRcvWindow proposed. MaxConnectionsPer1_0Server already holds 6
    // and gets no entry, while MaxConnectionsPerServer moves from 2 to 6.
    analyzeInternetSettings(in, scene.commands, scene.restore);

    // dialup: 40 kbit/s × 150 ms / 8 = 750 bytes, raised to 4 segments of 536.
    expectProposals(scene, {{"MaxMTU", "576", "(not set)", CommandDeleteValue, ""},
                            {"IPMTU", "576", "1500", CommandSetValue, "1500"},
                            {"DefaultRcvWindow", "2144", "4096", CommandSetValue, "4096"},
                            {"DefaultTTL", "64", "32", CommandSetValue, "32"},
                            {"Tcp1323Opts", "1", "(not set)", CommandDeleteValue, ""},
                            {"MaxConnectionsPerServer", "6", "2", CommandSetValue, "2"}});
    // IPMTU keeps the text type it was stored with.
    EXPECT_EQ(scene.commands[1].valueType, static_cast<uint32_t>(REG_SZ));
    EXPECT_NE(scene.rwinBlock().find("?LanSpeed=dialup&lbspeed=0&ubspeed=0&download=40&upload=0"
                                     "&ping=150&os=win98&prevRWIN=4096&ComputerId="),
              std::string::npos)
        << scene.rwinBlock();
    EXPECT_NE(scene.rwinBlock().find("Connection type(conntype): Dial-up"), std::string::npos)
        << scene.rwinBlock();
}

struct OsCase {
    const char *version;
    const char *query; // os and prevRWIN as sent
};

class OsKeyword : public ::testing::TestWithParam<OsCase> {};

// Each version stores the previous window where its family keeps it, Windows 95 as text, and both
// forms must reach prevRWIN. Of the three versions, only win2k uses the NT key.
TEST_P(OsKeyword, AndThePreviousWindowAreSent) {
    const OsCase &c = GetParam();
    if (!UnderWindowsVersion(c.version))
        return;
    Scene scene;
    bool nt = std::strcmp(c.version, "win2k") == 0;
    if (std::strcmp(c.version, "win95") == 0)
        scene.machine.setString(MSTCP, "DefaultRcvWindow", "8192"); // text on Windows 95
    else if (nt)
        scene.machine.setDword(TP, "TcpWindowSize", 17520);
    else
        scene.machine.setDword(MSTCP, "DefaultRcvWindow", 8192);
    InternetSettingsInputs in;
    // connectionType 3 is sent as lanmax, as the URL test below shows.
    in.connectionType = 3;
    analyzeInternetSettings(in, scene.commands, scene.restore);
    EXPECT_NE(scene.rwinBlock().find(c.query), std::string::npos) << scene.rwinBlock();
    // Reading the previous window of one family creates nothing in the other.
    EXPECT_FALSE(nt ? scene.machine.keyExists(MSTCP) : scene.machine.keyExists(TP));
}

// Test names take the version string, so a case reads as
// UnderWine/OsKeyword.AndThePreviousWindowAreSent/win95.
INSTANTIATE_TEST_SUITE_P(UnderWine, OsKeyword,
                         ::testing::Values(OsCase{"win95", "&os=win95&prevRWIN=8192&"},
                                           OsCase{"winme", "&os=winme&prevRWIN=8192&"},
                                           OsCase{"win2k", "&os=win2k&prevRWIN=17520&"}),
                         [](const ::testing::TestParamInfo<OsCase> &info) {
                             return info.param.version;
                         });

// Covers connection types 1..4 with rate choices -1..5. Choices 0..4 pick the bound pairs in
// order, any other choice falls back to 0 and 0, and type 4 sends an empty LanSpeed. For example,
// type 3 with choice 3 yields LanSpeed=lanmax&lbspeed=3000&ubspeed=6000.
TEST(InternetSettings, RequestUrlForEveryConnectionTypeAndSpeedClass) {
    RegistryOverride machine(HKEY_LOCAL_MACHINE);
    // Only the server address is needed here; the URL starts with it exactly, port included.
    machine.setString(SettingsKeyPath, "VendorServer", "http://vendor.test:81");
    const char *lanSpeed[] = {"", "dialup", "lansafe", "lanmax", ""};
    const char *bounds[] = {"lbspeed=0&ubspeed=0",        "lbspeed=100&ubspeed=1000",
                            "lbspeed=1000&ubspeed=3000",  "lbspeed=3000&ubspeed=6000",
                            "lbspeed=6000&ubspeed=15000", "lbspeed=0&ubspeed=0"};
    for (int type = 1; type <= 4; ++type)
        for (int choice = -1; choice <= 5; ++choice) {
            InternetSettingsInputs in;
            in.connectionType = type;
            in.maxRateChoice = choice;
            in.downloadKbps = 512;
            in.pingMs = 40;
            const char *b = choice >= 0 && choice <= 4 ? bounds[choice] : bounds[5];
            EXPECT_EQ(rwinRequestUrl(in, "winxp", 0, "00ff"),
                      std::string("http://vendor.test:81/utilities/rwin.asp?LanSpeed=") +
                          lanSpeed[type] + "&" + b +
                          "&download=512&upload=0&ping=40&os=winxp&prevRWIN=0&ComputerId=00ff")
                << type << " " << choice;
        }
}

// Zero, negative and failed answers must each be logged. None of them may lead to a TcpWindowSize
// proposal, while the other settings are still proposed.
TEST(InternetSettings, NoWindowProposedWithoutAUsableAnswer) {
    struct Case {
        DWORD previous; // asks the test service for a broken answer
        const char *logged;
    };
    const Case cases[] = {
        {0xFFFFFFFF, "New RWIN value calculated on server: 0\r\n"},
        {0xFFFFFFFE, "New RWIN value calculated on server: -5\r\n"},
        {0xFFFFFFFD, "New RWIN value calculated on server: 0\r\n"},
        {0xFFFFFFFC, "Downloading RWIN value from server FAILED\r\n"},
    };
    for (const Case &c : cases) {
        Scene scene;
        scene.machine.setDword(TP, "TcpWindowSize", c.previous);
        InternetSettingsInputs in;
        in.connectionType = 2;
        analyzeInternetSettings(in, scene.commands, scene.restore);
        EXPECT_NE(scene.rwinBlock().find(c.logged), std::string::npos) << scene.rwinBlock();
        for (const RegistryCommand &command : scene.commands)
            EXPECT_STRNE(command.valueName, "TcpWindowSize") << c.logged;
        EXPECT_FALSE(scene.commands.empty()); // the other settings still count
    }
}

// connectionFailed skips the server request entirely, so the log has no RWIN section and no
// GetURL. The other settings are still examined and proposed.
TEST(InternetSettings, AFailedConnectionTestSkipsTheRequest) {
    Scene scene;
    InternetSettingsInputs in;
    in.connectionType = 2;
    in.connectionFailed = true;
    analyzeInternetSettings(in, scene.commands, scene.restore);
    EXPECT_EQ(scene.log().find("RWIN"), std::string::npos);
    EXPECT_EQ(scene.log().find("GetURL"), std::string::npos);
    EXPECT_FALSE(scene.commands.empty());
    for (const RegistryCommand &command : scene.commands)
        EXPECT_STRNE(command.valueName, "TcpWindowSize");
}

// connectionType 0 yields no proposals, no undo records and no RWIN request.
TEST(InternetSettings, NoConnectionNoAnalysis) {
    Scene scene;
    InternetSettingsInputs in;
    in.connectionType = 0;
    analyzeInternetSettings(in, scene.commands, scene.restore);
    EXPECT_TRUE(scene.commands.empty());
    EXPECT_TRUE(scene.restore.empty());
    EXPECT_EQ(scene.log().find("RWIN"), std::string::npos);
}

// CacheLimit is proposed, always as 81920, for 5000 and 200000 but not for 11000, 50000 or 100000,
// and a missing value is not proposed. connectionFailed keeps the server out of these runs.
TEST(InternetSettings, CacheLimitOnlyWhenFarFromSensible) {
    struct Case {
        const char *what;
        DWORD limit; // 0: no value
        bool proposed;
    };
    for (Case c :
         {Case{"50000", 50000, false}, Case{"5000", 5000, true}, Case{"200000", 200000, true},
          Case{"11000", 11000, false}, Case{"100000", 100000, false}, Case{"missing", 0, false}}) {
        Scene scene;
        if (c.limit)
            scene.user.setDword(Cache, "CacheLimit", c.limit);
        InternetSettingsInputs in;
        in.connectionType = 2;
        in.connectionFailed = true;
        analyzeInternetSettings(in, scene.commands, scene.restore);
        bool proposed = false;
        for (const RegistryCommand &command : scene.commands)
            if (std::strcmp(command.valueName, "CacheLimit") == 0) {
                proposed = true;
                EXPECT_STREQ(command.data, "81920");
            }
        EXPECT_EQ(proposed, c.proposed) << c.what;
    }
}

// Compares one stored value with its recommended text and fills three records: change, undo and
// display, whose data is the current value as shown. A missing key or value shows as (not set) and
// is undone by deleting. A DWORD shows signed in decimal, so FF FF FF FF reads -1 and 40 FA 00 00
// reads 64064. Text compares case-sensitively. A stored value of another type, or text too long to
// keep for undo, gives no proposal and shows (not set).
TEST(PrepareSettingChange, ComparesWhatIsStoredWithTheRecommendation) {
    struct Case {
        const char *what;
        DWORD type;         // the setting's type
        DWORD storedType;   // 0: no value; REG_NONE: no key
        std::string stored; // raw bytes
        const char *recommended;
        bool proposed;
        const char *current; // display text
        uint32_t undoCommand;
    };
    const std::string one("\1\0\0\0", 4), big("\x40\xFA\0\0", 4), minus("\xFF\xFF\xFF\xFF", 4);
    const Case cases[] = {
        {"no key", REG_DWORD, REG_NONE, "", "1", true, "(not set)", CommandDeleteValue},
        {"no value", REG_DWORD, 0, "", "1", true, "(not set)", CommandDeleteValue},
        {"same number", REG_DWORD, REG_DWORD, one, "1", false, "1", 0},
        {"other number", REG_DWORD, REG_DWORD, big, "1", true, "64064", CommandSetValue},
        {"signed", REG_DWORD, REG_DWORD, minus, "1", true, "-1", CommandSetValue},
        {"same text", REG_SZ, REG_SZ, std::string("576\0", 4), "576", false, "576", 0},
        {"other text", REG_SZ, REG_SZ, std::string("1500\0", 5), "576", true, "1500",
         CommandSetValue},
        {"case counts", REG_SZ, REG_SZ, std::string("abc\0", 4), "ABC", true, "abc",
         CommandSetValue},
        {"too long to undo", REG_SZ, REG_SZ, std::string(300, 'x') + '\0', "1", false, "(not set)",
         0},
        {"other type", REG_BINARY, REG_BINARY, one, "1", false, "(not set)", 0},
    };
    UseEnglishTexts();
    for (const Case &c : cases) {
        RegistryOverride machine(HKEY_LOCAL_MACHINE);
        // Other is written so the key exists even in the no-value case.
        if (c.storedType != REG_NONE)
            machine.setDword("Key", "Other", 0);
        if (c.storedType != REG_NONE && c.storedType != 0)
            machine.setBinary("Key", "Value", c.stored.data(), DWORD(c.stored.size()),
                              c.storedType);
        RegistryCommand change, undo, display;
        bool proposed = prepareSettingChange(HiveLocalMachine, c.type, "Key", "Value",
                                             c.recommended, change, undo, display);
        EXPECT_EQ(proposed, c.proposed) << c.what;
        EXPECT_STREQ(display.data, c.current) << c.what;
        // Without a proposal only the display text is checked; change and undo are not looked at.
        if (!proposed)
            continue;
        EXPECT_STREQ(change.data, c.recommended) << c.what;
        EXPECT_STREQ(change.currentText, c.current) << c.what;
        EXPECT_EQ(change.valueType, c.type) << c.what;
        EXPECT_EQ(undo.command, c.undoCommand) << c.what;
        if (c.undoCommand == CommandSetValue) {
            EXPECT_STREQ(undo.data, c.current) << c.what;
        }
        EXPECT_STREQ(undo.keyPath, "Key");
        EXPECT_STREQ(undo.valueName, "Value");
    }
}

} // namespace

namespace {

// The argument-free form reads ConnectionType, downloadKbps, pingMs, MaxRateChoice and
// ConnectionFailed from globals, and writes Findings.InternetCommands and
// CurrentRollback.internetRestore. ConnectionFailed keeps the server out of this run.
TEST(InternetSettings, TheAnalysisStepFillsFindingsAndTheRollbackRecord) {
    Scene scene;
    Findings.reset();
    Findings.ConnectionType = 1;
    Findings.downloadKbps = 50;
    Findings.pingMs = 0;
    MaxRateChoice = 1;
    ConnectionFailed = true;
    // Undo records of an earlier analysis are not carried over: undo i
    // belongs to change i.
    CurrentRollback.internetRestore.assign(1, emptyCommand());
    Findings.InternetCommands.assign(1, emptyCommand());
    analyzeInternetSettings();
    EXPECT_FALSE(Findings.InternetCommands.empty());
    // Equal sizes, and the same key and value in each pair, show that the earlier single entries
    // were replaced, not appended to.
    ASSERT_EQ(CurrentRollback.internetRestore.size(), Findings.InternetCommands.size());
    for (size_t i = 0; i < Findings.InternetCommands.size(); ++i) {
        EXPECT_STREQ(CurrentRollback.internetRestore[i].keyPath,
                     Findings.InternetCommands[i].keyPath);
        EXPECT_STREQ(CurrentRollback.internetRestore[i].valueName,
                     Findings.InternetCommands[i].valueName);
    }

    // A cancelled analysis examines nothing more.
    Findings.reset();
    CancelRequested = true;
    analyzeInternetSettings();
    CancelRequested = false;
    EXPECT_TRUE(Findings.InternetCommands.empty());
    // These globals outlive the test, so they are put back here for the tests that follow.
    ConnectionFailed = false;
    MaxRateChoice = -1;
    Findings.ConnectionType = -1;
    CurrentRollback.internetRestore.clear();
}

} // namespace
