/*
 * Runs the registry wizard page and its two modal dialogs. On each activation the page's list view
 * is rebuilt from the global Findings through registryRows, and each row's item data holds its
 * category number. Leaving the page forward or back reads every row's category and check box back
 * into Findings through commitRegistryRows. Details opens the dialog of the selected row: a
 * read-only key list for a COM category, or CDlgBrokenInstallations, whose OK writes the tick of
 * each program. Rows are tied to categories and records by their item data, not by their position.
 */
#include "registry_cleaner/registry_page.h"

#include <string>

#include <commctrl.h>

#include "analysis/findings.h"
#include "base/globals.h"
#include "base/language.h"
#include "base/registry_value.h"
#include "base/page_support.h"
#include "registry_cleaner/registry_selection.h"
#include "resources/resource.h"

namespace {

HWND rowList(HWND page) {
    return GetDlgItem(page, IDC_REGISTRY_LIST);
}

// The cast only matches LVCOLUMNA's non-const field; the message reads the text.
void insertColumn(HWND list, int index, const char *text, int width) {
    LVCOLUMNA column = {};
    column.mask = LVCF_TEXT | LVCF_WIDTH;
    column.cx = width;
    column.pszText = const_cast<char *>(text);
    SendMessageA(list, LVM_INSERTCOLUMNA, index, (LPARAM)&column);
}

// Inserts at the current item count, so the row goes to the end. The return value is the index the
// control actually gave the row (-1 on failure), and callers use it to set cells and check boxes.
int insertRow(HWND list, const char *text, LPARAM data) {
    LVITEMA item = {};
    item.mask = LVIF_TEXT | LVIF_PARAM;
    item.iItem = int(SendMessageA(list, LVM_GETITEMCOUNT, 0, 0));
    item.pszText = const_cast<char *>(text);
    item.lParam = data;
    return int(SendMessageA(list, LVM_INSERTITEMA, 0, (LPARAM)&item));
}

void setCellText(HWND list, int row, int column, const char *text) {
    LVITEMA item = {};
    item.iSubItem = column;
    item.pszText = const_cast<char *>(text);
    SendMessageA(list, LVM_SETITEMTEXTA, row, (LPARAM)&item);
}

// Item data is the category number on the page and an index into records_ in the
// broken-installations dialog. If the read fails, lParam keeps its zeroed value 0, which names no
// category.
LPARAM rowData(HWND list, int row) {
    LVITEMA item = {};
    item.mask = LVIF_PARAM;
    item.iItem = row;
    SendMessageA(list, LVM_GETITEMA, 0, (LPARAM)&item);
    return item.lParam;
}

int rowCount(HWND list) {
    return int(SendMessageA(list, LVM_GETITEMCOUNT, 0, 0));
}

// Columns are made once here; rows are added on each activation by fillRegistryPage. The 100-pixel
// widths are then autosized to the headers, and LVS_EX_CHECKBOXES gives each row the box that
// commitRegistryPage reads.
void initRegistryPage(HWND page) {
    HWND list = rowList(page);
    insertColumn(list, 0, GetText("Global", "Action"), 100);
    insertColumn(list, 1, GetText("Global", "Comment"), 100);
    SendMessageA(list, LVM_SETCOLUMNWIDTH, 0, LVSCW_AUTOSIZE_USEHEADER);
    SendMessageA(list, LVM_SETCOLUMNWIDTH, 1, LVSCW_AUTOSIZE_USEHEADER);
    SendMessageA(list, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LVS_EX_CHECKBOXES | LVS_EX_FULLROWSELECT);
    LocalizeWindow(page, "wizReg");
}

void details(HWND page) {
    // Searching from -1 returns the first selected row, or -1 when no row is selected, which shows
    // the message instead.
    int row = int(SendMessageA(rowList(page), LVM_GETNEXTITEM, WPARAM(-1), LVNI_SELECTED));
    if (row < 0) {
        MessageBoxA(page, GetText("wizReg", "mustSelect"), GetText("Global", "Information"),
                    MB_OK | MB_ICONINFORMATION);
        return;
    }
    showRegistryDetails(page, row);
}

// The key-list dialog (123) shows the list it is given.
INT_PTR CALLBACK keyListProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG: {
        const auto &findings = *reinterpret_cast<const std::vector<RegistryCommand> *>(lParam);
        HWND list = GetDlgItem(dialog, IDC_KEY_LIST);
        insertColumn(list, 0, GetText("dlgRegList", "RegistryPath"), 150);
        SendMessageA(list, LVM_SETEXTENDEDLISTVIEWSTYLE, 0,
                     LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT);
        for (size_t i = 0; i < findings.size(); ++i) {
            char hive[8] = "";
            HiveAbbreviation(HiveKey(findings[i].hive), hive);
            std::string text = std::string(hive) + "\\" + findings[i].keyPath;
            insertRow(list, text.c_str(), LPARAM(i));
        }
        SendMessageA(list, LVM_SETCOLUMNWIDTH, 0, LVSCW_AUTOSIZE);
        LocalizeWindow(dialog, "idRegistrykeys");
        return TRUE;
    }
    case WM_COMMAND:
        if (LOWORD(wParam) == IDCANCEL || LOWORD(wParam) == IDOK) {
            EndDialog(dialog, LOWORD(wParam));
            return TRUE;
        }
        break;
    case WM_CLOSE:
        EndDialog(dialog, IDCANCEL);
        return TRUE;
    }
    return FALSE;
}

