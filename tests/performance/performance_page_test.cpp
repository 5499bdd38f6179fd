// The performance page, created from its real template and worked as a user
// would: the proposals with their boxes, the settings examined, and what
// leaving the page writes back.
#include <gtest/gtest.h>

#include <string>
#include <vector>
#include <windows.h>

#include <commctrl.h>

#include "analysis/findings.h"
#include "performance/performance_page.h"
#include "resources/resource.h"
#include "support/page_host.h"

namespace {

const char Desktop[] = "Control Panel\\Desktop";
const char FileSystem[] = "System\\CurrentControlSet\\Control\\FileSystem";
const char Defrag[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Applets\\Defrag\\Settings";

// Builds a registry entry from emptyCommand with its hive, key, value name and data; used on its
// own for the rows of settings examined.
RegistryCommand record(uint32_t hive, const char *keyPath, const char *valueName,
                       const char *data) {
    RegistryCommand command = emptyCommand();
    command.hive = hive;
    setField(command.keyPath, keyPath);
    setField(command.valueName, valueName);
    setField(command.data, data);
    return command;
}

// Extends record into a set-value proposal. data holds the recommended value, currentText the
// value set now, label the row's name, and selected the box's starting state.
RegistryCommand proposal(uint32_t hive, const char *keyPath, const char *valueName,
                         const char *recommended, const char *current, const char *label,
                         bool selected) {
    RegistryCommand command = record(hive, keyPath, valueName, recommended);
    command.selected = selected ? 1 : 0;
    command.command = CommandSetValue;
    setField(command.currentText, current);
    setField(command.label, label);
    return command;
}

// What an analysis leaves: two proposals (the second one deselected), and
// the three settings examined, one of them already as recommended.
void twoProposals() {
    // MenuShowDelay is proposed to go from 400 to 250 with its box ticked. DisableScreenSaver, now
    // unset, is proposed with its box left unticked.
    Findings.PerformanceCommands = {
        proposal(HiveCurrentUser, Desktop, "MenuShowDelay", "250", "400",
                 "Delay before menus open (ms)", true),
        proposal(HiveCurrentUser, Defrag, "DisableScreenSaver", "yes", "(not set)",
                 "Turn off the screen saver while defragmenting", false)};
    // ContigFileAllocSize has no proposal, so a third row in the lower list shows that list is not
    // built from the proposals.
    Findings.PerformanceDisplay = {
        record(HiveCurrentUser, Desktop, "MenuShowDelay", "400"),
        record(HiveLocalMachine, FileSystem, "ContigFileAllocSize", "512"),
        record(HiveCurrentUser, Defrag, "DisableScreenSaver", "(not set)")};
}

class PerformancePage : public ::testing::Test {
  protected:
    // Findings is global and read by the page, so it is reset before and after every test.
    void SetUp() override {
        ASSERT_TRUE(UseEnglishTexts());
        Findings.reset();
    }
    void TearDown() override { Findings.reset(); }
    void show() { ASSERT_TRUE(host.open()); }
    HWND upper() { return host.item(IDC_PROPOSALS); }
    HWND lower() { return host.item(IDC_SETTINGS_LIST); }
    int rows(HWND list) { return ListView_GetItemCount(list); }
    bool boxTicked(int row) { return ListView_GetCheckState(upper(), row) != 0; }
    void tick(int row, bool on) { ListView_SetCheckState(upper(), row, on ? TRUE : FALSE); }
    // Reads the selected flags from Findings rather than from the boxes, to see what the page has
    // written back.
    std::vector<uint8_t> selections() {
        std::vector<uint8_t> flags;
        for (const RegistryCommand &each : Findings.PerformanceCommands)
            flags.push_back(each.selected);
        return flags;
    }

    PageHost host{IDD_PERFORMANCE, PerformancePageProc};
};

int textWidth(HWND list, const std::string &text) {
    // LVM_GETSTRINGWIDTHA gives the text's pixel width in the list's own font.
    return static_cast<int>(SendMessageA(list, LVM_GETSTRINGWIDTHA, 0, (LPARAM)text.c_str()));
}

// Every heading readable in full: its text and the header's margins.
void expectHeadingsInFull(HWND list) {
    std::vector<std::string> titles = ListHeadings(list);
    for (size_t column = 0; column < titles.size(); ++column)
        EXPECT_GE(ListView_GetColumnWidth(list, int(column)), textWidth(list, titles[column]) + 12)
            << titles[column];
}

// The upper list gets full-row select and checkboxes, the lower one full-row select only.
// Locations are written as HKCU or HKLM, then the key, then the value name, joined by backslashes.
TEST_F(PerformancePage, ShowsEachProposalWithItsBoxAndEverySettingExamined) {
    twoProposals();
    show();
    EXPECT_EQ(host.text(IDC_TOP).find("top"), std::string::npos) << "relabelled from the language";
    EXPECT_EQ(host.text(IDC_IMPROVEMENTS_LABEL), "Proposed changes:");
    EXPECT_EQ(host.text(IDC_SETTINGS_LABEL), "Settings examined:");
    EXPECT_TRUE(host.enabled(IDC_PROPOSALS));
    EXPECT_TRUE(host.visible(IDC_PROPOSALS));
    EXPECT_FALSE(host.visible(IDC_NO_PROBLEMS));

    EXPECT_EQ(ListHeadings(upper()),
              (std::vector<std::string>{"Setting", "Current value", "Recommended value",
                                        "Registry location"}));
    EXPECT_EQ(ListHeadings(lower()), (std::vector<std::string>{"Registry location", "Value"}));
    const DWORD full = LVS_EX_FULLROWSELECT, boxes = LVS_EX_CHECKBOXES;
    // Masked to the two flags, so other extended styles the page sets do not affect the check.
    EXPECT_EQ(ListView_GetExtendedListViewStyle(upper()) & (full | boxes), full | boxes);
    EXPECT_EQ(ListView_GetExtendedListViewStyle(lower()) & (full | boxes), full);

    const std::vector<std::vector<std::string>> upperRows = {
        {"Delay before menus open (ms)", "400", "250",
         "HKCU\\Control Panel\\Desktop\\MenuShowDelay"},
        {"Turn off the screen saver while defragmenting", "(not set)", "yes",
         "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Applets\\Defrag\\Settings\\"
         "DisableScreenSaver"}};
    ASSERT_EQ(rows(upper()), 2);
    for (int row = 0; row < 2; ++row)
        for (int column = 0; column < 4; ++column)
            EXPECT_EQ(ListCell(upper(), row, column), upperRows[row][column]) << row << column;
    EXPECT_TRUE(boxTicked(0));
    EXPECT_FALSE(boxTicked(1));
    expectHeadingsInFull(upper());
    expectHeadingsInFull(lower());
    // The names and locations are readable in full.
    for (int column : {0, 3})
        EXPECT_GE(ListView_GetColumnWidth(upper(), column),
                  textWidth(upper(), upperRows[1][column]))
            << column;

    const std::vector<std::vector<std::string>> lowerRows = {
        {"HKCU\\Control Panel\\Desktop\\MenuShowDelay", "400"},
        {"HKLM\\System\\CurrentControlSet\\Control\\FileSystem\\ContigFileAllocSize", "512"},
        {"HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Applets\\Defrag\\Settings\\"
         "DisableScreenSaver",
         "(not set)"}};
    ASSERT_EQ(rows(lower()), 3);
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 2; ++column)
            EXPECT_EQ(ListCell(lower(), row, column), lowerRows[row][column]) << row << column;
    EXPECT_GE(ListView_GetColumnWidth(lower(), 0), textWidth(lower(), lowerRows[2][0]));
    EXPECT_GE(ListView_GetColumnWidth(lower(), 1), textWidth(lower(), "(not set)"));
}

// With nothing proposed, the proposal list is disabled and hidden and the IDC_NO_PROBLEMS text is
// shown instead, while the settings examined are still listed.
TEST_F(PerformancePage, NothingProposedStillShowsTheSettingsExamined) {
    twoProposals();
    Findings.PerformanceCommands.clear();
    show();
    EXPECT_FALSE(host.enabled(IDC_PROPOSALS));
    EXPECT_FALSE(host.visible(IDC_PROPOSALS)) << "the text stands in the list's place";
    EXPECT_TRUE(host.visible(IDC_NO_PROBLEMS));
    EXPECT_EQ(host.text(IDC_NO_PROBLEMS),
              "Your performance settings already match the recommended values.");
    EXPECT_EQ(rows(upper()), 0);
    expectHeadingsInFull(upper());
    EXPECT_EQ(rows(lower()), 3);
    EXPECT_EQ(ListCell(lower(), 1, 1), "512");

    // A later analysis that proposes something: the page follows it.
    twoProposals();
    // PSN_SETACTIVE rebuilds both lists from Findings, so the lower list stays at 3 rows instead
    // of growing to 6.
    host.notify(PSN_SETACTIVE);
    EXPECT_TRUE(host.enabled(IDC_PROPOSALS));
    EXPECT_TRUE(host.visible(IDC_PROPOSALS));
    EXPECT_FALSE(host.visible(IDC_NO_PROBLEMS));
    EXPECT_EQ(rows(upper()), 2);
    EXPECT_EQ(rows(lower()), 3) << "rebuilt, not added to";
}

// Ticking a box changes only the list. Next and Back copy the ticks into the proposals' selected
// flags, while a cancel query and Reset leave the flags alone.
TEST_F(PerformancePage, BoxesAreWrittenBackOnlyByNextAndBack) {
    struct {
        const char *how;
        UINT leave;
        bool written;
    } cases[] = {
        {"Next", PSN_WIZNEXT, true},
        {"Back", PSN_WIZBACK, true},
        {"Cancel asked", PSN_QUERYCANCEL, false},
        {"Cancel", PSN_RESET, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.how);
        twoProposals();
        show();
        tick(0, false);
        tick(1, true);
        EXPECT_EQ(selections(), (std::vector<uint8_t>{1, 0})) << "a box alone changes nothing";

        host.notify(c.leave);
        std::vector<uint8_t> after =
            c.written ? std::vector<uint8_t>{0, 1} : std::vector<uint8_t>{1, 0};
        EXPECT_EQ(selections(), after);

        // Coming back shows the flags as they stand.
        host.notify(PSN_SETACTIVE);
        // After a cancel the boxes return to 1, 0, discarding the ticks made before it.
        EXPECT_EQ(boxTicked(0), after[0] == 1);
        EXPECT_EQ(boxTicked(1), after[1] == 1);
    }
}

} // namespace
