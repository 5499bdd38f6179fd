// The Internet page, created from its real template and worked as a user
// would: what it shows of the proposed changes and figures, and what leaving
// it writes into the findings.
#include <gtest/gtest.h>
#include <string>
#include <windows.h>

#include <commctrl.h>

#include "analysis/findings.h"
#include "base/globals.h"
#include "internet/internet_page.h"
#include "resources/resource.h"
#include "support/page_host.h"

namespace {

// Builds one proposal as the page receives it: a set-value command with value type 4, the
// recommended text in data and the displayed current value in currentText. selected becomes the
// 1/0 flag that the row's check box shows.
RegistryCommand change(uint32_t hive, const char *keyPath, const char *valueName,
                       const char *recommended, const char *current, const char *label,
                       bool selected) {
    RegistryCommand command = emptyCommand();
    command.selected = selected ? 1 : 0;
    command.command = CommandSetValue;
    command.hive = hive;
    command.valueType = 4;
    setField(command.keyPath, keyPath);
    setField(command.valueName, valueName);
    setField(command.data, recommended);
    setField(command.currentText, current);
    setField(command.label, label);
    return command;
}

const char TcpParameters[] = "SYSTEM\\CurrentControlSet\\Services\\Tcpip\\Parameters";
const char InternetSettings[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";

// Two proposals in different hives, one selected by the analysis, one not.
std::vector<RegistryCommand> twoChanges() {
    // Row 0 is the selected TTL change in HKLM and row 1 the unselected HKCU one, the order in
    // which the rows are expected.
    return {change(HiveLocalMachine, TcpParameters, "DefaultTTL", "64", "128",
                   "Default packet lifetime (TTL)", true),
            change(HiveCurrentUser, InternetSettings, "MaxConnectionsPerServer", "10", "(not set)",
                   "Connections per server (HTTP 1.1)", false)};
}

// Opens the page on its real dialog template through PageHost and reads controls back by id.
// Findings is a shared global, so it is reset before and after each test and no proposal carries
// into the next one.
class InternetPage : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(UseEnglishTexts());
        Findings.reset();
        // The figures are zeroed here as well, so a test that sets none reads 0 in the speed and
        // ping texts.
        Findings.downloadKbps = Findings.pingMs = 0;
    }
    void TearDown() override { Findings.reset(); }
    // Tests fill Findings before calling this, because what the page shows is checked straight
    // after it opens.
    void show() { ASSERT_TRUE(page = host.open()); }
    void close() { host.close(); }
    LONG_PTR notify(UINT code) { return host.notify(code); }
    std::string text(int control) { return host.text(control); }
    std::string cell(int row, int column) { return ListCell(list(), row, column); }
    HWND list() { return host.item(IDC_INET_LIST); }
    int rows() { return static_cast<int>(SendMessageA(list(), LVM_GETITEMCOUNT, 0, 0)); }
    // The record's flag as the row carries it (state image 2 set, 1 clear).
    bool rowSelected(int row) { return ListView_GetCheckState(list(), row) != 0; }
    // Ticked only when the state is BST_CHECKED; an indeterminate state counts as not ticked.
    bool ticked() { return host.checked(IDC_INET_OPTIMIZE) == BST_CHECKED; }
    bool enabled(int control) { return host.enabled(control); }
    bool visible(int control) { return host.visible(control); }

    PageHost host{IDD_INTERNET, InternetPageProc};
    HWND page = nullptr;
};

TEST_F(InternetPage, NothingProposedClearsAndDisablesTheBox) {
    // A switch left on must not show a ticked box with nothing to apply;
    // failed or skipped tests leave their figures at 0.
    Findings.ApplyInternetSettings = true;
    show();
    EXPECT_FALSE(ticked());
    EXPECT_FALSE(enabled(IDC_INET_OPTIMIZE));
    EXPECT_TRUE(visible(IDC_NO_PROBLEMS));
    EXPECT_EQ(text(IDC_NO_PROBLEMS),
              "Your Internet settings already match the recommended values.");
    EXPECT_FALSE(visible(IDC_INET_LIST)) << "the text stands in the list's place";
    EXPECT_FALSE(enabled(IDC_INET_LIST));
    EXPECT_EQ(rows(), 0);
    EXPECT_EQ(text(IDC_DOWNLOAD_SPEED), "Download speed = 0 kbit/s");
    EXPECT_EQ(text(IDC_PING_TIME), "Ping time = 0 ms");
    EXPECT_FALSE(visible(IDC_UPLOAD_SPEED)) << "no upload test exists";
    EXPECT_EQ(text(IDC_UPLOAD_SPEED), "");
}

