// The introduction page: what to do (check-up, review, restore), the
// connection type and line speed, and the schedule. The rules live in
// intro_choices; this procedure moves them between the settings and the
// controls.
#include <string>
#include <windows.h>

#include <commctrl.h>

#include "analysis/findings.h"
#include "base/globals.h"
#include "base/language.h"
#include "base/page_support.h"
#include "base/schedule.h"
#include "changes/session_files.h"
#include "resources/resource.h"
#include "wizard/frame_layout.h"
#include "wizard/instance_marker.h"
#include "wizard/intro_choices.h"
#include "wizard/wizard.h"
#include "wizard/wizard_dialogs.h"
#include "wizard/wizard_hooks.h"

namespace {

// Indexed by choice, and choice i is stored as i + 1, so this order must match the stored numbers.
const char *const ConnectionKeys[ConnectionTypeCount] = {"defInetNone", "defInetDialup",
                                                         "defInetCable", "defInetPPP"};
const char *const SpeedKeys[SpeedClassCount] = {"defRateSpeed1", "defRateSpeed2", "defRateSpeed3",
                                                "defRateSpeed4", "defRateSpeed5"};
// In list row order, which is the intervalIndex from LoadIntroSettings and the row that
// saveScheduleChoice passes on.
const char *const IntervalKeys[] = {"Daily", "Weekly", "Monthly"};

// Posted by the page's start so that the update question comes once the
// wizard stands on the screen, not while the sheet is still being built.
const UINT AskForUpdate = WM_APP + 1;

// One of the two lists of choices with a placeholder.
struct ChoiceCombo {
    int control;
    // Language key of the placeholder row in the "wizIntro" section.
    const char *placeholderKey;
    const char *const *keys;
    int count;
    int *choice; // the process-wide value it sets
    // Writes a new choice to the registry at once.
    void (*store)(int);
};

ChoiceCombo connectionCombo = {IDC_CONNECTION_TYPE, "defInetSelect", ConnectionKeys,
                               ConnectionTypeCount, &ConnectionType, StoreConnectionType};
ChoiceCombo speedCombo = {IDC_MAX_RATE,    "defRateSpeed", SpeedKeys,
                          SpeedClassCount, &MaxRateChoice, StoreMaxRate};

// The choice last stored from each list, so that only a new selection counts.
int committedConnection = -1;
int committedSpeed = -1;

ChoiceList listOf(HWND page, const ChoiceCombo &combo) {
    // More rows than real choices means the placeholder is present; for the connection list that
    // is 5 rows against 4 choices.
    int rows = static_cast<int>(SendDlgItemMessageA(page, combo.control, CB_GETCOUNT, 0, 0));
    return ChoiceList{combo.count, rows > combo.count};
}

void fillCombo(HWND page, const ChoiceCombo &combo, int choice) {
    HWND list = GetDlgItem(page, combo.control);
    SendMessageA(list, CB_RESETCONTENT, 0, 0);
    // Added only when nothing is chosen, so a stored choice shows without the placeholder.
    if (choice < 0)
        SendMessageA(list, CB_ADDSTRING, 0, (LPARAM)GetText("wizIntro", combo.placeholderKey));
    for (int i = 0; i < combo.count; ++i)
        SendMessageA(list, CB_ADDSTRING, 0, (LPARAM)GetText("wizIntro", combo.keys[i]));
    // rowOf picks the row: -1 selects the placeholder on row 0, and choice 2 without a placeholder
    // selects row 2.
    SendMessageA(list, CB_SETCURSEL, listOf(page, combo).rowOf(choice), 0);
}

void removePlaceholder(HWND page, const ChoiceCombo &combo) {
    if (!listOf(page, combo).placeholder)
        return;
    HWND list = GetDlgItem(page, combo.control);
    int row = static_cast<int>(SendMessageA(list, CB_GETCURSEL, 0, 0));
    // Deleting row 0 moves every real entry up one row, so a selection on row 3 goes to row 2. A
    // selection on the placeholder, or none at all, becomes no selection.
    SendMessageA(list, CB_DELETESTRING, 0, 0);
    // A real entry chosen from the keyboard keeps its selection.
    SendMessageA(list, CB_SETCURSEL, row > 0 ? row - 1 : -1, 0);
}

void restorePlaceholder(HWND page, const ChoiceCombo &combo) {
    HWND list = GetDlgItem(page, combo.control);
    // Acts only when nothing is selected and the placeholder is gone, as after the drop-down
    // closed without a pick.
    if (SendMessageA(list, CB_GETCURSEL, 0, 0) != CB_ERR || listOf(page, combo).placeholder)
        return;
    SendMessageA(list, CB_INSERTSTRING, 0, (LPARAM)GetText("wizIntro", combo.placeholderKey));
    // Put back at the top and selected, so the list shows again that nothing is chosen.
    SendMessageA(list, CB_SETCURSEL, 0, 0);
}

void updateIntroButtons(HWND page) {
    SetWizardButtons(page, PSWIZB_NEXT);
    // Line speed can only be set for a real connection: not for -1 (not chosen) and not for 0
    // (none).
    EnableWindow(GetDlgItem(page, IDC_MAX_RATE), ConnectionType > 0);
}

// Stores the list's selection when it is a new choice.
void commitChoice(HWND page, const ChoiceCombo &combo, int &committed) {
    int row = static_cast<int>(SendDlgItemMessageA(page, combo.control, CB_GETCURSEL, 0, 0));
    // The choice is read before removePlaceholder deletes row 0, while the row still matches the
    // layout that listOf reports.
    int choice = listOf(page, combo).choiceAt(row);
    // The placeholder row, no selection and a repeat of the stored choice all stop here without
    // storing.
    if (choice < 0 || choice == committed)
        return;
    removePlaceholder(page, combo);
    committed = choice;
    *combo.choice = choice;
    combo.store(choice);
    // The test compares addresses, so only the connection list's object can show the warning.
    if (&combo == &connectionCombo && choice == PointToPoint)
        ShowPointToPointWarning(page);
    updateIntroButtons(page);
}

void comboCommand(HWND page, const ChoiceCombo &combo, int &committed, int notification) {
    HWND list = GetDlgItem(page, combo.control);
    switch (notification) {
    case CBN_DROPDOWN:
        // Opening the list drops the placeholder, so only real entries can be picked.
        removePlaceholder(page, combo);
        break;
    case CBN_CLOSEUP:
        // The placeholder goes back first, so a list closed with nothing chosen shows it again;
        // commitChoice then ignores that row.
        restorePlaceholder(page, combo);
        commitChoice(page, combo, committed);
        break;
    case CBN_SELCHANGE:
        // While the list is open the user is still looking; closing it decides.
        if (!SendMessageA(list, CB_GETDROPPEDSTATE, 0, 0))
            commitChoice(page, combo, committed);
        break;
    }
}

void saveScheduleChoice(HWND page) {
    bool ticked = IsDlgButtonChecked(page, IDC_SCHEDULE) == BST_CHECKED;
    int interval =
        static_cast<int>(SendDlgItemMessageA(page, IDC_SCHEDULE_INTERVAL, CB_GETCURSEL, 0, 0));
    // With no interval selected (CB_ERR, -1), 0 is saved.
    SaveSchedule(ticked, interval < 0 ? 0 : interval, CurrentTimeSeconds());
}

void initFrame(HWND page, HWND frame) {
    // The marker needs the frame handle, which is known here as the page's parent.
    CreateInstanceMarker(frame);
    HINSTANCE instance = GetModuleHandleA(nullptr);
    SendMessageA(frame, WM_SETICON, ICON_BIG,
                 (LPARAM)LoadIconA(instance, MAKEINTRESOURCEA(IDI_PROGRAM)));
    // Subclasses the frame and keeps its previous procedure in FrameProcedure.
    FrameProcedure = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(frame, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(FrameWindowProc)));
    // Adds the minimize box to the frame's existing style.
    SetWindowLongA(frame, GWL_STYLE, GetWindowLongA(frame, GWL_STYLE) | WS_MINIMIZEBOX);
    AppendMenuA(GetSystemMenu(frame, FALSE), MF_SEPARATOR, 0, nullptr);
    MoveButtonsToFrame(page, frame);
    SetWindowTextA(frame, ProductCaption);
}

