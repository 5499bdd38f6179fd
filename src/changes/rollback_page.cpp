#include "changes/rollback_page.h"

#include <cstring>
#include <vector>

#include <commctrl.h>

#include "analysis/analysis_driver.h"
#include "analysis/findings.h"
#include "base/globals.h"
#include "base/language.h"
#include "base/page_support.h"
#include "changes/reboot.h"
#include "changes/rollback.h"
#include "changes/session_files.h"
#include "resources/resource.h"

namespace {

// From Next until the worker's message: the wizard must not close meanwhile,
// or the restore would stop halfway.
bool rollbackRunning = false;

SYSTEMTIME systemTime(const SessionTime &time) {
    SYSTEMTIME result;
    // Only the size is checked, so SessionTime's fields must also follow SYSTEMTIME's order for
    // the byte copy to give the right date.
    static_assert(sizeof result == sizeof time, "SessionTime mirrors SYSTEMTIME");
    memcpy(&result, &time, sizeof result);
    return result;
}

// The sessions of the current mode, oldest first, as list lines newest first.
std::vector<std::string> sessionLines() {
    std::vector<std::string> lines;
    if (ReviewMode) {
        for (auto it = historySessions.rbegin(); it != historySessions.rend(); ++it)
            lines.push_back(sessionLine(it->time));
    } else {
        for (auto it = rollbackSessions.rbegin(); it != rollbackSessions.rend(); ++it)
            lines.push_back(sessionLine(it->time));
    }
    return lines;
}

void pageShown(HWND page) {
    SetHeaderSubtitle(page, GetText("wizRollback", ReviewMode ? "prevSubtitle"
                                                              : "rollbackSubtitle"));
    HWND list = GetDlgItem(page, IDC_SESSIONS);
    ShowWindow(list, SW_SHOW);
    SetDlgItemTextA(page, IDC_RESTORE_TEXT,
                    GetText("wizRollback", ReviewMode ? "Select_execution_date"
                                                      : "Select_recovery_spot_to_roll_settings_back"));
    // The list is refilled on every showing because a rollback reloads rollbackSessions and
    // emptying clears historySessions.
    SendMessageA(list, LB_RESETCONTENT, 0, 0);
    for (const std::string &line : sessionLines())
        SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line.c_str()));
    // Emptying is offered only in review mode, and only when there is history to delete.
    ShowWindow(GetDlgItem(page, IDC_EMPTY_HISTORY),
               ReviewMode && !historySessions.empty() ? SW_SHOW : SW_HIDE);
    EnableWindow(GetDlgItem(GetParent(page), IDCANCEL), TRUE);
    SetWizardButtons(page, PSWIZB_BACK | PSWIZB_NEXT);
}

// Next: the page stays current (-1) unless review mode moves on to the
// results page.
LONG_PTR nextPressed(HWND page) {
    int line = static_cast<int>(SendDlgItemMessageA(page, IDC_SESSIONS, LB_GETCURSEL, 0, 0));
    // Without a selection the page simply stays.
    if (line == LB_ERR)
        return -1;
    if (ReviewMode)
        return loadHistoryIntoFindings(line) ? IDD_RESULTS : -1;
    // Nothing may interrupt the restore: every button goes, Cancel too.
    SetWizardButtons(page, 0);
    EnableWindow(GetDlgItem(GetParent(page), IDCANCEL), FALSE);
    rollbackRunning = startRollback(page, line);
    // startRollback fails while an analysis runs or when the thread cannot be created; the buttons
    // then come back as they were.
    if (!rollbackRunning) {
        EnableWindow(GetDlgItem(GetParent(page), IDCANCEL), TRUE);
        SetWizardButtons(page, PSWIZB_BACK | PSWIZB_NEXT);
    }
    // The page stays even after a successful start; rollbackDone changes it when the worker
    // reports.
    return -1;
}

