/*
 * Runs the wizard page that shows the junk found in the Internet cache, the recycle bins and the
 * temporary folders, plus a modal list dialog for ticking single entries. FilesPageProc refreshes
 * the page each time it becomes active and routes the clicks. A box click changes the selected
 * flags of the shared Findings.JunkFileFindings lists, and a Customize click opens the list
 * dialog. refreshFilesPage then derives every box state, size and count again from those lists.
 * The dialog gets its list and title through a FileListRequest passed as the dialog parameter and
 * kept in the window's user data, and it writes the ticks back only on OK.
 */
#include "junk_files/files_page.h"

#include <cstdio>
#include <string>

#include <commctrl.h>

#include "analysis/findings.h"
#include "base/globals.h"
#include "base/language.h"
#include "base/page_support.h"
#include "junk_files/junk_file_finder.h"
#include "junk_files/junk_selection.h"
#include "resources/resource.h"

namespace {

// Every handler reaches the lists through here, so the page keeps no copy of its own and shows
// whatever the global findings hold.
JunkFileLists &junk() { return Findings.JunkFileFindings; }

void setSize(HWND page, int control, unsigned long long bytes) {
    char text[MAX_PATH];
    // formatKilobytes truncates to whole kilobytes, so 1500 bytes show as "1 KB".
    formatKilobytes(text, sizeof text, bytes);
    SetDlgItemTextA(page, control, text);
}

void setCount(HWND page, int control, size_t count) {
    char text[32];
    snprintf(text, sizeof text, "%u", static_cast<unsigned>(count));
    SetDlgItemTextA(page, control, text);
}

// A list's box and Customize button on the first display: usable only when
// something was found.
void enableForFindings(HWND page, int box, int customize, const std::vector<JunkFile> &list) {
    bool found = !list.empty();
    EnableWindow(GetDlgItem(page, box), found);
    if (customize)
        EnableWindow(GetDlgItem(page, customize), found);
    // An empty list's box is also cleared.
    if (!found)
        CheckDlgButton(page, box, BST_UNCHECKED);
}

void showThreeState(HWND page, int box, const std::vector<JunkFile> &list) {
    // This is indexed by selectionState's result, so the order unchecked, partly, fully must
    // follow that result's order.
    static const UINT states[] = {BST_UNCHECKED, BST_INDETERMINATE, BST_CHECKED};
    CheckDlgButton(page, box, states[selectionState(list)]);
}

void threeStateClicked(HWND page, int box, std::vector<JunkFile> &list) {
    // The button's state after the click is only handed on: applyThreeStateClick decides what it
    // means for the list, and the refresh then sets the box from the list, not from whatever state
    // the button cycled to.
    bool checked = IsDlgButtonChecked(page, box) == BST_CHECKED;
    applyThreeStateClick(list, checked);
    refreshFilesPage(page, false);
}

void customize(HWND page, std::vector<JunkFile> &list, const char *titleKey) {
    // The page is redrawn only when OK was pressed; on Cancel the records are untouched, because
    // acceptTicks runs only on OK.
    if (showFileList(page, list, GetText("wizFiles", titleKey)))
        refreshFilesPage(page, false);
}

// The file-list dialog works on the list and title it is given.
struct FileListRequest {
    // Points at the caller's list; it stays valid because the dialog is modal and the request
    // lives on showFileList's stack until the dialog ends.
    std::vector<JunkFile> *list;
    const char *title;
};

HWND listView(HWND dialog) { return GetDlgItem(dialog, IDC_FILE_LIST); }

void fillFileList(HWND dialog, const FileListRequest &request) {
    SetWindowTextA(dialog, request.title);
    HWND list = listView(dialog);
    LVCOLUMNA column = {};
    column.mask = LVCF_TEXT | LVCF_WIDTH;
    // Both columns start at 150 pixels; the widths are fixed after the rows are in.
    column.cx = 150;
    column.pszText = const_cast<char *>(GetText("Global", "Location"));
    SendMessageA(list, LVM_INSERTCOLUMNA, 0, (LPARAM)&column);
    column.pszText = const_cast<char *>(GetText("Global", "Size"));
    SendMessageA(list, LVM_INSERTCOLUMNA, 1, (LPARAM)&column);
    SendMessageA(list, LVM_SETEXTENDEDLISTVIEWSTYLE, 0,
                 LVS_EX_GRIDLINES | LVS_EX_CHECKBOXES | LVS_EX_FULLROWSELECT);

    std::vector<JunkFile> &files = *request.list;
    for (size_t i = 0; i < files.size(); ++i) {
        LVITEMA item = {};
        item.mask = LVIF_TEXT | LVIF_PARAM;
        item.iItem = static_cast<int>(i);
        item.pszText = files[i].path;
        // The record's index goes with the row, so acceptTicks can map rows back to records
        // whatever order the list view keeps.
        item.lParam = static_cast<LPARAM>(i);
        // The row index the list view returns is used for the size cell and the tick, rather than
        // i.
        int row = static_cast<int>(SendMessageA(list, LVM_INSERTITEMA, 0, (LPARAM)&item));
        char size[32];
        snprintf(size, sizeof size, "%u KB", static_cast<unsigned>(files[i].size / 1024));
        item.mask = LVIF_TEXT;
        item.iItem = row;
        item.iSubItem = 1;
        item.pszText = size;
        SendMessageA(list, LVM_SETITEMTEXTA, row, (LPARAM)&item);
        ListView_SetCheckState(list, row, files[i].selected ? TRUE : FALSE);
    }

    // The sizes to their contents: the heading rule would stretch this last
    // column over the whole list and leave the paths cut short.
    SizeListColumn(list, 1, LVSCW_AUTOSIZE);
    RECT client;
    GetClientRect(list, &client);
    int sizeWidth = static_cast<int>(SendMessageA(list, LVM_GETCOLUMNWIDTH, 1, 0));
    // The path column takes what is left of the client width after the size column and a 10-pixel
    // margin: with a client width of 400 and a size column of 60, it gets 330.
    SendMessageA(list, LVM_SETCOLUMNWIDTH, 0, client.right - sizeWidth - 10);
    LocalizeWindow(dialog, "idFileList");
}

// "Select" and "Deselect" tick or clear the highlighted rows only.
void tickHighlighted(HWND dialog, bool tick) {
    HWND list = listView(dialog);
    // Starting from -1 finds the first highlighted row; each later call searches after the
    // previous row, and -1 ends the loop.
    for (int row = -1; (row = static_cast<int>(SendMessageA(list, LVM_GETNEXTITEM, row,
                                                             LVNI_SELECTED))) != -1;)
        ListView_SetCheckState(list, row, tick ? TRUE : FALSE);
}

void acceptTicks(HWND dialog, const FileListRequest &request) {
    HWND list = listView(dialog);
    // Starts all false, so any record that has no row comes back unticked.
    std::vector<bool> ticked(request.list->size(), false);
    int rows = static_cast<int>(SendMessageA(list, LVM_GETITEMCOUNT, 0, 0));
    for (int row = 0; row < rows; ++row) {
        LVITEMA item = {};
        item.mask = LVIF_PARAM;
        item.iItem = row;
        SendMessageA(list, LVM_GETITEMA, 0, (LPARAM)&item);
        size_t index = static_cast<size_t>(item.lParam);
        // A row whose stored index lies outside the list is ignored instead of writing past the
        // vector.
        if (index < ticked.size())
            ticked[index] = ListView_GetCheckState(list, row) != 0;
    }
    // All ticks are handed over at once, after every row has been read.
    applyFileListTicks(*request.list, ticked);
}

INT_PTR CALLBACK fileListProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG:
        // WM_INITDIALOG's lParam is the request passed to DialogBoxParamA; it is stored so the OK
        // handler can find it again.
        SetWindowLongPtrA(dialog, GWLP_USERDATA, lParam);
        fillFileList(dialog, *reinterpret_cast<FileListRequest *>(lParam));
        return TRUE;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDC_SELECT_ROWS:
        case IDC_DESELECT_ROWS:
            tickHighlighted(dialog, LOWORD(wParam) == IDC_SELECT_ROWS);
            return TRUE;
        case IDOK:
            acceptTicks(dialog, *reinterpret_cast<FileListRequest *>(
                                    GetWindowLongPtrA(dialog, GWLP_USERDATA)));
            EndDialog(dialog, IDOK);
            return TRUE;
        case IDCANCEL:
            // Cancel ends the dialog without reading any tick.
            EndDialog(dialog, IDCANCEL);
            return TRUE;
        }
        break;
    }
    // FALSE leaves every other message to the default dialog handling.
    return FALSE;
}

} // namespace

