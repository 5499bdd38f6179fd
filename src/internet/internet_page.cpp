/*
 * Shows the Internet wizard page: a four-column list of the proposed changes in
 * Findings.InternetCommands, the measured download rate and ping, and one check box. Each
 * activation sets the box from the findings and fills the page. A click on the box refills the
 * page, with the list usable only while the box is ticked, and leaves the findings alone. Only
 * leaving the page, forward or back, writes the box into the findings through
 * commitInternetChoice, so until then the rows' state images show the flags from the last commit.
 */
#include "internet/internet_page.h"

#include <string>

#include <commctrl.h>

#include "analysis/findings.h"
#include "base/globals.h"
#include "base/language.h"
#include "base/page_support.h"
#include "internet/internet_review.h"
#include "internet/setting_change.h"
#include "resources/resource.h"

namespace {

// These are text keys in section "Global", one per column. ColumnCount follows the array, so the
// column loops and the column numbers used in fillList stay in step.
const char *const ColumnKeys[] = {"Option", "Current_value", "Recommended_value", "Registry_path"};
const int ColumnCount = sizeof ColumnKeys / sizeof ColumnKeys[0];

HWND settingList(HWND page) {
    return GetDlgItem(page, IDC_INET_LIST);
}

// Runs once at WM_INITDIALOG, before any row exists: each column starts 100 pixels wide and is
// then sized with LVSCW_AUTOSIZE_USEHEADER.
void initList(HWND page) {
    HWND list = settingList(page);
    for (int i = 0; i < ColumnCount; ++i) {
        LVCOLUMNA column = {};
        column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
        column.cx = 100;
        column.iSubItem = i;
        column.pszText = const_cast<char *>(GetText("Global", ColumnKeys[i]));
        SendMessageA(list, LVM_INSERTCOLUMNA, i, (LPARAM)&column);
    }
    for (int i = 0; i < ColumnCount; ++i)
        SizeListColumn(list, i, LVSCW_AUTOSIZE_USEHEADER);
    SendMessageA(list, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT, LVS_EX_FULLROWSELECT);
}

void setCell(HWND list, int row, int column, const std::string &text) {
    LVITEMA item = {};
    item.iSubItem = column;
    item.pszText = const_cast<char *>(text.c_str());
    SendMessageA(list, LVM_SETITEMTEXTA, row, (LPARAM)&item);
}

// Every row is deleted first, so the refill after each click of the box starts from an empty list
// instead of adding duplicates.
void fillList(HWND list) {
    SendMessageA(list, LVM_DELETEALLITEMS, 0, 0);
    std::vector<RegistryCommand> &changes = Findings.InternetCommands;
    for (size_t i = 0; i < changes.size(); ++i) {
        SettingChangeRow texts = settingChangeRow(changes[i]);
        LVITEMA item = {};
        item.mask = LVIF_TEXT | LVIF_PARAM;
        item.iItem = static_cast<int>(i);
        item.pszText = const_cast<char *>(texts.label.c_str());
        item.lParam = static_cast<LPARAM>(i); // the record's place in the findings
        int row = static_cast<int>(SendMessageA(list, LVM_INSERTITEMA, 0, (LPARAM)&item));
        // A row the list refused gets no cells; the rows that follow still carry their own index
        // in lParam.
        if (row < 0)
            continue;
        setCell(list, row, 1, texts.current);
        setCell(list, row, 2, texts.recommended);
        setCell(list, row, 3, texts.location);
        // The row carries the record's flag as its state image; the list
        // has no check boxes, so it shows nothing.
        ListView_SetItemState(list, row, INDEXTOSTATEIMAGEMASK(changes[i].selected ? 2 : 1),
                              LVIS_STATEIMAGEMASK);
    }
    // Only with rows present are the label and location columns sized to their contents; an empty
    // list keeps the widths set in initList.
    if (!changes.empty()) {
        SizeListColumn(list, 0, LVSCW_AUTOSIZE);
        SizeListColumn(list, 3, LVSCW_AUTOSIZE);
    }
}

// With "pingTimeout", 120 and "msec", the line reads as the localized name, then " = 120 ", then
// the localized unit.
void setMeasurement(HWND page, int control, const char *nameKey, int figure, const char *unitKey) {
    std::string line =
        measurementLine(GetText("wizInet", nameKey), figure, GetText("Global", unitKey));
    SetDlgItemTextA(page, control, line.c_str());
}

} // namespace

// box.enabled also decides which is visible, the list or the no-problems text.
void fillInternetPage(HWND page, bool firstFill) {
    if (firstFill) {
        InternetBox box = internetBox(Findings);
        CheckDlgButton(page, IDC_INET_OPTIMIZE, box.ticked ? BST_CHECKED : BST_UNCHECKED);
        EnableWindow(GetDlgItem(page, IDC_INET_OPTIMIZE), box.enabled);
        // The text stands where the list is; an empty list would hide it.
        ShowWindow(GetDlgItem(page, IDC_NO_PROBLEMS), box.enabled ? SW_HIDE : SW_SHOW);
        ShowWindow(settingList(page), box.enabled ? SW_SHOW : SW_HIDE);
    }
    HWND list = settingList(page);
    // The tick is read from the control and not from the findings, so a click takes effect at
    // once.
    EnableWindow(list, IsDlgButtonChecked(page, IDC_INET_OPTIMIZE) == BST_CHECKED);
    fillList(list);
    setMeasurement(page, IDC_DOWNLOAD_SPEED, "downloadSpeed", Findings.downloadKbps, "kbit");
    setMeasurement(page, IDC_PING_TIME, "pingTimeout", Findings.pingMs, "msec");
}

void commitInternetPage(HWND page) {
    commitInternetChoice(Findings, IsDlgButtonChecked(page, IDC_INET_OPTIMIZE) == BST_CHECKED);
}

INT_PTR CALLBACK InternetPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
    // A non-zero brush from WhiteBackground answers a colour message; every other message goes on
    // to the switch.
    if (INT_PTR brush = WhiteBackground(message, wParam))
        return brush;
    switch (message) {
    case WM_INITDIALOG:
        initList(page);
        LocalizeWindow(page, "wizInet");
        return TRUE;
    case WM_NOTIFY:
        switch (reinterpret_cast<const NMHDR *>(lParam)->code) {
        case PSN_SETACTIVE:
            ShowPageHeader(page, "wizInet", PSWIZB_BACK | PSWIZB_NEXT);
            fillInternetPage(page, true);
            // A result of 0 accepts the activation, and for next and back it lets the wizard move
            // to the adjacent page.
            SetWindowLongPtrA(page, DWLP_MSGRESULT, 0);
            return TRUE;
        case PSN_WIZNEXT:
        case PSN_WIZBACK:
            // The choice is committed on back as well as next, so returning to the page shows it
            // as it was left.
            commitInternetPage(page);
            SetWindowLongPtrA(page, DWLP_MSGRESULT, 0);
            return TRUE;
        }
        break;
    case WM_COMMAND:
        if (LOWORD(wParam) == IDC_INET_OPTIMIZE && HIWORD(wParam) == BN_CLICKED) {
            // Passing false keeps the box as the user clicked it instead of resetting it from the
            // findings.
            fillInternetPage(page, false);
            return TRUE;
        }
        break;
    }
    return FALSE;
}
