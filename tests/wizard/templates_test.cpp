// The dialog templates: every page and dialog has the controls its code and
// the UI driver look for, and every text in it is a key of its language
// section in each language we ship, so that no key is ever left showing.
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>
#include <windows.h>

#include <commctrl.h>

#include "base/globals.h"
#include "base/language.h"
#include "resources/resource.h"
#include "support/test_paths.h"

namespace {

// One control that a template must hold. `kind` is compared case-insensitively with the window's
// class name, and `hidden` means the template creates the control without WS_VISIBLE.
struct Control {
    int id;
    const char *kind; // window class
    bool hidden = false;
};

// A dialog resource and the language section its texts are keys of, together with the controls
// expected in it.
struct Template {
    int dialog;
    const char *section;
    std::vector<Control> controls;
};

// The table that every test in this file walks. Some control IDs, such as 1018 and 1051, recur on
// several pages, and each lookup is made within one dialog.
const Template AllTemplates[] = {
    {IDD_INTRO,
     "wizIntro",
     {{1001, "Button"},
      {1002, "Button"},
      {1003, "Button"},
      {1004, "ComboBox"},
      {1005, "ComboBox"},
      {1093, "Button"},
      {1090, "ComboBox"},
      {1055, "Button"},
      {1091, "Button"},
      {1018, "Static"}}},
    {IDD_ANALYSIS,
     "wizAns",
     {{1007, "SysListView32"}, {1022, "Button"}, {1047, "Static", true}, {1028, "Static"}}},
    {IDD_FILES,
     "wizFiles",
     {{1018, "Static"},
      {1030, "Button"},
      {1031, "Button"},
      {1032, "Button"},
      {1033, "Edit"},
      {1036, "Edit"},
      {1034, "Edit"},
      {1037, "Edit"},
      {1035, "Edit"},
      {1038, "Edit"},
      {1041, "Edit", true},
      {1044, "Edit", true},
      {1045, "Button"},
      {2, "Button"}}},
    {IDD_INTERNET,
     "wizInet",
     {{1046, "Button"},
      {1048, "SysListView32"},
      {1051, "Static", true},
      {1097, "Static", true},
      {1098, "Static"},
      {1099, "Static"},
      {1018, "Static"}}},
    {IDD_STARTUP,
     "wizStartup",
     {{1018, "Static"}, {1096, "SysListView32"}, {1051, "Static", true}}},
    {IDD_REGISTRY,
     "wizReg",
     {{1050, "SysListView32"},
      {1052, "Button"},
      {1049, "Button"},
      {1018, "Static"},
      {1051, "Static", true}}},
    {IDD_PERFORMANCE,
     "wizPerf",
     {{1018, "Static"},
      {1053, "Static"},
      {1052, "SysListView32"},
      {1055, "Static"},
      {1066, "SysListView32"},
      {1051, "Static", true}}},
    {IDD_OPTIMIZE,
     "wizOptimize",
     {{1018, "Static"},
      {1053, "Button"},
      {1023, "msctls_progress32", true},
      {1054, "Static", true},
      {1025, "ListBox", true},
      {1055, "Static", true}}},
    {IDD_RESULTS,
     "wizResults",
     {{1018, "Static"}, {1020, "RichEdit20A"}, {1059, "Button"}, {1060, "Button"}}},
    {IDD_ROLLBACK, "wizRollback", {{1026, "ListBox"}, {1027, "Static"}, {1063, "Button", true}}},
    {IDD_ABOUT, "idAbout", {{1071, "Static"}, {IDC_SUPPORT, "Button"}, {IDOK, "Button"}}},
    {IDD_POINT_TO_POINT,
     "idPointToPoint",
     {{1060, "Static"}, {IDC_MORE_INFO, "Button"}, {IDCANCEL, "Button"}}},
    {IDD_REGISTRY_KEYS, "idRegistrykeys", {{1065, "SysListView32"}, {IDCANCEL, "Button"}}},
    {IDD_FILE_LIST,
     "idFileList",
     {{1021, "SysListView32"},
      {1045, "Button"},
      {1046, "Button"},
      {IDOK, "Button"},
      {IDCANCEL, "Button"}}},
    {IDD_REBOOT,
     "dlgReboot",
     {{IDOK, "Button"}, {IDCANCEL, "Button"}, {1068, "Static"}, {1067, "Static"}}},
    {IDD_CONNECTION_FAILED,
     "dlgInternetConnectionFailed",
     {{IDOK, "Button"}, {IDCANCEL, "Button"}, {IDC_CONNECTION_MESSAGE, "Static"}}},
    {IDD_BROKEN_PROGRAMS,
     "dlgBrokenProgs",
     {{1094, "SysListView32"}, {IDOK, "Button"}, {IDCANCEL, "Button"}}},
};

// Returns TRUE only for WM_INITDIALOG and handles nothing else, so each dialog shows exactly what
// its template holds, including the key texts.
INT_PTR CALLBACK quietProc(HWND, UINT message, WPARAM, LPARAM) {
    return message == WM_INITDIALOG;
}

class Templates : public ::testing::Test {
  protected:
    // Registers the common control classes, such as list view and progress bar, and loads
    // Riched20.dll for RichEdit20A. Without these, templates that use those classes fail to
    // create.
    static void SetUpTestSuite() {
        INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_WIN95_CLASSES};
        InitCommonControlsEx(&controls);
        LoadLibraryA("Riched20.dll");
    }
    void SetUp() override {
        // Pages are child dialogs; they need a parent window.
        parent = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 800, 600, nullptr, nullptr,
                                 nullptr, nullptr);
        ASSERT_TRUE(parent);
    }
    void TearDown() override { DestroyWindow(parent); }

    HWND create(const Template &t) {
        // Creates the dialog modelessly from the test executable's own resources. The caller must
        // destroy the window it returns.
        return CreateDialogParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(t.dialog), parent,
                                  quietProc, 0);
    }
    HWND parent = nullptr;
};

