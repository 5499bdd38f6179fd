// The startup page created from its real template: the rows, the ticks that
// count only when the user leaves by Next or Back, and the details click,
// which goes to the wizard's browser seam instead of a browser.
#include <gtest/gtest.h>
#include <windows.h>

#include <commctrl.h>

#include "base/vendor_server.h"
#include "resources/resource.h"
#include "startup/startup_page.h"
#include "support/page_host.h"
#include "wizard/wizard_hooks.h"

namespace {

// Addresses handed to the OpenInBrowser seam, in call order; SetUp clears the list and points the
// seam at recordAddress.
std::vector<std::string> Opened;
void recordAddress(const char *address) {
    Opened.push_back(address);
}

// The entry keeps its default selected flag, which the page shows as ticked.
StartupEntry entry(const char *name, const char *command) {
    StartupEntry e;
    e.name = name;
    e.command = command;
    return e;
}

WinIniEntry item(const char *text) {
    WinIniEntry e;
    e.name = text;
    return e;
}

// SetUp stops unless English texts load, since the tests compare visible strings. It also empties
// the global Findings.StartupFindings the page reads and swaps the browser seam for the recorder.
// TearDown undoes both, so no test sees another's lists or opens a real browser.
class StartupPage : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(UseEnglishTexts());
        Findings.StartupFindings = StartupLists();
        Opened.clear();
        browser_ = OpenInBrowser;
        OpenInBrowser = recordAddress;
    }
    void TearDown() override {
        OpenInBrowser = browser_;
        Findings.StartupFindings = StartupLists();
    }
    StartupLists &startup() { return Findings.StartupFindings; }
    HWND list() { return host.item(IDC_STARTUP_LIST); }
    int rows() { return static_cast<int>(SendMessageA(list(), LVM_GETITEMCOUNT, 0, 0)); }
    bool ticked(int row) { return ListView_GetCheckState(list(), row) != 0; }
    void tick(int row, bool on) { ListView_SetCheckState(list(), row, on ? TRUE : FALSE); }
    // A mouse click at a point of the list, as the user makes it.
    void clickAt(POINT point) {
        LPARAM where = MAKELPARAM(point.x, point.y);
        // The messages are posted, not sent, so they pass through the queue like real input. The
        // loop then pumps until the queue is empty, so the click has been handled when clickAt
        // returns.
        PostMessageA(list(), WM_LBUTTONDOWN, MK_LBUTTON, where);
        PostMessageA(list(), WM_LBUTTONUP, 0, where);
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
    }
    // The click notification alone, at a point of the list.
    void clickNotification(int row, POINT point) {
        // Sent straight to the page as WM_NOTIFY, skipping the list's own hit test, so the page's
        // handling of row and point is what gets checked. Row -1 stands for a click on no item.
        NMITEMACTIVATE click = {};
        click.hdr = {list(), IDC_STARTUP_LIST, UINT(NM_CLICK)};
        click.iItem = row;
        click.ptAction = point;
        SendMessageA(host.page(), WM_NOTIFY, IDC_STARTUP_LIST, reinterpret_cast<LPARAM>(&click));
    }
    RECT cellRect(int row, int column) {
        RECT rect = {};
        // LVM_GETSUBITEMRECT takes the subitem index in top and the kind of rectangle in left; for
        // column 0, LVIR_BOUNDS covers the whole row.
        rect.top = column;
        rect.left = LVIR_BOUNDS;
        SendMessageA(list(), LVM_GETSUBITEMRECT, row, reinterpret_cast<LPARAM>(&rect));
        return rect;
    }

    // Each test gets its own host on the startup template, and open() builds the rows, so lists
    // must be filled before it is called.
    PageHost host{IDD_STARTUP, StartupPageProc, true};

  private:
    void (*browser_)(const char *) = nullptr;
};

