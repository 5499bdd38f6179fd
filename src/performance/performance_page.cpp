/*
 * Drives a wizard page with two list views. The upper list has check boxes and holds the proposed
 * performance commands; the lower list holds each examined setting with its value. Each row keeps
 * its record's index in lParam, so reading the boxes back does not depend on row order. Columns
 * are made once on WM_INITDIALOG, both lists are refilled each time the page becomes active, and
 * the boxes go back into the commands' selected flags when the user leaves by Next or Back.
 */
#include "performance/performance_page.h"

#include <string>
#include <vector>

#include <commctrl.h>

#include "analysis/findings.h"
#include "base/globals.h"
#include "base/language.h"
#include "base/page_support.h"
#include "internet/setting_change.h"
#include "resources/resource.h"

namespace {

// One list column: the key of its header text and its starting width.
struct Column {
    const char *titleKey; // in [Global]
    int width;
};
const Column ProposalColumns[] = {
    {"Option", 200}, {"Current_value", 120}, {"Recommended_value", 120}, {"Registry_path", 120}};
const Column SettingColumns[] = {{"Registry_path", 120}, {"Value", 120}};

const int CheckedImage = 2, UncheckedImage = 1; // state images of a check box list

HWND proposals(HWND page) {
    return GetDlgItem(page, IDC_PROPOSALS);
}
HWND settings(HWND page) {
    return GetDlgItem(page, IDC_SETTINGS_LIST);
}

// Inserts the columns with their localized titles, then sizes each to its header before setting
// the extended styles. The same styles are passed as both mask and value, so only these are turned
// on.
template <size_t N> void initList(HWND list, const Column (&columns)[N], DWORD styles) {
    for (size_t i = 0; i < N; ++i) {
        LVCOLUMNA column = {};
        column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
        column.cx = columns[i].width;
        column.iSubItem = static_cast<int>(i);
        column.pszText = const_cast<char *>(GetText("Global", columns[i].titleKey));
        ListView_InsertColumn(list, static_cast<int>(i), &column);
    }
    for (size_t i = 0; i < N; ++i)
        SizeListColumn(list, static_cast<int>(i), LVSCW_AUTOSIZE_USEHEADER);
    ListView_SetExtendedListViewStyleEx(list, styles, styles);
}

// Appends a row with its cells; `data` is the record's place in its list.
int addRow(HWND list, const std::vector<std::string> &cells, LPARAM data) {
    LVITEMA item = {};
    item.mask = LVIF_TEXT | LVIF_PARAM;
    item.iItem = ListView_GetItemCount(list);
    // The first cell is the item's own text and the rest go into its subitems. A failed insert
    // returns its negative index with no cells set.
    item.pszText = const_cast<char *>(cells[0].c_str());
    item.lParam = data;
    int row = ListView_InsertItem(list, &item);
    if (row < 0)
        return row;
    for (size_t column = 1; column < cells.size(); ++column)
        ListView_SetItemText(list, row, static_cast<int>(column),
                             const_cast<char *>(cells[column].c_str()));
    return row;
}

LPARAM rowData(HWND list, int row) {
    LVITEMA item = {};
    item.mask = LVIF_PARAM;
    item.iItem = row;
    // Reads only lParam, the record index that addRow stored.
    ListView_GetItem(list, &item);
    return item.lParam;
}

void fillProposals(HWND page) {
    HWND list = proposals(page);
    const std::vector<RegistryCommand> &commands = Findings.PerformanceCommands;
    bool any = !commands.empty();
    EnableWindow(list, any);
    // The text stands where the list is; an empty list would cover it.
    ShowWindow(list, any ? SW_SHOW : SW_HIDE);
    ShowWindow(GetDlgItem(page, IDC_NO_PROBLEMS), any ? SW_HIDE : SW_SHOW);

    ListView_DeleteAllItems(list);
    for (size_t i = 0; i < commands.size(); ++i) {
        SettingChangeRow texts = settingChangeRow(commands[i]);
        int row = addRow(list, {texts.label, texts.current, texts.recommended, texts.location},
                         static_cast<LPARAM>(i));
        // A box's state is its state image: CheckedImage for a selected command, UncheckedImage
        // otherwise.
        if (row >= 0)
            ListView_SetItemState(
                list, row,
                INDEXTOSTATEIMAGEMASK(commands[i].selected ? CheckedImage : UncheckedImage),
                LVIS_STATEIMAGEMASK);
    }
    // With rows, the label and location columns fit their contents; with none, every column fits
    // its header.
    if (any) {
        SizeListColumn(list, 0, LVSCW_AUTOSIZE);
        SizeListColumn(list, 3, LVSCW_AUTOSIZE);
    } else {
        for (int column = 0; column < 4; ++column)
            SizeListColumn(list, column, LVSCW_AUTOSIZE_USEHEADER);
    }
}

void fillSettings(HWND page) {
    HWND list = settings(page);
    ListView_DeleteAllItems(list);
    const std::vector<RegistryCommand> &examined = Findings.PerformanceDisplay;
    for (size_t i = 0; i < examined.size(); ++i)
        addRow(list, {settingLocation(examined[i]), fieldText(examined[i].data)},
               static_cast<LPARAM>(i));
    SizeListColumn(list, 1, LVSCW_AUTOSIZE);
    SizeListColumn(list, 0, LVSCW_AUTOSIZE_USEHEADER);
}

} // namespace

void fillPerformancePage(HWND page) {
    fillProposals(page);
    fillSettings(page);
}

void commitPerformancePage(HWND page) {
    HWND list = proposals(page);
    std::vector<RegistryCommand> &commands = Findings.PerformanceCommands;
    int rows = ListView_GetItemCount(list);
    for (int row = 0; row < rows; ++row) {
        // A stored index beyond the commands is skipped rather than read.
        size_t index = static_cast<size_t>(rowData(list, row));
        if (index >= commands.size())
            continue;
        // Bits 12 to 15 of the state hold the state image index, so state 0x2000 gives 2, a
        // checked box. Any image other than UncheckedImage selects the command, including no image
        // (0).
        UINT image = (ListView_GetItemState(list, row, LVIS_STATEIMAGEMASK) >> 12) & 0xF;
        commands[index].selected = image != UncheckedImage ? 1 : 0;
    }
}

INT_PTR CALLBACK PerformancePageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
    // A non-zero result from WhiteBackground is returned as it is and ends handling of the
    // message.
    if (INT_PTR brush = WhiteBackground(message, wParam))
        return brush;
    switch (message) {
    case WM_INITDIALOG:
        initList(proposals(page), ProposalColumns, LVS_EX_CHECKBOXES | LVS_EX_FULLROWSELECT);
        initList(settings(page), SettingColumns, LVS_EX_FULLROWSELECT);
        LocalizeWindow(page, "wizPerf");
        return TRUE;
    case WM_NOTIFY:
        switch (reinterpret_cast<const NMHDR *>(lParam)->code) {
        case PSN_SETACTIVE:
            ShowPageHeader(page, "wizPerf", PSWIZB_BACK | PSWIZB_NEXT);
            fillPerformancePage(page);
            // Zero accepts the activation. The lists are rebuilt here so they show findings
            // changed since the page was last shown.
            SetWindowLongPtrA(page, DWLP_MSGRESULT, 0);
            return TRUE;
        case PSN_WIZNEXT:
        case PSN_WIZBACK:
            commitPerformancePage(page);
            // Zero lets the wizard move on to the next or previous page.
            SetWindowLongPtrA(page, DWLP_MSGRESULT, 0);
            return TRUE;
        }
        break;
    }
    return FALSE;
}