// CDlgBrokenInstallations (dialog 132): one ticked or unticked row per
// broken program; OK writes the ticks back, Cancel leaves them.
class CDlgBrokenInstallations {
  public:
    // records_ holds pointers into broken.programs, so that list must not change size while the
    // dialog is open.
    explicit CDlgBrokenInstallations(BrokenProgramList &broken) : records_(brokenRecords(broken)) {}
    // `this` becomes the dialog's init parameter; the call blocks until EndDialog and returns IDOK
    // or IDCANCEL, or -1 when the dialog cannot be created.
    INT_PTR doModal(HWND owner) {
        return DialogBoxParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDD_BROKEN_PROGRAMS),
                               owner, procedure, reinterpret_cast<LPARAM>(this));
    }

  private:
    // The object pointer arrives with WM_INITDIALOG and is kept in GWLP_USERDATA. Messages that
    // come before it find null and return FALSE.
    static INT_PTR CALLBACK procedure(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
        if (message == WM_INITDIALOG)
            SetWindowLongPtrA(dialog, GWLP_USERDATA, lParam);
        auto *self =
            reinterpret_cast<CDlgBrokenInstallations *>(GetWindowLongPtrA(dialog, GWLP_USERDATA));
        if (!self)
            return FALSE;
        switch (message) {
        case WM_INITDIALOG:
            self->fill(dialog);
            return TRUE;
        case WM_COMMAND:
            // accept runs before EndDialog because it reads the check boxes of the list, which
            // must still exist.
            if (LOWORD(wParam) == IDOK)
                self->accept(dialog);
            if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
                EndDialog(dialog, LOWORD(wParam));
                return TRUE;
            }
            break;
        case WM_CLOSE:
            EndDialog(dialog, IDCANCEL);
            return TRUE;
        }
        return FALSE;
    }
    // Each row's data is its index in records_, so accept finds the right record whatever order
    // the rows end up in.
    void fill(HWND dialog) {
        HWND list = GetDlgItem(dialog, IDC_BROKEN_LIST);
        SendMessageA(list, LVM_SETEXTENDEDLISTVIEWSTYLE, 0,
                     LVS_EX_GRIDLINES | LVS_EX_CHECKBOXES | LVS_EX_FULLROWSELECT);
        insertColumn(list, 0, GetText("dlgBrokenProgs", "ListCaption"), 150);
        for (size_t i = 0; i < records_.size(); ++i) {
            int row = insertRow(list, records_[i]->displayName.c_str(), LPARAM(i));
            ListView_SetCheckState(list, row, records_[i]->selected ? TRUE : FALSE);
        }
        SendMessageA(list, LVM_SETCOLUMNWIDTH, 0, LVSCW_AUTOSIZE_USEHEADER);
        LocalizeWindow(dialog, "dlgBrokenProgs");
    }
    void accept(HWND dialog) {
        HWND list = GetDlgItem(dialog, IDC_BROKEN_LIST);
        // Indexes outside records_ are ignored, so a row without valid data changes no record.
        for (int row = 0; row < rowCount(list); ++row) {
            size_t index = size_t(rowData(list, row));
            if (index < records_.size())
                records_[index]->selected = ListView_GetCheckState(list, row) != 0;
        }
    }
    std::vector<InstalledProgram *> records_;
};

} // namespace