void refreshFilesPage(HWND page, bool firstDisplay) {
    JunkFileLists &lists = junk();
    if (firstDisplay) {
        enableForFindings(page, IDC_CACHE_BOX, 0, lists.cache);
        enableForFindings(page, IDC_RECBIN_BOX, IDC_RECBIN_CUSTOMIZE, lists.recbin);
        enableForFindings(page, IDC_TEMP_BOX, IDC_TEMP_CUSTOMIZE, lists.temp);
    }
    // The cache box has only two states: any selection at all shows it checked. The recycle-bin
    // and temp boxes show a partial selection as indeterminate.
    CheckDlgButton(page, IDC_CACHE_BOX,
                   selectionState(lists.cache) != NoneSelected ? BST_CHECKED : BST_UNCHECKED);
    showThreeState(page, IDC_RECBIN_BOX, lists.recbin);
    showThreeState(page, IDC_TEMP_BOX, lists.temp);

    setSize(page, IDC_CACHE_SELECTED, selectedBytes(lists.cache));
    setSize(page, IDC_CACHE_FOUND, foundBytes(lists.cache));
    setSize(page, IDC_RECBIN_SELECTED, selectedBytes(lists.recbin));
    setSize(page, IDC_RECBIN_FOUND, foundBytes(lists.recbin));
    setSize(page, IDC_TEMP_SELECTED, selectedBytes(lists.temp));
    setSize(page, IDC_TEMP_FOUND, foundBytes(lists.temp));
    // Only the temporary files get counts; the other two lists show sizes alone.
    setCount(page, IDC_TEMP_COUNT_SELECTED, selectedCount(lists.temp));
    setCount(page, IDC_TEMP_COUNT_FOUND, lists.temp.size());
}