// Rows follow a fixed order of places, not the order the lists were set: CURun, RunOnceEx,
// RunServices, win.ini run then load, then the current user's and the all users' Startup folders.
TEST_F(StartupPage, RowsFollowTheListsInTheirOrder) {
    StartupLists &s = startup();
    s.LMRunServices = {entry("Service", "C:\\svc\\agent.exe")};
    s.CURun = {entry("", "C:\\PROGRA~1\\Vendor\\App.exe /tray"), entry("Tray", "tray.exe")};
    s.CURun[1].selected = false;
    s.WinIniLoadEntries = {item("C:\\WINDOWS\\tkbell.exe -min")};
    s.WinIniRunEntries = {item("D:agent.exe")};
    s.CommonSMEntries = {entry("C:\\All\\Startup\\Quick.lnk", "C:\\Quick Launcher.exe")};
    s.LocalSMEntries = {entry("C:\\Me\\Startup\\Agent Helper.lnk", "C:\\Tools\\agent.exe")};
    s.LMRunOnceEx = {entry("Once", "c:\\once\\agent.exe")};
    host.open();

    const char *expected[][3] = {
        {"(default)", "C:\\PROGRA~1\\Vendor\\App.exe /tray", "Run key (current user)"},
        {"Tray", "tray.exe", "Run key (current user)"},
        {"Once", "c:\\once\\agent.exe", "RunOnceEx key (all users)"},
        {"Service", "C:\\svc\\agent.exe", "RunServices key (all users)"},
        {"agent.exe", "D:agent.exe", "win.ini, run line"},
        {"tkbell.exe -min", "C:\\WINDOWS\\tkbell.exe -min", "win.ini, load line"},
        {"Agent Helper", "C:\\Tools\\agent.exe", "Startup folder (current user)"},
        {"Quick", "C:\\Quick Launcher.exe", "Startup folder (all users)"},
    };
    // The unnamed default value shows as "(default)". win.ini rows show the command's file part as
    // the program, and folder rows show the link's title without folder or .lnk.
    ASSERT_EQ(rows(), 8);
    for (int row = 0; row < 8; ++row) {
        for (int column = 0; column < 3; ++column)
            EXPECT_EQ(ListCell(list(), row, column), expected[row][column]) << row;
        // Only row 1 is unticked, because its selected flag was cleared.
        EXPECT_EQ(ticked(row), row != 1) << row;
    }
    EXPECT_TRUE(host.enabled(IDC_STARTUP_LIST));
    EXPECT_FALSE(host.visible(IDC_NO_PROBLEMS));

    LVCOLUMNA column = {};
    char heading[64];
    column.mask = LVCF_TEXT | LVCF_WIDTH;
    column.pszText = heading;
    column.cchTextMax = sizeof heading;
    const char *headings[] = {"Program", "Command", "Started from"};
    const int widths[] = {125, 250, 150};
    for (int i = 0; i < 3; ++i) {
        SendMessageA(list(), LVM_GETCOLUMNA, i, reinterpret_cast<LPARAM>(&column));
        EXPECT_STREQ(heading, headings[i]);
        EXPECT_EQ(column.cx, widths[i]);
    }
    // Only these extended styles are required; other bits may also be set.
    DWORD styles = static_cast<DWORD>(SendMessageA(list(), LVM_GETEXTENDEDLISTVIEWSTYLE, 0, 0));
    DWORD wanted =
        LVS_EX_CHECKBOXES | LVS_EX_FULLROWSELECT | LVS_EX_ONECLICKACTIVATE | LVS_EX_UNDERLINEHOT;
    EXPECT_EQ(styles & wanted, wanted);
}

// With every list empty, the list is disabled and the IDC_NO_PROBLEMS text is shown instead.
TEST_F(StartupPage, NothingFoundShowsTheTextInsteadOfTheList) {
    host.open();
    EXPECT_EQ(rows(), 0);
    EXPECT_FALSE(host.enabled(IDC_STARTUP_LIST));
    EXPECT_TRUE(host.visible(IDC_NO_PROBLEMS));
    EXPECT_EQ(host.text(IDC_NO_PROBLEMS), "No unwanted startup programs were found.");
}

