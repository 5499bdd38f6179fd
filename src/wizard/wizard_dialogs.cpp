/*
 * Runs the three small modal dialogs: the About box, the point-to-point warning and the
 * connection-failed notice. Each public function loads its template from the program's own module
 * and blocks until the dialog ends. Each dialog procedure localizes its window on WM_INITDIALOG
 * and ends the dialog on OK or Cancel.
 */
#include "wizard/wizard_dialogs.h"

#include <cstdio>
#include <string>

#include "base/globals.h"
#include "base/language.h"
#include "base/page_support.h"
#include "base/registry_value.h"
#include "base/vendor_server.h"
#include "resources/resource.h"
#include "wizard/intro_choices.h"
#include "wizard/wizard_hooks.h"

namespace {

INT_PTR CALLBACK aboutProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
    case WM_INITDIALOG: {
        char text[256];
        // Caption and version as "caption version"; snprintf cuts anything past 255 characters.
        snprintf(text, sizeof text, "%s %s", ProductCaption, ProductVersion);
        SetDlgItemTextA(dialog, IDC_ABOUT_TEXT, text);
        LocalizeWindow(dialog, "idAbout");
        return TRUE;
    }
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDC_SUPPORT: {
            // The "Affiliate" setting is read from HKEY_LOCAL_MACHINE with "" as the default, and
            // noWriteBack is set. The support address is built from the vendor server and that
            // value and goes through the OpenInBrowser seam, while the About box stays open.
            RegStringValue affiliate(HKEY_LOCAL_MACHINE, SettingsKeyPath, "Affiliate", "");
            affiliate.noWriteBack = true;
            OpenInBrowser(SupportPageAddress(VendorServerAddress(), affiliate.value).c_str());
            return TRUE;
        }
        case IDOK:
        case IDCANCEL:
            // The button's id becomes the DialogBoxParamA result.
            EndDialog(dialog, LOWORD(wParam));
            return TRUE;
        }
        break;
    }
    return FALSE;
}

INT_PTR CALLBACK pointToPointProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
    case WM_INITDIALOG:
        // Uses the system's exclamation icon, so no resource icon is needed.
        SendDlgItemMessageA(dialog, IDC_WARNING_ICON, STM_SETICON,
                            (WPARAM)LoadIconA(nullptr, IDI_EXCLAMATION), 0);
        LocalizeWindow(dialog, "idPointToPoint");
        return TRUE;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDC_MORE_INFO:
            // More Info only shows the localized description and leaves the warning open.
            MessageBoxA(dialog, GetText("wizIntro", "description"),
                        GetText("Global", "Information"), MB_OK | MB_ICONINFORMATION);
            return TRUE;
        case IDOK:
        case IDCANCEL:
            // OK and Cancel both end with IDCANCEL, so the warning always gives the same result.
            EndDialog(dialog, IDCANCEL);
            return TRUE;
        }
        break;
    }
    return FALSE;
}

INT_PTR CALLBACK connectionFailedProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
    case WM_INITDIALOG:
        // The caption is set before LocalizeWindow runs, so the product name stands even where the
        // language section gives no caption.
        SetWindowTextA(dialog, ProductCaption);
        LocalizeWindow(dialog, "dlgInternetConnectionFailed");
        return TRUE;
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
            EndDialog(dialog, LOWORD(wParam));
            return TRUE;
        }
        break;
    }
    return FALSE;
}

} // namespace

void ShowAboutBox(HWND owner) {
    DialogBoxParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDD_ABOUT), owner, aboutProc, 0);
}

void ShowPointToPointWarning(HWND owner) {
    DialogBoxParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDD_POINT_TO_POINT), owner,
                    pointToPointProc, 0);
}

int showConnectionFailed(HWND owner) {
    INT_PTR result =
        DialogBoxParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDD_CONNECTION_FAILED), owner,
                        connectionFailedProc, 0);
    // A dialog that cannot be shown must not trap the user in the retry loop.
    return result == IDOK ? IDOK : IDCANCEL;
}
