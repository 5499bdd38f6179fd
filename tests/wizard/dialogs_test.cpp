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
#include "support/dialog_answer.h"
#include "support/english_texts.h"
#include "support/registry_fixture.h"
#include "support/test_paths.h"

namespace {

std::string itemText(HWND dialog, int id) {
    char text[4096] = "";
    GetDlgItemTextA(dialog, id, text, sizeof text);
    return text;
}

class Dialogs : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(UseEnglishTexts());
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
            HWND dialog = WaitForDialog(ProductCaption);
            if (!dialog)
                return;
            message = itemText(dialog, IDC_CONNECTION_MESSAGE);
            retry = itemText(dialog, IDOK);
            cancel = itemText(dialog, IDCANCEL);
            if (c.button)
                PressDialogButton(dialog, c.button);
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
        HWND dialog = WaitForDialog("About Kestrova Vantrel");
        if (!dialog)
            return;
        about = itemText(dialog, IDC_ABOUT_TEXT);
        support = itemText(dialog, IDC_SUPPORT);
        SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDC_SUPPORT, BN_CLICKED),
                     (LPARAM)GetDlgItem(dialog, IDC_SUPPORT));
        PressDialogButton(dialog, IDOK);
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
        HWND dialog = WaitForDialog("Point-to-point connection");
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
        PressDialogButton(dialog, IDC_MORE_INFO);
        HWND box = WaitForDialog("Information");
        if (box) {
            info = itemText(box, 0xFFFF);
            PostMessageA(box, WM_COMMAND, IDOK, 0);
        }
        for (int i = 0; i < 200 && box && IsWindow(box); ++i)
            Sleep(50);
        PressDialogButton(dialog, IDCANCEL);
    });
    ShowPointToPointWarning(nullptr);
    user.join();
    EXPECT_TRUE(iconShown);
    EXPECT_EQ(warning, GetText("idPointToPoint", "warn"));
    EXPECT_EQ(info, GetText("wizIntro", "description"));
}

} // namespace
