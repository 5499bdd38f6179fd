/*
 * Runs the wizard's last page. Each time the page is shown it writes the final report into the
 * page, enables only Finish (plus Back in review mode), disables Cancel and posts focus to the Go
 * button. Go opens the web site in the browser. The favorite button writes an Internet shortcut to
 * the site into the user's Favorites folder, and does nothing visible when it fails or when one
 * already exists. Finish shows the restart dialog only outside review mode and only when
 * rebootNeeded is set.
 */
#include "report/results_page.h"

#include <commctrl.h>
#include <shlobj.h>

#include "analysis/findings.h"
#include "base/globals.h"
#include "base/handles.h"
#include "base/language.h"
#include "base/page_support.h"
#include "base/shell_folder.h"
#include "base/vendor_server.h"
#include "changes/reboot.h"
#include "report/final_report.h"
#include "resources/resource.h"
#include "wizard/wizard_hooks.h"

namespace {

const char Section[] = "wizResults";

void pageShown(HWND page) {
    HWND frame = GetParent(page);
    SetHeaderSubtitle(page, GetText(Section, "subtitle"));
    SetWizardButtons(page, ReviewMode ? PSWIZB_BACK | PSWIZB_FINISH : PSWIZB_FINISH);
    // Cancel belongs to the sheet frame, not the page, so it is looked up under the parent.
    EnableWindow(GetDlgItem(frame, IDCANCEL), FALSE);
    LabelFinishButton(page);
    writeFinalReport(Findings, page);
    // After the sheet has set its own focus.
    PostMessageA(page, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(GetDlgItem(page, IDC_GO)), TRUE);
}

} // namespace

std::string vendorWebSite() {
    return VendorUrl("/");
}

bool createWebShortcut(const std::string &folder) {
    std::string path = folder;
    // The separator is added only when it is missing. An empty folder stays empty, so the file
    // name would then be relative to the current directory.
    if (!path.empty() && path.back() != '\\')
        path += '\\';
    path += "Kestrova.url";
    FileHandle file;
    // CREATE_NEW fails when the file exists, which is what leaves an earlier shortcut untouched.
    if (!file.open(path.c_str(), GENERIC_WRITE, 0, CREATE_NEW))
        return false;
    std::string content = "[InternetShortcut]\nURL=" + vendorWebSite();
    DWORD written = 0;
    // With the text's terminating NUL, as the shell's own shortcuts end.
    return WriteFile(file.get(), content.c_str(), static_cast<DWORD>(content.size() + 1),
                     &written, nullptr) &&
           written == content.size() + 1;
}

bool addFavoritesShortcut() {
    std::string folder = ShellFolderPath(CSIDL_FAVORITES, true);
    return !folder.empty() && createWebShortcut(folder);
}

INT_PTR CALLBACK ResultsPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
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
            // Zero lets the page become active.
            SetWindowLongPtrA(page, DWLP_MSGRESULT, 0);
            return TRUE;
        // The sheet reads DWLP_MSGRESULT: -1 keeps it on this page, and a dialog resource number
        // moves it to that page.
        case PSN_WIZBACK:
            // Only a review comes back here from the list of sessions.
            SetWindowLongPtrA(page, DWLP_MSGRESULT, ReviewMode ? IDD_ROLLBACK : -1);
            return TRUE;
        case PSN_WIZFINISH:
            // In review mode no restart is offered, whatever rebootNeeded holds.
            if (!ReviewMode && rebootNeeded)
                showRebootDialog(GetParent(page));
            SetWindowLongPtrA(page, DWLP_MSGRESULT, 0);
            return TRUE;
        }
        break;
    case WM_COMMAND:
        if (HIWORD(wParam) != BN_CLICKED)
            break;
        if (LOWORD(wParam) == IDC_GO) {
            OpenInBrowser(vendorWebSite().c_str());
            return TRUE;
        }
        if (LOWORD(wParam) == IDC_ADD_FAVORITE) {
            addFavoritesShortcut(); // failures are silent
            return TRUE;
        }
        break;
    }
    return FALSE;
}
