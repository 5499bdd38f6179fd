// The baseline of the start-up benchmark: a Wizard 97 property sheet with one
// page and nothing else, built like the program (same compiler, runtime and
// common controls).
#include <windows.h>

#include <commctrl.h>

namespace {

INT_PTR CALLBACK pageProc(HWND page, UINT message, WPARAM, LPARAM lParam) {
    if (message == WM_NOTIFY && reinterpret_cast<NMHDR *>(lParam)->code == PSN_SETACTIVE) {
        PropSheet_SetWizButtons(GetParent(page), PSWIZB_NEXT);
        return TRUE;
    }
    return FALSE;
}

} // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    InitCommonControls();
    PROPSHEETPAGEA page = {};
    page.dwSize = sizeof page;
    page.dwFlags = PSP_USEHEADERTITLE | PSP_USEHEADERSUBTITLE;
    page.hInstance = instance;
    page.pszTemplate = MAKEINTRESOURCEA(101);
    page.pfnDlgProc = pageProc;
    page.pszHeaderTitle = "Minimal wizard";
    page.pszHeaderSubTitle = "One page";
    HPROPSHEETPAGE pages[1] = {CreatePropertySheetPageA(&page)};

    PROPSHEETHEADERA sheet = {};
    sheet.dwSize = sizeof sheet;
    sheet.dwFlags = PSH_WIZARD97;
    sheet.hInstance = instance;
    sheet.pszCaption = "Minimal wizard";
    sheet.nPages = 1;
    sheet.phpage = pages;
    PropertySheetA(&sheet);
    return 0;
}