void initPage(HWND page) {
    HWND frame = GetParent(page);
    initFrame(page, frame);
    // Every start selects the check-up, whatever was chosen last time.
    CheckRadioButton(page, IDC_RUN, IDC_RESTORE, IDC_RUN);

    IntroSettings settings = LoadIntroSettings();
    // Each global and its committed value start equal, so only a different pick counts as new in
    // commitChoice.
    ConnectionType = committedConnection = settings.connectionType;
    MaxRateChoice = committedSpeed = settings.maxRate;
    fillCombo(page, connectionCombo, settings.connectionType);
    fillCombo(page, speedCombo, settings.maxRate);
    CheckDlgButton(page, IDC_SCHEDULE, settings.scheduled ? BST_CHECKED : BST_UNCHECKED);
    for (const char *key : IntervalKeys)
        SendDlgItemMessageA(page, IDC_SCHEDULE_INTERVAL, CB_ADDSTRING, 0,
                            (LPARAM)GetText("wizIntro", key));
    // intervalIndex is always 0 to 2, so it names one of the three rows just added.
    SendDlgItemMessageA(page, IDC_SCHEDULE_INTERVAL, CB_SETCURSEL, settings.intervalIndex, 0);

    loadSessionFilesAtStartup();

    LocalizeWindow(page, "wizIntro");
    LocalizeWindow(frame, "wizTemplate");
    // IDC_ABOUT and IDC_CHECK_VERSION are looked up on the frame, where the MoveButtonsToFrame
    // call in initFrame put them.
    SetDlgItemTextA(frame, IDC_ABOUT, GetText("wizTemplate", "About"));
    SetDlgItemTextA(frame, IDC_CHECK_VERSION, GetText("wizTemplate", "CheckVersion"));
    SetDlgItemTextA(frame, 0x3023, GetText("wizTemplate", "Back"));
    SetDlgItemTextA(frame, 0x3024, GetText("wizTemplate", "Next"));
    SetDlgItemTextA(frame, IDCANCEL, GetText("Global", "Cancel"));
    updateIntroButtons(page);
    PostMessageA(page, AskForUpdate, 0, 0);
}