std::string textOf(HWND window) {
    // Text longer than the 4095 characters this buffer holds is cut short.
    char text[4096] = "";
    GetWindowTextA(window, text, sizeof text);
    return text;
}

TEST_F(Templates, HoldTheControlsTheCodeLooksFor) {
    for (const Template &t : AllTemplates) {
        HWND dialog = create(t);
        ASSERT_TRUE(dialog) << "dialog " << t.dialog;
        for (const Control &c : t.controls) {
            SCOPED_TRACE(testing::Message() << "dialog " << t.dialog << ", control " << c.id);
            HWND control = GetDlgItem(dialog, c.id);
            // An ASSERT here ends the whole test at the first missing control, since the class and
            // style checks would need a window.
            ASSERT_TRUE(control);
            char kind[64] = "";
            GetClassNameA(control, kind, sizeof kind);
            EXPECT_EQ(lstrcmpiA(kind, c.kind), 0) << kind;
            bool visible = (GetWindowLongA(control, GWL_STYLE) & WS_VISIBLE) != 0;
            EXPECT_EQ(visible, !c.hidden);
        }
        DestroyWindow(dialog);
    }
}

TEST_F(Templates, ThreeStateBoxesAndPlainListsWhereTheRulesNeedThem) {
    // Creates the named template, reads one control's style and destroys the dialog again. A
    // dialog missing from the table, or a control missing from the dialog, gives 0, which fails
    // the checks below.
    auto style = [&](int dialog, int id) {
        for (const Template &t : AllTemplates)
            if (t.dialog == dialog) {
                HWND d = create(t);
                LONG s = GetWindowLongA(GetDlgItem(d, id), GWL_STYLE);
                DestroyWindow(d);
                return s;
            }
        return 0L;
    };
    EXPECT_EQ(style(IDD_FILES, 1030) & BS_TYPEMASK, BS_AUTOCHECKBOX);
    EXPECT_EQ(style(IDD_FILES, 1031) & BS_TYPEMASK, BS_AUTO3STATE);
    EXPECT_EQ(style(IDD_FILES, 1032) & BS_TYPEMASK, BS_AUTO3STATE);
    EXPECT_TRUE(style(IDD_FILES, 1033) & ES_READONLY);
    EXPECT_TRUE(style(IDD_FILES, 1033) & ES_RIGHT);
    for (int list : {1004, 1005, 1090}) {
        // The low two bits select the combo box type, and CBS_DROPDOWNLIST is the value 3 there.
        // An unsorted list keeps row numbers matching the choice numbers that ChoiceList maps.
        EXPECT_EQ(style(IDD_INTRO, list) & 3, CBS_DROPDOWNLIST) << list;
        EXPECT_FALSE(style(IDD_INTRO, list) & CBS_SORT) << "rows are the choices' numbers";
    }
    EXPECT_EQ(style(IDD_INTRO, 1001) & BS_TYPEMASK, BS_AUTORADIOBUTTON);
    EXPECT_FALSE(style(IDD_ROLLBACK, 1026) & LBS_SORT) << "newest first, as filled";
    EXPECT_TRUE(style(IDD_STARTUP, 1096) & LVS_SINGLESEL);
    EXPECT_TRUE(style(IDD_OPTIMIZE, 1023) & PBS_SMOOTH);
    EXPECT_TRUE(style(IDD_RESULTS, 1020) & ES_READONLY);
}