TEST_F(InternetPage, EachProposalIsARowWithItsValuesAndLocation) {
    Findings.InternetCommands = twoChanges();
    Findings.downloadKbps = 1843;
    Findings.pingMs = 41;
    show();
    EXPECT_TRUE(ticked());
    EXPECT_TRUE(enabled(IDC_INET_OPTIMIZE));
    // With proposals present, the list takes the place of the no-problems text, and the box is on
    // and usable.
    EXPECT_TRUE(visible(IDC_INET_LIST));
    EXPECT_TRUE(enabled(IDC_INET_LIST));
    EXPECT_FALSE(visible(IDC_NO_PROBLEMS));
    EXPECT_EQ(text(IDC_TOP).find("top"), std::string::npos) << "relabelled from the language";
    EXPECT_EQ(text(IDC_INET_OPTIMIZE), "Apply the recommended Internet settings");

    std::vector<std::string> shown = ListHeadings(list());
    ASSERT_EQ(shown.size(), 4u);
    const char *headings[] = {"Setting", "Current value", "Recommended value", "Registry location"};
    for (int column = 0; column < 4; ++column) {
        const char *heading = shown[column].c_str();
        EXPECT_STREQ(heading, headings[column]);
        // Readable in full: the text and the header's margins.
        int needed =
            static_cast<int>(SendMessageA(list(), LVM_GETSTRINGWIDTHA, 0, (LPARAM)heading)) + 12;
        EXPECT_GE(ListView_GetColumnWidth(list(), column), needed) << heading;
    }

    ASSERT_EQ(rows(), 2);
    // The location cell joins HKLM or HKCU, the key path and the value name with backslashes; the
    // current and recommended cells are currentText and data unchanged.
    const char *expected[2][4] = {
        {"Default packet lifetime (TTL)", "128", "64",
         "HKLM\\SYSTEM\\CurrentControlSet\\Services\\Tcpip\\Parameters\\DefaultTTL"},
        {"Connections per server (HTTP 1.1)", "(not set)", "10",
         "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Internet "
         "Settings\\MaxConnectionsPerServer"}};
    for (int row = 0; row < 2; ++row)
        for (int column = 0; column < 4; ++column)
            EXPECT_EQ(cell(row, column), expected[row][column]) << row << "," << column;
    EXPECT_TRUE(rowSelected(0));
    EXPECT_FALSE(rowSelected(1));
    // The setting names and locations are readable in full.
    for (int column : {0, 3}) {
        // Row 1 has the longer setting name and location, so its text is the one measured against
        // each column's width.
        int needed = static_cast<int>(
            SendMessageA(list(), LVM_GETSTRINGWIDTHA, 0, (LPARAM)expected[1][column]));
        EXPECT_GE(ListView_GetColumnWidth(list(), column), needed) << column;
    }

    EXPECT_EQ(text(IDC_DOWNLOAD_SPEED), "Download speed = 1843 kbit/s");
    EXPECT_EQ(text(IDC_PING_TIME), "Ping time = 41 ms");
}

// Only the box's final state matters. A click flips the arrival switch, and whichever way the page
// is left, that state goes into ApplyInternetSettings and into every proposal's selected flag,
// replacing the per-row choice the analysis made.
TEST_F(InternetPage, LeavingWritesTheBoxIntoEveryProposal) {
    struct {
        bool switchOn; // ApplyInternetSettings on arrival
        bool clickBox; // the user clicks the box once
        UINT leave;    // PSN_WIZNEXT or PSN_WIZBACK
        bool applied;  // the switch and every change afterwards
    } cases[] = {
        {true, false, PSN_WIZNEXT, true},   {true, false, PSN_WIZBACK, true},
        {true, true, PSN_WIZNEXT, false},   {true, true, PSN_WIZBACK, false},
        {false, false, PSN_WIZNEXT, false}, {false, true, PSN_WIZNEXT, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "switch " << c.switchOn << ", click " << c.clickBox
                                        << ", leave " << c.leave);
        // Refilled each round, because leaving overwrote the selected flags of the round before.
        Findings.InternetCommands = twoChanges();
        Findings.ApplyInternetSettings = c.switchOn;
        show();
        EXPECT_EQ(ticked(), c.switchOn);
        // The list is enabled exactly when the box is ticked.
        EXPECT_EQ(enabled(IDC_INET_LIST), c.switchOn);
        if (c.clickBox) {
            // BM_CLICK acts as a user's click, so the page's own handling of the box runs, not
            // just a state change.
            SendDlgItemMessageA(page, IDC_INET_OPTIMIZE, BM_CLICK, 0, 0);
            EXPECT_EQ(ticked(), !c.switchOn);
            EXPECT_EQ(enabled(IDC_INET_LIST), !c.switchOn) << "the list follows the box";
            EXPECT_EQ(rows(), 2);
        }
        // Nothing is written before the page is left.
        EXPECT_EQ(Findings.ApplyInternetSettings, c.switchOn);
        // Row 1 arrived unselected and still reads 0 after a click, so the click changes only the
        // box and the list's enabling.
        EXPECT_EQ(Findings.InternetCommands[1].selected, 0);

        EXPECT_EQ(notify(c.leave), 0) << "the page never holds the user back";
        EXPECT_EQ(Findings.ApplyInternetSettings, c.applied);
        for (const RegistryCommand &each : Findings.InternetCommands)
            EXPECT_EQ(each.selected, c.applied ? 1 : 0) << each.valueName;

        // Coming back shows the choice as it was left.
        notify(PSN_SETACTIVE);
        // PSN_SETACTIVE makes the page show Findings again, so the box, the list's enabling and
        // both check marks must now match what leaving wrote.
        EXPECT_EQ(ticked(), c.applied);
        EXPECT_EQ(enabled(IDC_INET_LIST), c.applied);
        EXPECT_EQ(rowSelected(0), c.applied);
        EXPECT_EQ(rowSelected(1), c.applied);
    }
}

} // namespace