void askForUpdate(HWND page) {
    std::string question = UpdatePromptText(IsFirstRun, IsUpdateCheckDue, DaysSinceLastUpdate);
    // An empty question means no check is due, and nothing is shown.
    if (!question.empty() &&
        MessageBoxA(page, question.c_str(), ProductCaption, MB_YESNO | MB_ICONQUESTION) == IDYES)
        StartUpdateCheck(GetDlgItem(GetParent(page), IDC_CHECK_VERSION));
}

// A choice that is not available (no sessions to restore or review) gives
// way to the check-up.
void enableChoice(HWND page, int control, bool available) {
    HWND button = GetDlgItem(page, control);
    EnableWindow(button, available);
    if (!available && IsDlgButtonChecked(page, control) == BST_CHECKED)
        CheckRadioButton(page, IDC_RUN, IDC_RESTORE, IDC_RUN);
}

void pageShown(HWND page) {
    // Restore depends on rollbackSessions and review on historySessions.
    enableChoice(page, IDC_RESTORE, !rollbackSessions.empty());
    enableChoice(page, IDC_REVIEW, !historySessions.empty());
    SetHeaderSubtitle(page, "");
    // The placeholder counts as "no connection": no Internet tests unless a
    // type is chosen.
    ChoiceList list = listOf(page, connectionCombo);
    int row = static_cast<int>(SendDlgItemMessageA(page, IDC_CONNECTION_TYPE, CB_GETCURSEL, 0, 0));
    // With the placeholder, row 0 or no selection gives 0 and row 3 gives 2. Without the
    // placeholder, row 2 gives 2.
    ConnectionType = list.placeholder && row <= 0 ? 0 : list.choiceAt(row);
    // Shown again because nextPage hides it when a run starts.
    ShowWindow(GetDlgItem(GetParent(page), IDC_CHECK_VERSION), SW_SHOW);
    EnableWindow(GetDlgItem(GetParent(page), IDCANCEL), TRUE); // taken by the results page
    updateIntroButtons(page);
}

