// The introduction page inside the real wizard, worked from inside the
// wizard's own message loop: the connection probe loop behind Next.
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include <windows.h>

#include <commctrl.h>

#include "base/globals.h"
#include "wizard/instance_marker.h"
#include "wizard/wizard.h"
#include "wizard/wizard_hooks.h"
#include "resources/resource.h"
#include "support/dialog_answer.h"
#include "support/english_texts.h"
#include "support/registry_fixture.h"
#include "support/test_paths.h"

namespace {

const char Key[] = "Software\\Kestrova\\Vantrel";
const int NextButton = 0x3024;

int currentPage(HWND frame) {
    HWND page = reinterpret_cast<HWND>(SendMessageA(frame, PSM_GETCURRENTPAGEHWND, 0, 0));
    LRESULT index = SendMessageA(frame, PSM_HWNDTOINDEX, (WPARAM)page, 0);
    return static_cast<int>(SendMessageA(frame, PSM_INDEXTOID, index, 0));
}

// Presses Next as a click does: the sheet turns the page (or stays) before
// the press returns, answering any dialog the page shows on the way.
void pressNext(HWND frame) {
    SendDlgItemMessageA(frame, NextButton, BM_CLICK, 0, 0);
}

int probes;
bool unreachable() {
    ++probes;
    return false;
}

// Runs the wizard on this thread; `user` works the frame from inside the
// wizard's own loop, and the wizard is then cancelled. `shown`: the dialogs
// the walk makes the wizard show, answered in this order.
void runWizard(const std::function<void(HWND frame)> &user,
               const std::vector<ExpectedDialog> &shown = {}) {
    DialogAnswers answers;
    answers.expect({ProductCaption, IDCANCEL, user});
    for (const ExpectedDialog &dialog : shown)
        answers.expect(dialog);
    RunWizard();
    answers.finish();
    ReleaseInstanceMarker();
}

class IntroPage : public ::testing::Test {
  protected:
    void SetUp() override {
        INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_WIN95_CLASSES};
        InitCommonControlsEx(&controls);
        LoadLibraryA("Riched20.dll");
        ASSERT_TRUE(UseEnglishTexts());
        probe = ProbeConnection;
        ProbeConnection = unreachable;
        probes = 0;
    }
    void TearDown() override {
        ProbeConnection = probe;
        Language.clear();
    }
    bool (*probe)() = nullptr;
};

TEST_F(IntroPage, CancelInTheConnectionDialogSkipsTheInternetTestsForThisRunOnly) {
    RegistryOverride machine(HKEY_LOCAL_MACHINE);
    machine.setDword(Key, "InetConnectionType", 3); // cable or DSL
    int afterRetry = -1, reached = 0, typeOnAnalysis = -2;
    runWizard(
        [&](HWND frame) {
            pressNext(frame);
            reached = currentPage(frame);
            typeOnAnalysis = ConnectionType;
        },
        {{ProductCaption, IDOK}, // Retry: probes again
         {ProductCaption, IDCANCEL, [&](HWND) { afterRetry = probes; }}});
    EXPECT_EQ(afterRetry, 2);
    EXPECT_EQ(reached, IDD_ANALYSIS);
    EXPECT_EQ(typeOnAnalysis, 0) << "no Internet tests in this run";
    EXPECT_EQ(machine.readDword(Key, "InetConnectionType"), 3u) << "the stored choice stays";
}

TEST_F(IntroPage, WithoutAChosenConnectionNothingIsProbed) {
    RegistryOverride machine(HKEY_LOCAL_MACHINE);
    int reached = 0, type = -2;
    runWizard([&](HWND frame) {
        pressNext(frame);
        reached = currentPage(frame);
        type = ConnectionType;
    });
    EXPECT_EQ(reached, IDD_ANALYSIS);
    EXPECT_EQ(type, 0) << "the placeholder counts as no connection";
    EXPECT_EQ(probes, 0);
    EXPECT_FALSE(machine.valueExists(Key, "InetConnectionType"));
}

RECT rectIn(HWND window, HWND frame) {
    RECT rect;
    GetWindowRect(window, &rect);
    MapWindowPoints(nullptr, frame, reinterpret_cast<POINT *>(&rect), 2);
    return rect;
}

// The frame replaces the sheet's header by the header bitmap: the pages
// stand below the bitmap and above the buttons, and "About" and "Check for
// updates" stand on the frame level with its own buttons.
TEST_F(IntroPage, FrameLaysOutHeaderPagesAndButtons) {
    RegistryOverride machine(HKEY_LOCAL_MACHINE);
    RECT client = {}, page = {}, back = {}, about = {}, check = {}, analysisPage = {};
    std::string caption, analysisCaption;
    int headerHeight = 0;
    runWizard([&](HWND frame) {
        char text[256] = "";
        GetWindowTextA(frame, text, sizeof text);
        caption = text;
        BITMAP header = {};
        if (HeaderBitmap)
            GetObjectA(HeaderBitmap, sizeof header, &header);
        headerHeight = header.bmHeight;
        GetClientRect(frame, &client);
        page = rectIn(reinterpret_cast<HWND>(SendMessageA(frame, PSM_GETCURRENTPAGEHWND, 0, 0)),
                      frame);
        back = rectIn(GetDlgItem(frame, 0x3023), frame);
        about = rectIn(GetDlgItem(frame, IDC_ABOUT), frame);
        check = rectIn(GetDlgItem(frame, IDC_CHECK_VERSION), frame);
        pressNext(frame);
        if (currentPage(frame) == IDD_ANALYSIS) {
            analysisPage = rectIn(
                reinterpret_cast<HWND>(SendMessageA(frame, PSM_GETCURRENTPAGEHWND, 0, 0)), frame);
            GetWindowTextA(frame, text, sizeof text);
            analysisCaption = text;
        }
    });
    EXPECT_EQ(caption, "Kestrova Vantrel");
    EXPECT_EQ(analysisCaption, "Kestrova Vantrel") << "every page keeps the caption";
    ASSERT_GT(headerHeight, 0) << "header bitmap loaded";
    EXPECT_GE(page.top, headerHeight) << "the page stands below the header";
    EXPECT_LE(page.bottom, back.top) << "and above the buttons";
    EXPECT_EQ(analysisPage.top, page.top) << "every page stands where the first one does";
    EXPECT_LE(back.bottom, client.bottom);
    EXPECT_EQ(about.top, back.top);
    EXPECT_EQ(about.left, 20);
    EXPECT_EQ(check.top, back.top);
    EXPECT_GT(check.left, about.right);
    EXPECT_LT(check.right, back.left);
}

} // namespace