TEST_F(StartupPage, TicksCountOnlyWhenLeavingByNextOrBack) {
    startup().CURun = {entry("Agent", "C:\\agent.exe")};
    startup().WinIniRunEntries = {item("tkbell.exe")};
    // The same pass runs for both ways out; selected is reset each time so the second pass starts
    // ticked.
    for (UINT leave : {UINT(PSN_WIZBACK), UINT(PSN_WIZNEXT)}) {
        startup().CURun[0].selected = true;
        host.open();
        tick(0, false);
        // Shown again without leaving: the flags were not touched.
        host.notify(PSN_SETACTIVE);
        EXPECT_TRUE(ticked(0));
        EXPECT_TRUE(startup().CURun[0].selected);

        tick(0, false);
        // Leaving returns 0 and copies the list's ticks into the flags; the untouched win.ini item
        // keeps its flag.
        EXPECT_EQ(host.notify(leave), 0);
        EXPECT_FALSE(startup().CURun[0].selected) << leave;
        EXPECT_TRUE(startup().WinIniRunEntries[0].selected) << leave;
        host.notify(PSN_SETACTIVE);
        EXPECT_FALSE(ticked(0)) << "the next visit shows the stored flag";
    }
    // Closed without Next or Back: the entry stays as it was.
    startup().CURun[0].selected = true;
    host.open();
    tick(0, false);
    host.close();
    EXPECT_TRUE(startup().CURun[0].selected);
}

TEST_F(StartupPage, AClickOnARowOpensItsDetailsButNotOnTheCheckBox) {
    startup().CURun = {entry("App", "C:\\PROGRA~1\\Vendor\\App.exe /tray"),
                       entry("Odd", "D:\\a&b #1\\50% +x\\run.exe --now")};
    host.open();
    // The details address is the vendor page plus "?fn=" and the encoded program name.
    const std::string page = VendorUrl("/tralvisk/SWDetail.asp") + "?fn=";

    RECT command = cellRect(0, 1);
    clickAt({(command.left + command.right) / 2, (command.top + command.bottom) / 2});
    // "C:\PROGRA~1\Vendor\App.exe /tray" loses its drive and arguments and is lowered, and its
    // backslashes become %5C.
    ASSERT_EQ(Opened, (std::vector<std::string>{page + "progra~1%5Cvendor%5Capp.exe"}));

    RECT odd = cellRect(1, 0);
    // A point 40 pixels into row 1's program column opens row 1's details as well.
    clickNotification(1, {odd.left + 40, (odd.top + odd.bottom) / 2});
    ASSERT_EQ(Opened.size(), 2u);
    EXPECT_EQ(Opened[1], page + "a%26b%20%231%5C50%25%20%2Bx%5Crun.exe");

    // The check box: it toggles, and nothing opens.
    Opened.clear();
    RECT row = cellRect(0, 0);
    // A point 8 pixels from the row's left edge lies on the check box.
    POINT box = {row.left + 8, (row.top + row.bottom) / 2};
    clickAt(box);
    EXPECT_FALSE(ticked(0));
    clickNotification(0, box);
    // Nor below the last row.
    clickNotification(-1, {command.left + 10, command.bottom + 60});
    EXPECT_TRUE(Opened.empty());
}

// detailsProgramName lowers the command. Where the command contains ".exe", it keeps the text up
// to the first one and drops a leading drive, so "c:\x.exe\y.exe" gives "x.exe". Without ".exe",
// the drive and the arguments stay. The long .bat case shows a cap of 60 characters: "c:\" plus
// five 11-character folders makes 58, then "ru".
TEST(StartupDetails, TheProgramNameOfACommand) {
    struct Case {
        const char *command;
        const char *name;
    };
    const Case cases[] = {
        {"C:\\PROGRA~1\\Vendor\\App.exe /tray", "progra~1\\vendor\\app.exe"},
        {"C:\\Tools\\Nightly Job.BAT --all", "c:\\tools\\nightly job.bat --all"},
        {"AGENT.EXE -s", "agent.exe"},
        {"c:\\x.exe\\y.exe", "x.exe"},
        {"C:\\a\\b.exe.bak", "a\\b.exe"},
        {"C:\\0123456789\\0123456789\\0123456789\\0123456789\\0123456789\\run.bat",
         "c:\\0123456789\\0123456789\\0123456789\\0123456789\\0123456789\\ru"},
        {"", ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(detailsProgramName(c.command), c.name) << c.command;
    // Letters, digits and -._~ pass through unchanged; every other byte, a high one included,
    // becomes % with two upper-case hex digits.
    EXPECT_EQ(percentEncode("aZ09-._~ &#%+\\/?=\xE9"), "aZ09-._~%20%26%23%25%2B%5C%2F%3F%3D%E9");
}

} // namespace