// All rows are deleted first because this runs on every activation. Example: three CLSID findings,
// none selected, and no broken program give one unticked row with data 1. With no rows, the "no
// problems" text shows and the list and Details are disabled.
void fillRegistryPage(HWND page) {
    HWND list = rowList(page);
    SendMessageA(list, LVM_DELETEALLITEMS, 0, 0);
    std::vector<RegistryRow> rows = registryRows(Findings);
    for (const RegistryRow &r : rows) {
        int row = insertRow(list, GetText("wizReg", categoryRowKey(r.category)), r.category);
        setCellText(list, row, 1, GetText("wizReg", categoryCommentKey(r.category)));
        ListView_SetCheckState(list, row, r.ticked ? TRUE : FALSE);
    }
    bool any = !rows.empty();
    ShowWindow(GetDlgItem(page, IDC_NO_PROBLEMS), any ? SW_HIDE : SW_SHOW);
    EnableWindow(list, any);
    EnableWindow(GetDlgItem(page, IDC_DETAILS), any);
    if (any) {
        SendMessageA(list, LVM_SETCOLUMNWIDTH, 0, LVSCW_AUTOSIZE);
        SendMessageA(list, LVM_SETCOLUMNWIDTH, 1, LVSCW_AUTOSIZE);
    }
}

// commitRegistryRows first clears every COM selection, so ticks chosen per record end up all or
// nothing for each category.
void commitRegistryPage(HWND page) {
    HWND list = rowList(page);
    std::vector<RegistryRow> rows;
    for (int row = 0; row < rowCount(list); ++row)
        rows.push_back({int(rowData(list, row)), ListView_GetCheckState(list, row) != 0});
    commitRegistryRows(Findings, rows);
}

// For the broken-programs row, the box is then set from whether any program in the whole list is
// selected; Findings' removal switch changes only when the page is committed. Data 0 matches no
// branch and nothing opens.
void showRegistryDetails(HWND page, int row) {
    HWND list = rowList(page);
    int category = int(rowData(list, row));
    if (std::vector<RegistryCommand> *findings = categoryFindings(Findings, category)) {
        showKeyList(page, *findings);
        return;
    }
    if (category == CategoryBrokenPrograms) {
        showBrokenPrograms(page);
        ListView_SetCheckState(list, row,
                               anyProgramSelected(Findings.BrokenPrograms) ? TRUE : FALSE);
    }
}

// Passing the vector's address is sound because the dialog is modal and returns before the
// caller's vector goes away.
void showKeyList(HWND owner, const std::vector<RegistryCommand> &findings) {
    DialogBoxParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDD_REGISTRY_KEYS), owner,
                    keyListProc, reinterpret_cast<LPARAM>(&findings));
}

void showBrokenPrograms(HWND owner) {
    // The dialog object lives on the stack for the whole modal run; the ticks are written only
    // when OK is pressed.
    CDlgBrokenInstallations dialog(Findings.BrokenPrograms);
    dialog.doModal(owner);
}

INT_PTR CALLBACK RegistryPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
    // Whatever nonzero value WhiteBackground returns is given back ahead of every other handling.
    if (INT_PTR brush = WhiteBackground(message, wParam))
        return brush;
    switch (message) {
    case WM_INITDIALOG:
        initRegistryPage(page);
        return TRUE;
    case WM_NOTIFY:
        switch (reinterpret_cast<const NMHDR *>(lParam)->code) {
        case PSN_SETACTIVE:
            ShowPageHeader(page, "wizReg", PSWIZB_BACK | PSWIZB_NEXT);
            fillRegistryPage(page);
            // Result 0 accepts the activation, and on the next two notifications allows the page
            // change; both directions commit the ticks first.
            SetWindowLongPtrA(page, DWLP_MSGRESULT, 0);
            return TRUE;
        case PSN_WIZNEXT:
        case PSN_WIZBACK:
            commitRegistryPage(page);
            SetWindowLongPtrA(page, DWLP_MSGRESULT, 0);
            return TRUE;
        }
        break;
    case WM_COMMAND:
        // Only button clicks are handled; other notifications fall through to FALSE.
        if (HIWORD(wParam) != BN_CLICKED)
            break;
        switch (LOWORD(wParam)) {
        case IDC_HELP_BUTTON:
            MessageBoxA(page, GetText("wizReg", "description"),
                        GetText("wizReg", "Registry_Description"), MB_OK | MB_ICONINFORMATION);
            return TRUE;
        case IDC_DETAILS:
            details(page);
            return TRUE;
        }
        break;
    }
    return FALSE;
}
