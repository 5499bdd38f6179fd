/*
 * Shows the modal restart dialog and carries out the restart. Pressing OK calls restartWindows,
 * which on the NT family first enables the shutdown privilege in this process's token and then
 * asks RestartSystem for a reboot. When that fails the user gets an error box, and the dialog
 * closes with IDOK either way. Cancel closes the dialog with no restart.
 */
#include "changes/reboot.h"

#include "base/globals.h"
#include "base/language.h"
#include "base/page_support.h"
#include "resources/resource.h"
#include "wizard/wizard_hooks.h"

namespace {

// Planned, application, maintenance.
const DWORD RestartReason = 0x80040001;

INT_PTR CALLBACK rebootDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
    case WM_INITDIALOG:
        // With no module handle, LoadIcon gives the system's standard warning icon.
        SendDlgItemMessageA(dialog, IDC_REBOOT_ICON, STM_SETICON,
                            reinterpret_cast<WPARAM>(LoadIconA(nullptr, IDI_WARNING)), 0);
        SetWindowTextA(dialog, ProductCaption);
        LocalizeWindow(dialog, "dlgReboot");
        return TRUE;
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK) {
            if (!restartWindows())
                MessageBoxA(dialog,
                            "Vantrel was unable to reboot Windows. Please shutdown Vantrel, and "
                            "manually reboot. Thank you.",
                            ProductCaption, MB_OK | MB_ICONERROR);
            // The dialog closes with IDOK whether or not the restart request was accepted.
            EndDialog(dialog, IDOK);
            return TRUE;
        }
        if (LOWORD(wParam) == IDCANCEL) {
            EndDialog(dialog, IDCANCEL);
            return TRUE;
        }
        break;
    }
    return FALSE;
}

} // namespace

void showRebootDialog(HWND parent) {
    DialogBoxParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDD_REBOOT), parent,
                    rebootDialogProc, 0);
}

bool restartWindows() {
    // Windows 95, 98 and Me have no privileges to enable: there the token
    // calls fail, and the restart needs none.
    if (!IsNT)
        return RestartSystem(EWX_REBOOT, RestartReason) != FALSE;
    HANDLE token;
    // The handle comes only from a successful open, and every later path closes it.
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token))
        return false;
    TOKEN_PRIVILEGES privileges = {};
    privileges.PrivilegeCount = 1;
    privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
    if (!LookupPrivilegeValueA(nullptr, "SeShutdownPrivilege", &privileges.Privileges[0].Luid)) {
        CloseHandle(token);
        return false;
    }
    // AdjustTokenPrivileges reports success even when the privilege was not granted, so the
    // outcome is read from the last error, cleared first so that no earlier error is read.
    SetLastError(ERROR_SUCCESS);
    AdjustTokenPrivileges(token, FALSE, &privileges, 0, nullptr, nullptr);
    DWORD error = GetLastError();
    // The token is closed before the check so that both outcomes release it.
    CloseHandle(token);
    // ERROR_NOT_ALL_ASSIGNED: the user does not hold the privilege.
    if (error != ERROR_SUCCESS)
        return false;
    return RestartSystem(EWX_REBOOT, RestartReason) != FALSE;
}
