// The files page and the file list, created from the real templates and
// worked as a user would.
#include <gtest/gtest.h>
#include <functional>
#include <windows.h>

#include <commctrl.h>

#include "analysis/findings.h"
#include "base/globals.h"
#include "junk_files/files_page.h"
#include "junk_files/junk_selection.h"
#include "resources/resource.h"
#include "support/dialog_answer.h"
#include "support/page_host.h"

namespace {

// Starts from emptyJunkFile so every other field keeps its empty value, then sets the path, the
// size and the 0 or 1 selected flag.
JunkFile junkFile(const char *path, unsigned long long size, bool selected = true) {
    JunkFile file = emptyJunkFile();
    setField(file.path, path);
    file.size = size;
    file.selected = selected ? 1 : 0;
    return file;
}

class FilesPage : public ::testing::Test {
  protected:
    // The page reads the global Findings directly, so each test starts and ends with empty junk
    // lists. English texts are required because the expected labels are English strings.
    void SetUp() override {
        ASSERT_TRUE(UseEnglishTexts());
        Findings.JunkFileFindings = JunkFileLists{};
    }
    void TearDown() override { Findings.JunkFileFindings = JunkFileLists{}; }
    void show() { ASSERT_TRUE(host.open()); }
    std::string text(int control) { return host.text(control); }
    UINT box(int control) { return host.checked(control); }
    bool enabled(int control) { return host.enabled(control); }
    void click(int control) { host.click(control); }

    // The page is built from the IDD_FILES template with FilesPageProc as its dialog procedure;
    // show() opens it.
    PageHost host{IDD_FILES, FilesPageProc};
};

// With all three lists empty, every box and customize button is disabled and unchecked, and every
// size shows 0 KB.
TEST_F(FilesPage, NothingFoundDisablesEverything) {
    show();
    for (int control : {IDC_CACHE_BOX, IDC_RECBIN_BOX, IDC_TEMP_BOX, IDC_RECBIN_CUSTOMIZE,
                        IDC_TEMP_CUSTOMIZE}) {
        EXPECT_FALSE(enabled(control)) << control;
    }
    for (int control : {IDC_CACHE_BOX, IDC_RECBIN_BOX, IDC_TEMP_BOX})
        EXPECT_EQ(box(control), (UINT)BST_UNCHECKED) << control;
    for (int control : {IDC_CACHE_SELECTED, IDC_CACHE_FOUND, IDC_RECBIN_SELECTED, IDC_RECBIN_FOUND,
                        IDC_TEMP_SELECTED, IDC_TEMP_FOUND})
        EXPECT_EQ(text(control), "0 KB") << control;
    EXPECT_EQ(text(IDC_TOP).find("top"), std::string::npos) << "relabelled from the language";
}

TEST_F(FilesPage, BoxesAndSizesFollowTheSelection) {
    JunkFileLists &junk = Findings.JunkFileFindings;
    junk.cache = {junkFile("C:\\cache\\a.htm", 3072)};
    // One recycle-bin entry holds 5,000,000,000 bytes; divided by 1024 that is 4,882,812.5, shown
    // as 4882812 KB with the fraction dropped.
    junk.recbin = {junkFile("C:\\", 5000000000ULL)};
    junk.temp = {junkFile("C:\\temp\\1.tmp", 2048), junkFile("C:\\temp\\2.tmp", 4096),
                 junkFile("C:\\temp\\3.tmp", 1048576)};
    show();
    EXPECT_TRUE(enabled(IDC_TEMP_CUSTOMIZE));
    EXPECT_EQ(box(IDC_TEMP_BOX), (UINT)BST_CHECKED);
    EXPECT_EQ(text(IDC_RECBIN_FOUND), "4882812 KB");
    // 2 + 4 + 1024 KB gives 1030 KB for the three temporary files, all selected.
    EXPECT_EQ(text(IDC_TEMP_SELECTED), "1030 KB");
    EXPECT_EQ(text(IDC_TEMP_COUNT_SELECTED), "3");

    // One temporary file deselected in the file list: the box is partly set.
    junk.temp[1].selected = 0;
    // Changing the list behind the page sends it no message, so the boxes and texts are recomputed
    // by calling refreshFilesPage directly.
    refreshFilesPage(host.page(), false);
    EXPECT_EQ(box(IDC_TEMP_BOX), (UINT)BST_INDETERMINATE);
    // 1030 KB less the deselected 4 KB file leaves 1026 KB selected, while the found totals still
    // count all three files.
    EXPECT_EQ(text(IDC_TEMP_SELECTED), "1026 KB");
    EXPECT_EQ(text(IDC_TEMP_FOUND), "1030 KB");
    EXPECT_EQ(text(IDC_TEMP_COUNT_SELECTED), "2");
    EXPECT_EQ(text(IDC_TEMP_COUNT_FOUND), "3");

    // A click on a partly set box clears the whole list, and never leaves it half set.
    click(IDC_TEMP_BOX);
    EXPECT_EQ(box(IDC_TEMP_BOX), (UINT)BST_UNCHECKED);
    EXPECT_EQ(selectedCount(junk.temp), 0u);
    click(IDC_TEMP_BOX);
    EXPECT_EQ(box(IDC_TEMP_BOX), (UINT)BST_CHECKED);
    EXPECT_EQ(selectedCount(junk.temp), 3u);
    click(IDC_TEMP_BOX); // checked -> the control's own next state is indeterminate
    // The page overrides the control's three-state cycle, so a click on a checked box goes
    // straight to unchecked and deselects the whole list.
    EXPECT_EQ(box(IDC_TEMP_BOX), (UINT)BST_UNCHECKED);
    EXPECT_EQ(selectedCount(junk.temp), 0u);

    // The cache box follows the same rule with a single file: one click clears its flag and its
    // selected size.
    click(IDC_CACHE_BOX);
    EXPECT_EQ(junk.cache[0].selected, 0);
    EXPECT_EQ(text(IDC_CACHE_SELECTED), "0 KB");
}

// Reads the file list and highlights rows and presses "Deselect", as the
// work done on the dialog before its answer button is pressed.
struct FileListUser {
    // Rows to highlight before Deselect is pressed; rows stays -1 if the dialog never reached this
    // object.
    std::vector<int> untick; // rows to highlight and "Deselect"
    int rows = -1;
    std::string firstRow, firstSize;
    int locationWidth = 0, sizeWidth = 0, listWidth = 0, pathWidth = 0, headingWidth = 0;

