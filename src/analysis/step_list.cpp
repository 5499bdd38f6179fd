// The analysis page's list of steps, filled from the worker thread by sent
// list view messages (they run on the user-interface thread).
#include <windows.h>

#include <commctrl.h>

#include "analysis/analysis_driver.h"
#include "base/language_file.h"

namespace {
// Control ID of the list view on the analysis page; every function here finds the list through
// GetDlgItem with it, so it must equal the list's ID on that page.
const int StepListId = 1007;
}

void initStepList(HWND page) {
    HWND list = GetDlgItem(page, StepListId);
    // Mask and value are both LVS_EX_FULLROWSELECT, so only that extended style is turned on and
    // the others are left as they are.
    SendMessageA(list, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT, LVS_EX_FULLROWSELECT);
    LVCOLUMNA column = {};
    column.mask = LVCF_TEXT | LVCF_WIDTH;
    column.pszText = const_cast<char *>(GetText("wizAns", "defAction"));
    column.cx = 330;
    // Column 0 holds the step's text and column 1 its status; setStepStatus writes into sub-item
    // 1, so the two columns must stay in this order.
    SendMessageA(list, LVM_INSERTCOLUMNA, 0, (LPARAM)&column);
    column.pszText = const_cast<char *>(GetText("wizAns", "defStatus"));
    column.cx = 100;
    SendMessageA(list, LVM_INSERTCOLUMNA, 1, (LPARAM)&column);
}

int addStepRow(HWND page, const char *text) {
    HWND list = GetDlgItem(page, StepListId);
    LVITEMA item = {};
    item.mask = LVIF_TEXT;
    // Inserting at the current item count appends the row: with 3 rows present, the new row gets
    // index 3.
    item.iItem = (int)SendMessageA(list, LVM_GETITEMCOUNT, 0, 0);
    item.pszText = const_cast<char *>(text);
    int row = (int)SendMessageA(list, LVM_INSERTITEMA, 0, (LPARAM)&item);
    // The insert returns -1 on failure; the status is then not set and -1 goes back to the caller.
    if (row >= 0) {
        // A new row shows the "defRun" status until the caller replaces it through setStepStatus
        // with the row index returned here.
        setStepStatus(page, row, GetText("wizAns", "defRun"));
        SendMessageA(list, LVM_ENSUREVISIBLE, row, FALSE);
    }
    return row;
}

void setStepStatus(HWND page, int row, const char *text) {
    LVITEMA item = {};
    // LVM_SETITEMTEXT reads only iSubItem and pszText, so no mask is needed; sub-item 1 is the
    // status column created in initStepList.
    item.iSubItem = 1;
    item.pszText = const_cast<char *>(text);
    SendMessageA(GetDlgItem(page, StepListId), LVM_SETITEMTEXTA, row, (LPARAM)&item);
}
