// The small dialogs of the frame and the introduction page, shown for real
// and answered on their own thread as a user would.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <string>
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

// Fixture that loads the English texts before each test and asserts that this worked, so the
// expected strings below are the English ones. TearDown clears Language so that no later test
// inherits them.
class Dialogs : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(UseEnglishTexts());
    }
    void TearDown() override { Language.clear(); }
};

// Each case runs showConnectionFailed once. Button 0 means the window is closed instead of a
// button being pressed, and the expected result for that case is IDCANCEL, the same as pressing
// Cancel.
TEST_F(Dialogs, ConnectionFailedRetriesOrGivesUp) {
    struct {
        int button; // pressed, or 0 to close the window
        int result;
    } cases[] = {{IDOK, IDOK}, {IDCANCEL, IDCANCEL}, {0, IDCANCEL}};
    for (const auto &c : cases) {
        std::string message, retry, cancel;
        DialogAnswers user;
        // The labels are read inside the callback, while the modal dialog is still up. Once
        // showConnectionFailed returns, its window no longer exists to be read.
        user.expect({ProductCaption, c.button, [&](HWND dialog) {
                         message = DialogItemText(dialog, IDC_CONNECTION_MESSAGE);
                         retry = DialogItemText(dialog, IDOK);
                         cancel = DialogItemText(dialog, IDCANCEL);
                     }});
        int result = showConnectionFailed(nullptr);
        // finish comes after the modal call returns and turns any expected dialog that went
        // unanswered into a test failure (the helper test below checks these messages).
        user.finish();
        EXPECT_EQ(result, c.result) << c.button;
        EXPECT_EQ(message, GetText("dlgInternetConnectionFailed", "msg"));
        EXPECT_EQ(retry, "Retry");
        EXPECT_EQ(cancel, "Cancel") << "the section's Cancel refers to [Global]";
    }
}

// The About box calls the OpenInBrowser hook, and recordAddress replaces that hook for one test.
// It keeps the address it is given instead of opening a browser.
std::string openedAddress;
void recordAddress(const char *address) {
    openedAddress = address;
}

TEST_F(Dialogs, AboutShowsTheVersionAndOpensTheSupportPageForThePartner) {
    // The affiliate contains a space and an ampersand, so the escaping of the support address is
    // exercised. The vendor server address becomes the start of that address.
    RegistryOverride machine(HKEY_LOCAL_MACHINE);
    machine.setString("Software\\Kestrova\\Vantrel", "Affiliate", "north & co");
    machine.setString("Software\\Kestrova\\Vantrel", "VendorServer", "http://127.0.0.1:8080");
    // The real hook is saved here and put back once the dialog has been answered, so tests that
    // follow get the original function again.
    void (*browser)(const char *) = OpenInBrowser;
    OpenInBrowser = recordAddress;
    openedAddress.clear();
    std::string about, support;
    DialogAnswers user;
    user.expect({"About Kestrova Vantrel", IDOK, [&](HWND dialog) {
                     about = DialogItemText(dialog, IDC_ABOUT_TEXT);
                     support = DialogItemText(dialog, IDC_SUPPORT);
                     // Clicking Support from inside the callback makes the dialog call the hook
                     // while it is still open, before IDOK closes it.
                     SendDlgItemMessageA(dialog, IDC_SUPPORT, BM_CLICK, 0, 0);
                 }});
    ShowAboutBox(nullptr);
    user.finish();
    OpenInBrowser = browser;
    EXPECT_EQ(about, std::string("Kestrova Vantrel ") + ProductVersion) << "one line";
    EXPECT_EQ(support, "Support");
    // Worked example: "north & co" is escaped to "north%20%26%20co" (space becomes %20, & becomes
    // %26). It is then appended to the vendor server followed by "/store/service.asp?Affiliate=".
    EXPECT_EQ(openedAddress, "http://127.0.0.1:8080/store/service.asp?Affiliate=north%20%26%20co");
}

TEST_F(Dialogs, PointToPointWarningExplainsOnRequestAndCloses) {
    std::string warning;
    bool iconShown = false;
    DialogAnswers user;
    user.expect({"Point-to-point connection", IDCANCEL, [&](HWND dialog) {
                     iconShown =
                         SendDlgItemMessageA(dialog, IDC_WARNING_ICON, STM_GETICON, 0, 0) != 0;
                     // The warning sits in a child without its own ID. Such an ID can read back as
                     // -1 or as 0xFFFF, and either form is accepted. Empty statics are skipped,
                     // and the last child with text wins.
                     for (HWND child = GetWindow(dialog, GW_CHILD); child;
                          child = GetWindow(child, GW_HWNDNEXT))
                         if (GetDlgCtrlID(child) == -1 || GetDlgCtrlID(child) == 0xFFFF) {
                             char text[4096] = "";
                             GetWindowTextA(child, text, sizeof text);
                             if (text[0])
                                 warning = text;
                         }
                     // Opens the explanation; the box is the next dialog answered.
                     SendDlgItemMessageA(dialog, IDC_MORE_INFO, BM_CLICK, 0, 0);
                 }});
    // Clicking More Info must bring up a box captioned "Information" that shows the introduction
    // page's description. It is answered with OK and has no callback.
    user.expect({"Information", IDOK, {}, std::string(GetText("wizIntro", "description"))});
    ShowPointToPointWarning(nullptr);
    user.finish();
    EXPECT_TRUE(iconShown);
    EXPECT_EQ(warning, GetText("idPointToPoint", "warn"));
}

// The answering helper itself: a dialog that never comes, or one that
// cannot be answered as expected, fails the test within its limit, with a
// message saying what happened, instead of hanging it.
TEST(DialogAnswersHelper, FailsWithinItsLimitInsteadOfHanging) {
    // One way the helper can be let down. A null `shown` means no box is shown at all, and `fault`
    // is the text that the failure message must contain.
    struct Case {
        const char *what;
        ExpectedDialog expected;
        const char *shown; // caption of the box shown, or null for none
        const char *fault;
    };
    const Case cases[] = {
        {"a box that is not the one awaited", {"Awaited", IDOK}, "Surprise",
         "an unexpected dialog \"Surprise\" saying \"Text\" showed while \"Awaited\" was "
         "awaited; it was ended"},
        {"a button the box does not have", {"Box", IDYES}, "Box", "\"Box\" has no enabled button 6"},
        {"a text other than the one expected", {"Box", IDOK, {}, std::string("Other")}, "Box",
         "\"Box\" said \"Text\", not \"Other\""},
        {"a dialog that never comes while the thread waits for messages", {"Awaited", IDOK},
         nullptr, "waited 300 ms for the dialog \"Awaited\", which never showed"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        DWORD start = GetTickCount();
        // 300 is the helper's time limit in milliseconds, which is the figure the never-shown case
        // expects in its message.
        DialogAnswers user(300);
        user.expect(c.expected);
        if (c.shown) {
            // The box is shown on this thread and is answered, or ended, by the helper while
            // MessageBoxA waits.
            MessageBoxA(nullptr, "Text", c.shown, MB_OK);
        } else {
            // A message loop that runs well past the limit, as a page
            // waiting for its worker would.
            while (GetTickCount() - start < 1000) {
                MSG msg;
                while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
                    DispatchMessageA(&msg);
                Sleep(10);
            }
        }
        // EXPECT_NONFATAL_FAILURE passes only if finish reports exactly one non-fatal failure
        // whose message contains the expected fault text.
        EXPECT_NONFATAL_FAILURE(user.finish(), c.fault);
        EXPECT_LT(GetTickCount() - start, 5000u) << "answered within its limit";
    }
}

} // namespace
