#include "analysis/analysis_page.h"

#include <commctrl.h>

#include "analysis/analysis_driver.h"
#include "analysis/findings.h"
#include "base/globals.h"
#include "base/language.h"
#include "base/page_support.h"
#include "resources/resource.h"

namespace {

void show(HWND page, int control, bool visible) {
    ShowWindow(GetDlgItem(page, control), visible ? SW_SHOW : SW_HIDE);
}

// Every visit starts from an empty list; Next waits for a completed analysis.
void pageShown(HWND page) {
    ShowPageHeader(page, "wizAns", PSWIZB_BACK);
    SendDlgItemMessageA(page, IDC_STEP_LIST, LVM_DELETEALLITEMS, 0, 0);
    EnableWindow(GetDlgItem(page, IDC_START), TRUE);
    show(page, IDC_STEP_LIST, false);
    show(page, IDC_ANALYSIS_COMPLETE, false);
}

void startPressed(HWND page) {
    // The analysis works with the connection type chosen on the introduction page.
    Findings.ConnectionType = ConnectionType;
    show(page, IDC_STEP_LIST, true);
    EnableWindow(GetDlgItem(page, IDC_START), FALSE);
    // An earlier, cancelled worker may still be finishing a step that does
    // not look at the cancel flag; the user can try again in a moment.
    if (!startAnalysis(page))
        EnableWindow(GetDlgItem(page, IDC_START), TRUE);
}

void analysisDone(HWND page) {
    // The sheet shows only its current page.
    if (!IsWindowVisible(page))
        return;
    SetWizardButtons(page, PSWIZB_BACK | PSWIZB_NEXT);
    show(page, IDC_ANALYSIS_COMPLETE, true);
}

} // namespace

INT_PTR CALLBACK AnalysisPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
    if (INT_PTR brush = WhiteBackground(message, wParam))
        return brush;
    switch (message) {
    case WM_INITDIALOG:
        initStepList(page);
        LocalizeWindow(page, "wizAns");
        return TRUE;
    case WM_NOTIFY:
        switch (reinterpret_cast<const NMHDR *>(lParam)->code) {
        case PSN_SETACTIVE:
            pageShown(page);
            SetWindowLongPtrA(page, DWLP_MSGRESULT, 0);
            return TRUE;
        case PSN_WIZBACK:
            cancelAnalysis();
            SetWindowLongPtrA(page, DWLP_MSGRESULT, 0);
            return TRUE;
        }
        break;
    case WM_COMMAND:
        if (LOWORD(wParam) == IDC_START && HIWORD(wParam) == BN_CLICKED) {
            startPressed(page);
            return TRUE;
        }
        break;
    case WorkerDoneMessage:
        analysisDone(page);
        return TRUE;
    }
    return FALSE;
}