void rollbackDone(HWND page, int failures, bool fileCut) {
    HWND frame = GetParent(page);
    rollbackRunning = false;
    if (WorkerThread) {
        // The worker posts its message just before it returns, so this wait is short. Afterwards
        // the handle is closed and cleared, so that startRollback does not close it a second time.
        WaitForSingleObject(WorkerThread, INFINITE); // it has only its return left
        CloseHandle(WorkerThread);
        WorkerThread = nullptr;
    }
    EnableWindow(GetDlgItem(frame, IDCANCEL), TRUE);
    SetWizardButtons(page, PSWIZB_BACK | PSWIZB_FINISH);
    // The outcome text replaces the session list, and Finish becomes the way forward.
    ShowWindow(GetDlgItem(page, IDC_SESSIONS), SW_HIDE);
    SetDlgItemTextA(page, IDC_RESTORE_TEXT, rollbackOutcomeText(failures, fileCut).c_str());
    LabelFinishButton(page);
}

void emptyPressed(HWND page) {
    if (MessageBoxA(page, GetText("wizRollback", "askContinue"), GetText("Global", "Confirmation"),
                    MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    if (!emptyHistory()) {
        MessageBoxA(page, GetText("wizRollback", "errDelFile"), GetText("Global", "Error"),
                    MB_OK | MB_ICONERROR);
        return;
    }
    // After emptying there are no sessions left to list, so the wizard goes back to the
    // introduction page.
    PropSheet_SetCurSelByID(GetParent(page), IDD_INTRO);
}

} // namespace

std::string sessionLine(const SessionTime &time) {
    SYSTEMTIME when = systemTime(time);
    char date[260] = "", clock[260] = "";
    // The date always uses the day, month name, year pattern; the time takes the locale's default
    // format, ignoring user overrides.
    GetDateFormatA(LOCALE_USER_DEFAULT, 0, &when, "dd MMMM yyyy", date, sizeof date);
    GetTimeFormatA(LOCALE_USER_DEFAULT, LOCALE_NOUSEROVERRIDE, &when, nullptr, clock,
                   sizeof clock);
    return std::string(date) + " (" + clock + ")";
}

std::string rollbackOutcomeText(int failures, bool fileCut) {
    // For example, 2 failures with the file not cut give the partly restored text, a line break,
    // then the note that the file was not cut.
    std::string text =
        GetText("wizRollback", failures > 0 ? "Settings_partly_restored" : "Settings_restored");
    if (!fileCut)
        text += std::string("\r\n") + GetText("wizRollback", "Rollback_file_not_cut");
    return text;
}

INT_PTR CALLBACK RollbackPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
    if (INT_PTR brush = WhiteBackground(message, wParam))
        return brush;
    switch (message) {
    case WM_INITDIALOG:
        LocalizeWindow(page, "wizRollback");
        return TRUE;
    case WM_COMMAND:
        if (LOWORD(wParam) == IDC_EMPTY_HISTORY && HIWORD(wParam) == BN_CLICKED) {
            emptyPressed(page);
            return TRUE;
        }
        break;
    case WorkerDoneMessage:
        // lParam 0 means the rollback file was cut.
        rollbackDone(page, static_cast<int>(wParam), lParam == 0);
        return TRUE;
    case WM_NOTIFY:
        switch (reinterpret_cast<const NMHDR *>(lParam)->code) {
        case PSN_SETACTIVE:
            pageShown(page);
            SetWindowLongPtrA(page, DWLP_MSGRESULT, 0);
            return TRUE;
        case PSN_WIZBACK:
            // Back always goes to the introduction page.
            SetWindowLongPtrA(page, DWLP_MSGRESULT, IDD_INTRO);
            return TRUE;
        case PSN_WIZNEXT:
            SetWindowLongPtrA(page, DWLP_MSGRESULT, nextPressed(page));
            return TRUE;
        case PSN_QUERYCANCEL:
            // The close box and Escape ask too, not only the Cancel button.
            SetWindowLongPtrA(page, DWLP_MSGRESULT, rollbackRunning ? TRUE : FALSE);
            return TRUE;
        case PSN_WIZFINISH:
            // Undone settings take effect only after a restart, too.
            if (!ReviewMode && rebootNeeded)
                showRebootDialog(GetParent(page));
            SetWindowLongPtrA(page, DWLP_MSGRESULT, 0);
            return TRUE;
        }
        break;
    }
    return FALSE;
}
