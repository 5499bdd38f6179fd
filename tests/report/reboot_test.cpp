// The restart request: the privilege steps run for real, the restart itself
// goes to a stand-in, so that no test ever restarts anything.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include <windows.h>

#include "base/globals.h"
#include "changes/reboot.h"
#include "resources/resource.h"
#include "support/page_host.h"
#include "wizard/wizard_hooks.h"

namespace {

struct Request {
    UINT flags;
    DWORD reason;
};
std::vector<Request> requests;
BOOL answer;
BOOL WINAPI recordRestart(UINT flags, DWORD reason) {
    requests.push_back({flags, reason});
    return answer;
}

class RestartTest : public ::testing::Test {
  protected:
    void SetUp() override {
        saved_ = RestartSystem;
        RestartSystem = recordRestart;
        requests.clear();
        isNT_ = IsNT;
    }
    void TearDown() override {
        RestartSystem = saved_;
        IsNT = isNT_;
    }
    BOOL(WINAPI *saved_)(UINT, DWORD);
    bool isNT_;
};

TEST_F(RestartTest, TheRequestCarriesTheRebootFlagAndReasonAndItsAnswer) {
    for (bool nt : {true, false}) {
        for (BOOL accepted : {TRUE, FALSE}) {
            SCOPED_TRACE(nt ? "NT family" : "Windows 9x");
            IsNT = nt;
            answer = accepted;
            requests.clear();
            EXPECT_EQ(restartWindows(), accepted != FALSE);
            ASSERT_EQ(requests.size(), 1u);
            EXPECT_EQ(requests[0].flags, static_cast<UINT>(EWX_REBOOT));
            EXPECT_EQ(requests[0].reason, 0x80040001u);
        }
    }
}

// What the dialog showed, and how the test answered it: the timer fires
// inside the dialog's (and the message box's) own message loop.
struct DialogWalk {
    int button = IDCANCEL;
    std::string caption, text, restart, later, box;
    bool icon = false;
} walk;

std::string itemText(HWND window, int id) {
    char text[1024] = "";
    GetDlgItemTextA(window, id, text, sizeof text);
    return text;
}

// The dialog or message box on screen: looked up among this thread's
// windows rather than taken as the active window, which a loaded X server
// may not have handed over yet.
BOOL CALLBACK findShownDialog(HWND window, LPARAM found) {
    char kind[32] = "";
    GetClassNameA(window, kind, sizeof kind);
    if (IsWindowVisible(window) && lstrcmpA(kind, "#32770") == 0) {
        *reinterpret_cast<HWND *>(found) = window;
        return FALSE;
    }
    return TRUE;
}

void CALLBACK answerDialog(HWND, UINT, UINT_PTR, DWORD) {
    HWND active = nullptr;
    EnumThreadWindows(GetCurrentThreadId(), findShownDialog, reinterpret_cast<LPARAM>(&active));
    if (!active)
        return;
    if (GetDlgItem(active, IDC_REBOOT_TEXT)) {
        if (!walk.caption.empty())
            return;
        char caption[256] = "";
        GetWindowTextA(active, caption, sizeof caption);
        walk.caption = caption;
        walk.text = itemText(active, IDC_REBOOT_TEXT);
        walk.restart = itemText(active, IDOK);
        walk.later = itemText(active, IDCANCEL);
        walk.icon = SendDlgItemMessageA(active, IDC_REBOOT_ICON, STM_GETICON, 0, 0) != 0;
        PostMessageA(active, WM_COMMAND, walk.button, 0);
    } else if (walk.box.empty()) {
        walk.box = itemText(active, 0xFFFF);
        PostMessageA(active, WM_COMMAND, IDOK, 0);
    }
}

TEST_F(RestartTest, TheDialogOffersTheRestartAndSaysWhenItFailed) {
    ASSERT_TRUE(UseEnglishTexts());
    IsNT = false;
    answer = FALSE;
    struct Case {
        int button;
        size_t requests;
        const char *box;
    };
    const Case cases[] = {
        {IDCANCEL, 0, ""},
        {IDOK, 1,
         "Vantrel was unable to reboot Windows. Please shutdown Vantrel, and manually reboot. "
         "Thank you."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.button);
        walk = DialogWalk();
        walk.button = c.button;
        requests.clear();
        UINT_PTR timer = SetTimer(nullptr, 0, 100, answerDialog);
        showRebootDialog(nullptr);
        KillTimer(nullptr, timer);
        EXPECT_EQ(walk.caption, "Kestrova Vantrel");
        EXPECT_EQ(walk.text.find("Some of the changes take effect only after Windows has been "
                                 "restarted."),
                  0u);
        EXPECT_EQ(walk.restart, "Restart now");
        EXPECT_EQ(walk.later, "Later");
        EXPECT_TRUE(walk.icon);
        EXPECT_EQ(requests.size(), c.requests);
        EXPECT_EQ(walk.box, c.box);
    }
}

} // namespace
