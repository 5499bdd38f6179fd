// The small dialogs of the frame and the introduction page, shown for real
// and answered from a second thread as a user would.
#include <atomic>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <windows.h>

#include "base/globals.h"
#include "base/language.h"
#include "wizard/wizard_dialogs.h"
#include "wizard/wizard_hooks.h"
#include "resources/resource.h"
#include "support/registry_fixture.h"
#include "support/test_paths.h"

namespace {

struct Search {
    const char *caption;
    HWND found;
};

BOOL CALLBACK matchDialog(HWND window, LPARAM data) {
    Search *search = reinterpret_cast<Search *>(data);
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    char caption[256] = "", kind[32] = "";
    GetWindowTextA(window, caption, sizeof caption);
    GetClassNameA(window, kind, sizeof kind);
    if (process == GetCurrentProcessId() && IsWindowVisible(window) &&
        lstrcmpA(kind, "#32770") == 0 && lstrcmpA(caption, search->caption) == 0) {
        search->found = window;
        return FALSE;
    }
    return TRUE;
}

// The visible dialog of this process with that caption, or null after 10 s.
HWND waitForDialog(const char *caption) {
    for (int i = 0; i < 200; ++i) {
        Search search = {caption, nullptr};
        EnumWindows(matchDialog, reinterpret_cast<LPARAM>(&search));
        if (search.found)
            return search.found;
        Sleep(50);
    }
    return nullptr;
}

std::string itemText(HWND dialog, int id) {
    char text[4096] = "";
    GetDlgItemTextA(dialog, id, text, sizeof text);
    return text;
}

void press(HWND dialog, int id) {
    PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), (LPARAM)GetDlgItem(dialog, id));
}

class Dialogs : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string path = SourcePath("dist/Languages") + "\\english.lng";
        ASSERT_TRUE(Language.load(path.c_str()));
    }
    void TearDown() override { Language.clear(); }
};

TEST_F(Dialogs, ConnectionFailedRetriesOrGivesUp) {
    struct {
        int button; // pressed, or 0 to close the window
        int result;
    } cases[] = {{IDOK, IDOK}, {IDCANCEL, IDCANCEL}, {0, IDCANCEL}};
    for (const auto &c : cases) {
        std::string message, retry, cancel;
        std::thread user([&] {
            HWND dialog = waitForDialog(ProductCaption);
            if (!dialog)
                return;
            message = itemText(dialog, IDC_CONNECTION_MESSAGE);
            retry = itemText(dialog, IDOK);
            cancel = itemText(dialog, IDCANCEL);
            if (c.button)
                press(dialog, c.button);
            else
                PostMessageA(dialog, WM_CLOSE, 0, 0);
        });
        int result = showConnectionFailed(nullptr);
        user.join();
        EXPECT_EQ(result, c.result) << c.button;
        EXPECT_EQ(message, GetText("dlgInternetConnectionFailed", "msg"));
        EXPECT_EQ(retry, "Retry");
        EXPECT_EQ(cancel, "Cancel") << "the section's Cancel refers to [Global]";
    }
}

std::string openedAddress;
void recordAddress(const char *address) {
    openedAddress = address;
}

TEST_F(Dialogs, AboutShowsTheVersionAndOpensTheSupportPageForThePartner) {
    RegistryOverride machine(HKEY_LOCAL_MACHINE);
    machine.setString("Software\\Kestrova\\Vantrel", "Affiliate", "north & co");
    machine.setString("Software\\Kestrova\\Vantrel", "VendorServer", "http://127.0.0.1:8080");
    void (*browser)(const char *) = OpenInBrowser;
    OpenInBrowser = recordAddress;
    openedAddress.clear();
    std::string about, support;
    std::thread user([&] {
        HWND dialog = waitForDialog("About Kestrova Vantrel");
        if (!dialog)
            return;
        about = itemText(dialog, IDC_ABOUT_TEXT);
        support = itemText(dialog, IDC_SUPPORT);
        SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDC_SUPPORT, BN_CLICKED),
                     (LPARAM)GetDlgItem(dialog, IDC_SUPPORT));
        press(dialog, IDOK);
    });
    ShowAboutBox(nullptr);
    user.join();
    OpenInBrowser = browser;
    EXPECT_EQ(about, std::string("Kestrova Vantrel\r\n\r\n") + ProductVersion);
    EXPECT_EQ(support, "Support");
    EXPECT_EQ(openedAddress, "http://127.0.0.1:8080/store/service.asp?Affiliate=north%20%26%20co");
}

TEST_F(Dialogs, PointToPointWarningExplainsOnRequestAndCloses) {
    std::string warning, info, infoCaption;
    bool iconShown = false;
    std::thread user([&] {
        HWND dialog = waitForDialog("Point-to-point connection");
        if (!dialog)
            return;
        iconShown = SendDlgItemMessageA(dialog, IDC_WARNING_ICON, STM_GETICON, 0, 0) != 0;
        for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
            if (GetDlgCtrlID(child) == -1 || GetDlgCtrlID(child) == 0xFFFF) {
                char text[4096] = "";
                GetWindowTextA(child, text, sizeof text);
                if (text[0])
                    warning = text;
            }
        press(dialog, IDC_MORE_INFO);
        HWND box = waitForDialog("Information");
        if (box) {
            info = itemText(box, 0xFFFF);
            PostMessageA(box, WM_COMMAND, IDOK, 0);
        }
        for (int i = 0; i < 200 && box && IsWindow(box); ++i)
            Sleep(50);
        press(dialog, IDCANCEL);
    });
    ShowPointToPointWarning(nullptr);
    user.join();
    EXPECT_TRUE(iconShown);
    EXPECT_EQ(warning, GetText("idPointToPoint", "warn"));
    EXPECT_EQ(info, GetText("wizIntro", "description"));
}

} // namespace
