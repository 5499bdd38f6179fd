// The pages after the introduction page, as far as the frame is concerned:
// each relabels itself from its language section, sets its subtitle and the
// wizard buttons when it becomes current, and is drawn on white. What each
// page shows and does belongs to its own subsystem.
#include <windows.h>

#include <commctrl.h>

#include "base/globals.h"
#include "base/language.h"
#include "base/page_support.h"
#include "resources/resource.h"
#include "wizard/wizard.h"

namespace {

struct PageInfo {
    int dialog;
    const char *section;
    DWORD buttons; // on activation
};

const PageInfo PageTable[] = {
    {IDD_OPTIMIZE, "wizOptimize", PSWIZB_BACK},
    {IDD_RESULTS, "wizResults", PSWIZB_FINISH},
};

const int FinishButton = 0x3025;

const PageInfo *pageInfo(HWND page) {
    int dialog = static_cast<int>(GetWindowLongPtrA(page, GWLP_USERDATA));
    for (const PageInfo &info : PageTable)
        if (info.dialog == dialog)
            return &info;
    return nullptr;
}

// The sheet passes the page's PROPSHEETPAGE; its template names the page.
void initPage(HWND page, LPARAM lParam) {
    const PROPSHEETPAGEA *sheetPage = reinterpret_cast<const PROPSHEETPAGEA *>(lParam);
    LONG_PTR dialog = reinterpret_cast<LONG_PTR>(sheetPage->pszTemplate);
    SetWindowLongPtrA(page, GWLP_USERDATA, dialog);
    if (const PageInfo *info = pageInfo(page))
        LocalizeWindow(page, info->section);
}

void pageShown(HWND page, const PageInfo &info) {
    HWND frame = GetParent(page);
    DWORD buttons = info.buttons;
    const char *subtitle = "subtitle";
    // Only the results page takes Cancel away; any page after it (the
    // sessions of a review) gives it back, or the user could not leave.
    EnableWindow(GetDlgItem(frame, IDCANCEL), info.dialog != IDD_RESULTS);
    if (info.dialog == IDD_RESULTS) {
        if (ReviewMode)
            buttons |= PSWIZB_BACK;
        SetDlgItemTextA(frame, FinishButton, GetText("wizTemplate", "Fin"));
    }
    SetHeaderSubtitle(page, GetText(info.section, subtitle));
    SetWizardButtons(page, buttons);
}

// Back from the results of a review leads back to the list of sessions; 0
// for the usual move.
LONG_PTR backTarget(const PageInfo &info) {
    if (info.dialog == IDD_RESULTS && ReviewMode)
        return IDD_ROLLBACK;
    return 0;
}

} // namespace

INT_PTR CALLBACK ReviewPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
    if (INT_PTR brush = WhiteBackground(message, wParam))
        return brush;
    switch (message) {
    case WM_INITDIALOG:
        initPage(page, lParam);
        return TRUE;
    case WM_NOTIFY: {
        const NMHDR *header = reinterpret_cast<const NMHDR *>(lParam);
        const PageInfo *info = pageInfo(page);
        if (!info)
            break;
        if (header->code == PSN_SETACTIVE) {
            pageShown(page, *info);
            SetWindowLongPtrA(page, DWLP_MSGRESULT, 0);
            return TRUE;
        }
        if (header->code == PSN_WIZBACK) {
            SetWindowLongPtrA(page, DWLP_MSGRESULT, backTarget(*info));
            return TRUE;
        }
        break;
    }
    }
    return FALSE;
}