// Every text in a template is a key of its section; after relabelling none
// of them is left.
TEST_F(Templates, EveryTextIsAKeyInEachShippedLanguage) {
    // Both shipped language files are loaded from the source tree, and every template is checked
    // against each of them.
    for (const char *file : {"english.lng", "german.lng"}) {
        std::string path = SourcePath("dist/Languages") + "\\" + file;
        ASSERT_TRUE(Language.load(path.c_str())) << path;
        for (const Template &t : AllTemplates) {
            SCOPED_TRACE(testing::Message() << file << ", dialog " << t.dialog);
            HWND dialog = create(t);
            ASSERT_TRUE(dialog);
            const auto *section = Language.section(t.section);
            ASSERT_TRUE(section) << t.section;
            std::vector<std::pair<HWND, std::string>> keys;
            for (HWND child = GetWindow(dialog, GW_CHILD); child;
                 child = GetWindow(child, GW_HWNDNEXT)) {
                std::string text = textOf(child);
                // An icon's "text" is its resource number.
                char kind[32] = "";
                GetClassNameA(child, kind, sizeof kind);
                // A Static with SS_ICON is skipped, because the text it reports is its resource
                // number, not a key.
                bool icon = lstrcmpiA(kind, "Static") == 0 &&
                            (GetWindowLongA(child, GWL_STYLE) & SS_TYPEMASK) == SS_ICON;
                if (text.empty() || icon)
                    continue;
                // Each text found is also recorded with its window, so it can be compared with its
                // translation after relabelling.
                EXPECT_TRUE(section->count(text)) << "[" << t.section << "] " << text;
                keys.emplace_back(child, text);
            }
            // A caption names its section; the file list gets its title from its page.
            std::string caption = textOf(dialog);
            // An empty caption and ProductCaption need no key. Any other caption must be the
            // section's name and a key in that section.
            if (!caption.empty() && caption != ProductCaption && t.dialog != IDD_FILE_LIST) {
                EXPECT_EQ(caption, t.section);
                EXPECT_TRUE(section->count(caption)) << "caption key of " << t.section;
            }
            // After LocalizeWindow, every child that showed a key must show that key's text from
            // the same section.
            LocalizeWindow(dialog, t.section);
            for (const auto &key : keys)
                EXPECT_EQ(textOf(key.first), Language.text(t.section, key.second.c_str()));
            DestroyWindow(dialog);
        }
    }
    // Clears the last language loaded, so no other test sees the German texts.
    Language.clear();
}

} // namespace