bool showFileList(HWND parent, std::vector<JunkFile> &list, const char *title) {
    FileListRequest request = {&list, title};
    // Only IDOK counts as accepted; a dialog that could not be created returns something else and
    // so gives false.
    return DialogBoxParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDD_FILE_LIST), parent,
                           fileListProc, reinterpret_cast<LPARAM>(&request)) == IDOK;
}

INT_PTR CALLBACK FilesPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
    // A nonzero brush from WhiteBackground answers a colour message and is returned as is.
    if (INT_PTR brush = WhiteBackground(message, wParam))
        return brush;
    switch (message) {
    case WM_INITDIALOG:
        LocalizeWindow(page, "wizFiles");
        return TRUE;
    case WM_NOTIFY:
        // PSN_SETACTIVE arrives on every entry to the page, so the enabling of the boxes is redone
        // on each entry, not only the first.
        if (reinterpret_cast<const NMHDR *>(lParam)->code == PSN_SETACTIVE) {
            ShowPageHeader(page, "wizFiles", PSWIZB_BACK | PSWIZB_NEXT);
            refreshFilesPage(page, true);
            // Zero accepts the activation.
            SetWindowLongPtrA(page, DWLP_MSGRESULT, 0);
            return TRUE;
        }
        break;
    case WM_COMMAND:
        // Only button clicks matter; other notifications from these controls fall through.
        if (HIWORD(wParam) != BN_CLICKED)
            break;
        switch (LOWORD(wParam)) {
        case IDC_CACHE_BOX:
            // The cache list is all or nothing: the box's new state is applied to every record.
            selectEvery(junk().cache, IsDlgButtonChecked(page, IDC_CACHE_BOX) == BST_CHECKED);
            refreshFilesPage(page, false);
            return TRUE;
        case IDC_RECBIN_BOX:
            threeStateClicked(page, IDC_RECBIN_BOX, junk().recbin);
            return TRUE;
        case IDC_TEMP_BOX:
            threeStateClicked(page, IDC_TEMP_BOX, junk().temp);
            return TRUE;
        case IDC_RECBIN_CUSTOMIZE:
            customize(page, junk().recbin, "Recycle_bin_drives");
            return TRUE;
        case IDC_TEMP_CUSTOMIZE:
            customize(page, junk().temp, "Temporary_files");
            return TRUE;
        }
        break;
    }
    return FALSE;
}
