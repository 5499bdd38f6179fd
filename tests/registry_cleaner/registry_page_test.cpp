// The registry page and its two dialogs, created from the real templates and
// worked as a user would; the modal dialogs are answered on the thread that
// shows them.
#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <windows.h>

#include <commctrl.h>

#include "analysis/findings.h"
#include "base/globals.h"
#include "base/language.h"
#include "registry_cleaner/registry_page.h"
#include "resources/resource.h"
#include "support/dialog_answer.h"
#include "support/page_host.h"

namespace {

// Each finding is a delete-key-tree command under HKEY_CLASSES_ROOT. The page shows these as rows
// and lists their key paths in the key dialog.
RegistryCommand finding(const char *keyPath, bool selected = true) {
    RegistryCommand c = emptyCommand();
    c.selected = selected;
    c.command = CommandDeleteKeyTree;
    c.hive = HiveClassesRoot;
    setField(c.keyPath, keyPath);
    return c;
}

// A program starts selected exactly when it is broken.
InstalledProgram program(const char *name, bool valid) {
    InstalledProgram p;
    p.displayName = name;
    p.keyName = name;
    p.valid = valid;
    p.selected = !valid;
    return p;
}

class RegistryPage : public ::testing::Test {
  protected:
    // English texts are required because every caption and cell is compared with GetText.
    // BrokenPrograms is replaced with a fresh list in addition to Findings.reset.
    void SetUp() override {
        ASSERT_TRUE(UseEnglishTexts());
        Findings.reset();
        Findings.BrokenPrograms = BrokenProgramList();
    }
    void TearDown() override {
        // The page is closed before the globals it reads are cleared.
        host.close();
        Findings.reset();
        Findings.BrokenPrograms = BrokenProgramList();
    }
    void show() { ASSERT_TRUE(page = host.open()); }
    void notify(UINT code) { host.notify(code); }
    HWND list() { return GetDlgItem(page, IDC_REGISTRY_LIST); }
    int rows() { return int(SendMessageA(list(), LVM_GETITEMCOUNT, 0, 0)); }
    bool ticked(int row) { return ListView_GetCheckState(list(), row) != 0; }
    void tick(int row, bool on) { ListView_SetCheckState(list(), row, on ? TRUE : FALSE); }
    void selectRow(int row) {
        ListView_SetItemState(list(), row, LVIS_SELECTED | LVIS_FOCUSED,
                              LVIS_SELECTED | LVIS_FOCUSED);
    }
    bool enabled(int control) { return IsWindowEnabled(GetDlgItem(page, control)) != FALSE; }
    // SendMessageA is synchronous, so a modal dialog opened by the click runs inside this call.
    // DialogAnswers has to answer it there.
    void click(int control) { SendMessageA(page, WM_COMMAND, MAKEWPARAM(control, BN_CLICKED), 0); }
    // All four COM kinds and two broken programs among a healthy one.
    void findEverything() {
        // The two CLSIDs share one row, so these findings make five rows. The one healthy program
        // lies between the two broken ones.
        Findings.InvalidClsids = {finding("CLSID\\{A}\\InprocServer32"),
                                  finding("CLSID\\{B}\\LocalServer32")};
        Findings.InvalidProgIds = {finding("Gone.1")};
        Findings.InvalidTypeLibs = {finding("TYPELIB\\{C}\\")};
        Findings.InvalidInterfaces = {finding("INTERFACE\\{D}\\TYPELIB\\")};
        Findings.BrokenPrograms.programs = {program("Gone App", false), program("Fine App", true),
                                            program("Gone Tool", false)};
    }