    // Called while the file-list dialog is open, before its answer button. It records the row
    // count, the first row's two cells and the column and text widths, then highlights the untick
    // rows and clicks Deselect.
    void operator()(HWND dialog) {
        char text[256];
        HWND list = GetDlgItem(dialog, IDC_FILE_LIST);
        rows = static_cast<int>(SendMessageA(list, LVM_GETITEMCOUNT, 0, 0));
        ListView_GetItemText(list, 0, 0, text, sizeof text);
        firstRow = text;
        ListView_GetItemText(list, 0, 1, text, sizeof text);
        firstSize = text;
        locationWidth = ListView_GetColumnWidth(list, 0);
        sizeWidth = ListView_GetColumnWidth(list, 1);
        RECT client;
        GetClientRect(list, &client);
        // The client rectangle starts at 0,0, so its right edge is the list's usable width.
        listWidth = client.right;
        pathWidth = ListView_GetStringWidth(list, firstRow.c_str());
        headingWidth = ListView_GetStringWidth(list, "Size");
        for (int row : untick)
            ListView_SetItemState(list, row, LVIS_SELECTED, LVIS_SELECTED);
        SendDlgItemMessageA(dialog, IDC_DESELECT_ROWS, BM_CLICK, 0, 0);
    }
};

// The size column as wide as its contents (and its heading), the location
// column the rest of the list: the paths show in full.
TEST_F(FilesPage, FileListGivesThePathsTheRoom) {
    std::vector<JunkFile> list = {junkFile("C:\\Documents and Settings\\Ann\\Local Settings\\"
                                           "Temp\\setup\\data.tmp",
                                           123456789)};
    FileListUser user;
    DialogAnswers answers;
    // std::ref hands over this very object, so the values it records can still be read after the
    // dialog closes; Cancel is enough because only widths are checked.
    answers.expect({"Temporary files to delete", IDCANCEL, std::ref(user)});
    showFileList(host.owner(), list, "Temporary files to delete");
    ASSERT_TRUE(answers.finish());
    // The two columns plus 10 pixels fill the client width exactly.
    EXPECT_EQ(user.locationWidth + user.sizeWidth + 10, user.listWidth);
    EXPECT_LT(user.sizeWidth, user.locationWidth);
    EXPECT_GE(user.sizeWidth, user.headingWidth);
    EXPECT_GT(user.locationWidth, user.pathWidth) << "the path is not cut off";
}

// Row 2 is highlighted and deselected in both cases. Cancel must leave the flags at 1, 0, 1 and
// return false; OK writes 1, 0, 0 back and returns true.
TEST_F(FilesPage, FileListWritesTicksOnlyOnOk) {
    std::vector<JunkFile> temp = {junkFile("C:\\temp\\1.tmp", 2048),
                                  junkFile("C:\\temp\\2.tmp", 4096, false),
                                  junkFile("C:\\temp\\3.tmp", 10240)};
    struct {
        int button;
        bool result;
        uint8_t selected[3];
    } cases[] = {{IDCANCEL, false, {1, 0, 1}}, {IDOK, true, {1, 0, 0}}};
    for (auto &c : cases) {
        // A fresh copy for each case, so both cases start from the same flags.
        std::vector<JunkFile> list = temp;
        FileListUser user;
        user.untick = {2};
        DialogAnswers answers;
        answers.expect({"Temporary files to delete", c.button, std::ref(user)});
        bool result = showFileList(host.owner(), list, "Temporary files to delete");
        answers.finish();
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(user.rows, 3);
        EXPECT_EQ(user.firstRow, "C:\\temp\\1.tmp");
        // 2048 bytes show as 2 KB.
        EXPECT_EQ(user.firstSize, "2 KB");
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(list[i].selected, c.selected[i]) << "row " << i << ", button " << c.button;
    }
}

} // namespace
