// The restart request: the privilege steps run for real, the restart itself
// goes to a stand-in, so that no test ever restarts anything.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include <windows.h>

#include "base/globals.h"
#include "changes/reboot.h"
#include "resources/resource.h"
#include "support/dialog_answer.h"
#include "support/page_host.h"
#include "wizard/wizard_hooks.h"

namespace {

// The shutdown privilege in this process's token: whether it is enabled, or
// enables or disables it.
LUID shutdownPrivilege() {
    // The LUID is looked up by name on the local system. If the lookup fails, it stays zero.
    LUID luid = {};
    LookupPrivilegeValueA(nullptr, "SeShutdownPrivilege", &luid);
    return luid;
}

// The token's privilege list is asked for twice, first only for its size. The buffer has at least
// one byte so data() is valid. The result is false when the token cannot be opened, the list
// cannot be read or the privilege is not held.
bool shutdownPrivilegeEnabled() {
    HANDLE token;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
        return false;
    DWORD size = 0;
    GetTokenInformation(token, TokenPrivileges, nullptr, 0, &size);
    std::vector<BYTE> buffer(size ? size : 1);
    bool enabled = false;
    if (GetTokenInformation(token, TokenPrivileges, buffer.data(), size, &size)) {
        const TOKEN_PRIVILEGES *held = reinterpret_cast<TOKEN_PRIVILEGES *>(buffer.data());
        LUID wanted = shutdownPrivilege();
        for (DWORD i = 0; i < held->PrivilegeCount; ++i)
            if (held->Privileges[i].Luid.LowPart == wanted.LowPart &&
                held->Privileges[i].Luid.HighPart == wanted.HighPart)
                enabled = (held->Privileges[i].Attributes & SE_PRIVILEGE_ENABLED) != 0;
    }
    CloseHandle(token);
    return enabled;
}

// Attributes 0 turn the privilege off. The final check ensures every case starts disabled, so an
// enabled privilege seen in a request can only come from restartWindows.
void disableShutdownPrivilege() {
    HANDLE token;
    ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES, &token));
    TOKEN_PRIVILEGES privileges = {};
    privileges.PrivilegeCount = 1;
    privileges.Privileges[0].Luid = shutdownPrivilege();
    privileges.Privileges[0].Attributes = 0;
    AdjustTokenPrivileges(token, FALSE, &privileges, 0, nullptr, nullptr);
    CloseHandle(token);
    ASSERT_FALSE(shutdownPrivilegeEnabled());
}

struct Request {
    UINT flags;
    DWORD reason;
    bool privileged; // the shutdown privilege was enabled when asked
};
std::vector<Request> requests;
BOOL answer;
// Records the flags, the reason and the privilege state at the moment of the request, and returns
// the answer the test chose.
BOOL WINAPI recordRestart(UINT flags, DWORD reason) {
    requests.push_back({flags, reason, shutdownPrivilegeEnabled()});
    return answer;
}

class RestartTest : public ::testing::Test {
  protected:
    // The restart function and IsNT are both globals the tests replace; SetUp saves them and
    // TearDown restores them.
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
    // All four combinations of NT or 9x and an accepted or refused restart. restartWindows must
    // return the answer it was given and make exactly one request.
    for (bool nt : {true, false}) {
        for (BOOL accepted : {TRUE, FALSE}) {
            SCOPED_TRACE(nt ? "NT family" : "Windows 9x");
            IsNT = nt;
            answer = accepted;
            requests.clear();
            disableShutdownPrivilege();
            EXPECT_EQ(restartWindows(), accepted != FALSE);
            ASSERT_EQ(requests.size(), 1u);
            EXPECT_EQ(requests[0].flags, static_cast<UINT>(EWX_REBOOT));
            EXPECT_EQ(requests[0].reason, 0x80040001u);
            // NT restarts only for a process that enabled the privilege;
            // Windows 9x has none, and the token is left alone.
            EXPECT_EQ(requests[0].privileged, nt);
        }
    }
}

TEST_F(RestartTest, TheDialogOffersTheRestartAndSaysWhenItFailed) {
    ASSERT_TRUE(UseEnglishTexts());
    // With IsNT false and a refused restart, choosing Restart now makes one request that fails,
    // and the failure message box follows.
    IsNT = false;
    answer = FALSE;
    struct Case {
        int button;
        size_t requests;
        const char *box;
    };
    // Cancel makes no request and shows no box. OK makes one request, and its failure shows the
    // box with the given text.
    const Case cases[] = {
        {IDCANCEL, 0, nullptr},
        {IDOK, 1,
         "Vantrel was unable to reboot Windows. Please shutdown Vantrel, and manually reboot. "
         "Thank you."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.button);
        requests.clear();
        std::string text, restart, later;
        bool icon = false;
        DialogAnswers user;
        // The callback reads the texts, button labels and icon while the dialog is still open,
        // before the chosen button closes it.
        user.expect({"Kestrova Vantrel", c.button, [&](HWND dialog) {
                         text = DialogItemText(dialog, IDC_REBOOT_TEXT);
                         restart = DialogItemText(dialog, IDOK);
                         later = DialogItemText(dialog, IDCANCEL);
                         icon = SendDlgItemMessageA(dialog, IDC_REBOOT_ICON, STM_GETICON, 0, 0) != 0;
                     }});
        // The failure message box, which is expected only for the OK case, is answered with OK.
        if (c.box)
            user.expect({"Kestrova Vantrel", IDOK, {}, std::string(c.box)});
        showRebootDialog(nullptr);
        user.finish();
        EXPECT_EQ(text.find("Some of the changes take effect only after Windows has been "
                            "restarted."),
                  0u);
        EXPECT_EQ(restart, "Restart now");
        EXPECT_EQ(later, "Later");
        EXPECT_TRUE(icon);
        EXPECT_EQ(requests.size(), c.requests);
    }
}

} // namespace