bool askRetry(void *page) {
    // OK in the connection-failed dialog means probe again; any other answer gives up.
    return showConnectionFailed(static_cast<HWND>(page)) == IDOK;
}

// Next: the dialog number of the page to go to, as PSN_WIZNEXT answers it.
// A new run also starts from empty findings and confirms the connection.
int nextPage(HWND page) {
    IntroChoice choice = IntroRun;
    // With neither review nor restore checked, the check-up runs.
    if (IsDlgButtonChecked(page, IDC_REVIEW) == BST_CHECKED)
        choice = IntroReview;
    else if (IsDlgButtonChecked(page, IDC_RESTORE) == BST_CHECKED)
        choice = IntroRestore;
    // Also sets the global ReviewMode.
    int target = PageAfterIntro(choice, ReviewMode);
    if (choice == IntroRun) {
        ShowWindow(GetDlgItem(GetParent(page), IDC_CHECK_VERSION), SW_HIDE);
        // Each new run starts from empty findings; review and restore leave them as they are.
        Findings.reset();
        // If the probing is given up, the type becomes 0 and this run skips the Internet tests;
        // the stored choice is not changed.
        ConnectionType = ConfirmConnection(ConnectionType, ProbeConnection, askRetry, page);
    }
    return target;
}

} // namespace

INT_PTR CALLBACK IntroPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
    // A nonzero value from WhiteBackground is returned as the answer to this message before any
    // other handling.
    if (INT_PTR brush = WhiteBackground(message, wParam))
        return brush;
    switch (message) {
    case WM_INITDIALOG:
        initPage(page);
        return TRUE;
    case WM_NOTIFY: {
        const NMHDR *header = reinterpret_cast<const NMHDR *>(lParam);
        if (header->code == PSN_SETACTIVE) {
            pageShown(page);
            // A result of 0 lets the page become active.
            SetWindowLongPtrA(page, DWLP_MSGRESULT, 0);
            return TRUE;
        }
        if (header->code == PSN_WIZNEXT) {
            // The returned dialog id makes the sheet jump to that page rather than to the next one
            // in order.
            SetWindowLongPtrA(page, DWLP_MSGRESULT, nextPage(page));
            return TRUE;
        }
        break;
    }
    case WM_COMMAND: {
        int control = LOWORD(wParam), notification = HIWORD(wParam);
        if (control == IDC_RUN && notification == BN_CLICKED)
            SetWizardButtons(page, ConnectionType == -1 ? 0 : PSWIZB_NEXT);
        else if ((control == IDC_REVIEW || control == IDC_RESTORE) && notification == BN_CLICKED)
            SetWizardButtons(page, PSWIZB_NEXT);
        else if (control == IDC_CONNECTION_TYPE)
            comboCommand(page, connectionCombo, committedConnection, notification);
        else if (control == IDC_MAX_RATE)
            comboCommand(page, speedCombo, committedSpeed, notification);
        else if ((control == IDC_SCHEDULE && notification == BN_CLICKED) ||
                 (control == IDC_SCHEDULE_INTERVAL && notification == CBN_SELCHANGE))
            saveScheduleChoice(page);
        break;
    }
    case AskForUpdate:
        askForUpdate(page);
        return TRUE;
    }
    return FALSE;
}
