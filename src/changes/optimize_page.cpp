/*
 * Runs the optimize wizard page. Pressing the optimize button locks the wizard, shows the step
 * list and progress controls, and starts the apply pass through startApplyPass. The pass later
 * reports back with WorkerDoneMessage, which passDone handles. PassRunning is the state these
 * paths share: while it is set, Cancel is refused and showing the page again keeps every button
 * off. After the pass, the history session is appended, the outcome text is shown, Next is enabled
 * and Cancel becomes Close.
 */
#include "changes/optimize_page.h"

#include <commctrl.h>

#include "analysis/analysis_driver.h"
#include "analysis/findings.h"
#include "base/globals.h"
#include "base/language.h"
#include "base/log.h"
#include "base/page_support.h"
#include "changes/apply_pass.h"
#include "changes/session_files.h"
#include "resources/resource.h"

namespace {

// Section of the language texts used for the page's controls, header and outcome messages.
const char Section[] = "wizOptimize";

// The pass cannot be stopped once started: the wizard stays open until it
// has ended.
bool PassRunning;

void show(HWND page, int control, bool visible) {
    ShowWindow(GetDlgItem(page, control), visible ? SW_SHOW : SW_HIDE);
}

void pageShown(HWND page) {
    ShowPageHeader(page, Section, PSWIZB_BACK);
    // Returning to the page while the pass runs must not bring Back again.
    if (PassRunning)
        SetWizardButtons(page, 0);
}

// Everything that could leave the page or start a second pass is disabled before the pass starts.
// When startApplyPass fails, the controls go back to how they were before the press, with Back
// only.
void optimizePressed(HWND page) {
    SetWizardButtons(page, 0);
    EnableWindow(GetDlgItem(page, IDC_OPTIMIZE), FALSE);
    EnableWindow(GetDlgItem(GetParent(page), IDCANCEL), FALSE);
    SendDlgItemMessageA(page, IDC_APPLY_STEPS, LB_RESETCONTENT, 0, 0);
    show(page, IDC_APPLY_STEPS, true);
    show(page, IDC_PROGRESS, true);
    show(page, IDC_STEP_LABEL, true);
    show(page, IDC_APPLY_COMPLETE, false);
    PassRunning = startApplyPass(page);
    if (!PassRunning) {
        LogWrite("! The apply pass could not be started\n");
        EnableWindow(GetDlgItem(page, IDC_OPTIMIZE), TRUE);
        EnableWindow(GetDlgItem(GetParent(page), IDCANCEL), TRUE);
        SetWizardButtons(page, PSWIZB_BACK);
    }
}

// `recorded`: the pass wrote its undo data (and made the changes); when it
// could not, nothing was changed and the page says so.
void passDone(HWND page, bool recorded) {
    PassRunning = false;
    // Appended whether or not the undo data was recorded; a failure here is only logged.
    if (!appendHistorySession(Findings))
        LogWrite("! The history file \"%s\" could not be written\n", HistoryFilePath);
    SetDlgItemTextA(page, IDC_APPLY_COMPLETE,
                    GetText(Section, recorded ? "stComplete" : "errRollbackFile"));
    show(page, IDC_APPLY_COMPLETE, true);
    HWND frame = GetParent(page);
    EnableWindow(GetDlgItem(frame, IDCANCEL), TRUE);
    SetWizardButtons(page, PSWIZB_NEXT);
    // PSM_CANCELTOCLOSE turns Cancel into Close, as the finished changes can no longer be
    // cancelled.
    PostMessageA(frame, PSM_CANCELTOCLOSE, 0, 0);
}

} // namespace

INT_PTR CALLBACK OptimizePageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
    if (INT_PTR brush = WhiteBackground(message, wParam))
        return brush;
    switch (message) {
    case WM_INITDIALOG:
        LocalizeWindow(page, Section);
        return TRUE;
    case WM_NOTIFY:
        switch (reinterpret_cast<const NMHDR *>(lParam)->code) {
        case PSN_SETACTIVE:
            pageShown(page);
            SetWindowLongPtrA(page, DWLP_MSGRESULT, 0);
            return TRUE;
        case PSN_QUERYCANCEL:
            // TRUE as the result keeps the sheet open, so Cancel, the close box and Escape do
            // nothing while the pass runs.
            SetWindowLongPtrA(page, DWLP_MSGRESULT, PassRunning ? TRUE : FALSE);
            return TRUE;
        }
        break;
    case WM_COMMAND:
        if (LOWORD(wParam) == IDC_OPTIMIZE && HIWORD(wParam) == BN_CLICKED) {
            // The button is already disabled during a pass; this guard also stops a click that
            // arrives meanwhile.
            if (!PassRunning)
                optimizePressed(page);
            return TRUE;
        }
        break;
    case WorkerDoneMessage:
        // A nonzero wParam means the pass recorded its undo data.
        passDone(page, wParam != 0);
        return TRUE;
    }
    return FALSE;
}