    PageHost host{IDD_REGISTRY, RegistryPageProc};
    HWND page = nullptr;
};

TEST_F(RegistryPage, NothingFoundShowsOnlyTheText) {
    Findings.BrokenPrograms.programs = {program("Fine App", true)};
    show();
    EXPECT_EQ(rows(), 0);
    EXPECT_FALSE(enabled(IDC_REGISTRY_LIST));
    EXPECT_FALSE(enabled(IDC_DETAILS));
    // IsWindowVisible is false while any parent is hidden, so the WS_VISIBLE style is also
    // accepted.
    EXPECT_TRUE(IsWindowVisible(GetDlgItem(page, IDC_NO_PROBLEMS)) ||
                (GetWindowLongA(GetDlgItem(page, IDC_NO_PROBLEMS), GWL_STYLE) & WS_VISIBLE));
}

// Columns as wide as their headings while the list is empty, as wide as
// their contents (never narrower than the headings) once it has rows; the
// last is never stretched over the rest of the list.
TEST_F(RegistryPage, ColumnsFitTheirHeadingsAndContents) {
    // The page is first shown with no findings, so the first width checks see only the headings.
    show();
    HWND list = GetDlgItem(page, IDC_REGISTRY_LIST);
    RECT client;
    GetClientRect(list, &client);
    int action = ListView_GetColumnWidth(list, 0), comment = ListView_GetColumnWidth(list, 1);
    EXPECT_GE(comment, ListView_GetStringWidth(list, "Comment"));
    EXPECT_LT(action + comment, client.right) << "the last column is not stretched";

    // PSN_SETACTIVE rebuilds the rows from the Findings filled in after the page opened.
    findEverything();
    notify(PSN_SETACTIVE);
    ASSERT_GT(rows(), 0);
    char text[512];
    ListView_GetItemText(list, 0, 0, text, sizeof text);
    EXPECT_GE(ListView_GetColumnWidth(list, 0), ListView_GetStringWidth(list, text));
    ListView_GetItemText(list, 0, 1, text, sizeof text);
    EXPECT_GE(ListView_GetColumnWidth(list, 1), ListView_GetStringWidth(list, text));
    EXPECT_GE(ListView_GetColumnWidth(list, 1), ListView_GetStringWidth(list, "Comment"));
}

TEST_F(RegistryPage, RowsFollowTheFindingsAndLeavingWritesThemBack) {
    findEverything();
    // A row is unticked when its findings are unselected, as row 1 shows. The test checks row 4
    // separately, because it stays unticked even though both of its programs are selected.
    Findings.InvalidProgIds[0].selected = 0; // unticked on an earlier visit
    show();
    ASSERT_EQ(rows(), 5);
    EXPECT_FALSE(GetWindowLongA(GetDlgItem(page, IDC_NO_PROBLEMS), GWL_STYLE) & WS_VISIBLE);
    EXPECT_TRUE(enabled(IDC_DETAILS));
    const char *texts[] = {"RemoveCLSIDs", "RemoveProgIDs", "RemoveTypeLibs", "RemoveInterfaces",
                           "RemoveBrokenProgs"};
    for (int row = 0; row < 5; ++row)
        EXPECT_EQ(ListCell(list(), row, 0), GetText("wizReg", texts[row]));
    EXPECT_EQ((std::vector<bool>{ticked(0), ticked(1), ticked(2), ticked(3), ticked(4)}),
              (std::vector<bool>{true, false, true, true, false}))
        << "the broken programs' row starts unticked although each program is selected";

    // Unticking the interfaces row and leaving the page forward writes each row's state back into
    // the selected flags of its findings.
    tick(3, false);
    notify(PSN_WIZNEXT);
    for (const RegistryCommand &c : Findings.InvalidClsids)
        EXPECT_EQ(c.selected, 1);
    EXPECT_EQ(Findings.InvalidProgIds[0].selected, 0);
    EXPECT_EQ(Findings.InvalidTypeLibs[0].selected, 1);
    EXPECT_EQ(Findings.InvalidInterfaces[0].selected, 0);
    EXPECT_FALSE(Findings.BrokenPrograms.RemoveBrokenPrograms);

    // Leaving the page backward also writes back, and a ticked row 4 sets RemoveBrokenPrograms.
    tick(1, true);
    tick(4, true);
    notify(PSN_WIZBACK);
    EXPECT_EQ(Findings.InvalidProgIds[0].selected, 1);
    EXPECT_TRUE(Findings.BrokenPrograms.RemoveBrokenPrograms);
    notify(PSN_SETACTIVE);
    EXPECT_TRUE(ticked(4)) << "the switch shows again";
}

TEST_F(RegistryPage, DetailsWithoutASelectedRowAsksForOne) {
    findEverything();
    show();
    DialogAnswers user;
    // The Details button with no row selected must show exactly one message box with this caption
    // and text, answered with OK.
    user.expect({GetText("Global", "Information"), IDOK, {},
                 GetText("wizReg", "mustSelect")});
    click(IDC_DETAILS);
    user.finish();
}

TEST_F(RegistryPage, KeyListShowsTheKeysOfTheRow) {
    findEverything();
    show();
    selectRow(0);
    std::vector<std::string> shown;
    DialogAnswers user;
    // The callback reads the key list while the dialog is open. The keys are prefixed with HKCR
    // and come from both CLSID findings of row 0.
    user.expect({GetText("idRegistrykeys", "idRegistrykeys"), IDCANCEL, [&](HWND dialog) {
                     HWND keys = GetDlgItem(dialog, IDC_KEY_LIST);
                     int count = int(SendMessageA(keys, LVM_GETITEMCOUNT, 0, 0));
                     for (int row = 0; row < count; ++row)
                         shown.push_back(ListCell(keys, row, 0));
                 }});
    click(IDC_DETAILS);
    ASSERT_TRUE(user.finish());
    EXPECT_EQ(shown, (std::vector<std::string>{"HKCR\\CLSID\\{A}\\InprocServer32",
                                               "HKCR\\CLSID\\{B}\\LocalServer32"}));
    EXPECT_EQ(Findings.InvalidClsids[0].selected, 1) << "the list changes nothing";
}

TEST_F(RegistryPage, BrokenProgramsDialogPicksSinglePrograms) {
    findEverything();
    show();
    // Row 4 opens the broken-programs dialog. Only invalid programs are listed, so dialog rows 0
    // and 1 stand for programs[0] and programs[2].
    selectRow(4);
    const std::string caption = GetText("dlgBrokenProgs", "dlgBrokenProgs");

    // Untick everything and press OK: the row goes unticked too.
    tick(4, true);
    std::vector<std::string> names;
    DialogAnswers user;
    user.expect({caption, IDOK, [&](HWND dialog) {
                     HWND programs = GetDlgItem(dialog, IDC_BROKEN_LIST);
                     int count = int(SendMessageA(programs, LVM_GETITEMCOUNT, 0, 0));
                     for (int row = 0; row < count; ++row) {
                         names.push_back(ListCell(programs, row, 0));
                         ListView_SetCheckState(programs, row, FALSE);
                     }
                 }});
    click(IDC_DETAILS);
    // answered counts the dialogs answered so far in this test.
    ASSERT_EQ(user.answered(), 1u);
    EXPECT_EQ(names, (std::vector<std::string>{"Gone App", "Gone Tool"}));
    EXPECT_FALSE(Findings.BrokenPrograms.programs[0].selected);
    EXPECT_FALSE(Findings.BrokenPrograms.programs[2].selected);
    EXPECT_FALSE(ticked(4));

    // Tick the second one but cancel: nothing changes.
    auto tickSecond = [](HWND dialog) {
        ListView_SetCheckState(GetDlgItem(dialog, IDC_BROKEN_LIST), 1, TRUE);
    };
    user.expect({caption, IDCANCEL, tickSecond});
    click(IDC_DETAILS);
    ASSERT_EQ(user.answered(), 2u);
    EXPECT_FALSE(Findings.BrokenPrograms.programs[2].selected);
    EXPECT_FALSE(ticked(4));

    // Tick it and press OK: that program alone, and the row ticked.
    user.expect({caption, IDOK, tickSecond});
    click(IDC_DETAILS);
    ASSERT_TRUE(user.finish());
    EXPECT_FALSE(Findings.BrokenPrograms.programs[0].selected);
    EXPECT_TRUE(Findings.BrokenPrograms.programs[2].selected);
    EXPECT_TRUE(ticked(4));
    // Leaving the page with row 4 ticked sets RemoveBrokenPrograms.
    notify(PSN_WIZNEXT);
    EXPECT_TRUE(Findings.BrokenPrograms.RemoveBrokenPrograms);
}

} // namespace
