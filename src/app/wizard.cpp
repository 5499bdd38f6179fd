// The wizard frame. The property sheet supplies the pages and buttons; the
// frame replaces the sheet's header with the program's own header bitmap and
// subtitle, and a footer band behind the buttons.
#include "app/wizard.h"

#include <cstring>
#include <vector>
#include <windows.h>

#include <commctrl.h>

#include "app/globals.h"
#include "app/language_file.h"
#include "analysis/analysis_page.h"
#include "app/wizard_dialogs.h"
#include "internet/internet_page.h"
#include "junk_files/files_page.h"
#include "registry_cleaner/registry_page.h"
#include "resources/resource.h"
#include "update/update_check.h"

namespace {

// One wizard page: its dialog template resource ID and its dialog procedure; RunWizard creates one
// sheet page per entry, in table order.
struct PageEntry {
    int dialog;
    DLGPROC procedure;
};

// The pages in the order of Next.
const PageEntry Pages[] = {
    {IDD_INTRO, IntroPageProc},        {IDD_ANALYSIS, AnalysisPageProc},
    {IDD_FILES, FilesPageProc},        {IDD_INTERNET, InternetPageProc},
    {IDD_STARTUP, ReviewPageProc},     {IDD_REGISTRY, RegistryPageProc},
    {IDD_PERFORMANCE, ReviewPageProc}, {IDD_OPTIMIZE, ReviewPageProc},
    {IDD_RESULTS, ReviewPageProc},     {IDD_ROLLBACK, ReviewPageProc},
};

// Height in pixels, or 0 for a null handle or a failed GetObject, so a missing bitmap counts as
// zero height in every layout sum.
int bitmapHeight(HBITMAP bitmap) {
    BITMAP info;
    if (!bitmap || !GetObjectA(bitmap, sizeof info, &info))
        return 0;
    return info.bmHeight;
}

RECT clientRectOf(HWND child, HWND frame) {
    RECT rect;
    GetWindowRect(child, &rect);
    // Passing the RECT as two POINTs maps both corners from screen to frame client coordinates.
    MapWindowPoints(nullptr, frame, reinterpret_cast<POINT *>(&rect), 2);
    return rect;
}

// Replaces the sheet's own header by the header bitmap: the sheet's header
// texts and separator lines are hidden, and everything moves so that what
// stood below the header stands below the bitmap. The lines are hidden rather
// than destroyed, and move too, because some sheets place each new page by
// them.
void relayoutFrame(HWND frame) {
    // Both bitmaps go into globals that the paint code reads; RunWizard deletes them after the
    // sheet closes.
    HeaderBitmap = LoadBitmapA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDB_HEADER));
    FooterBitmap = LoadBitmapA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDB_FOOTER));
    if (!HeaderBitmap)
        return; // keep the sheet's own header

    // Smallest top of any Static child in frame client coordinates; -1 until one is found.
    int topmost = -1;
    std::vector<HWND> children;
    // The walk stops after 256 children, and only the children collected here are moved below.
    for (HWND child = GetWindow(frame, GW_CHILD); child && children.size() < 256;
         child = GetWindow(child, GW_HWNDNEXT)) {
        children.push_back(child);
        char className[32] = "";
        GetClassNameA(child, className, sizeof className);
        // Every Static child is taken as part of the sheet's own header: it is hidden and its top
        // counts toward topmost.
        if (lstrcmpiA(className, "Static") == 0) {
            RECT rect = clientRectOf(child, frame);
            if (topmost < 0 || rect.top < topmost)
                topmost = rect.top;
            ShowWindow(child, SW_HIDE);
        }
    }
    if (topmost < 0)
        topmost = 0;
    // Example: a 60-pixel bitmap with the highest Static at 10 gives shift 50, so every child
    // moves down 50 and the frame grows 50 taller; with no Static, topmost is 0 and shift is the
    // whole bitmap height.
    int shift = bitmapHeight(HeaderBitmap) - topmost;

    // Hidden children move by the same shift as visible ones.
    for (HWND each : children) {
        RECT rect = clientRectOf(each, frame);
        SetWindowPos(each, nullptr, rect.left, rect.top + shift, 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    RECT window;
    GetWindowRect(frame, &window);
    // Only the height changes; SWP_NOMOVE keeps the position, which centreOnScreen sets
    // afterwards.
    SetWindowPos(frame, nullptr, 0, 0, window.right - window.left,
                 window.bottom - window.top + shift,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW);
}

// Centres the frame in the work area; when SystemParametersInfoA fails, the whole screen is used
// instead.
void centreOnScreen(HWND frame) {
    RECT window, work;
    GetWindowRect(frame, &window);
    if (!SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0))
        SetRect(&work, 0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
    int width = window.right - window.left, height = window.bottom - window.top;
    // Example: a work area from 0 to 1024 wide and a 500-wide frame gives left 0 + (1024 - 500) /
    // 2 = 262.
    SetWindowPos(frame, nullptr, work.left + (work.right - work.left - width) / 2,
                 work.top + (work.bottom - work.top - height) / 2, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

int CALLBACK sheetCallback(HWND frame, UINT message, LPARAM) {
    // PSCB_INITIALIZED comes once the frame and its children exist; the relayout runs first
    // because it changes the height that the centring uses.
    if (message == PSCB_INITIALIZED) {
        relayoutFrame(frame);
        centreOnScreen(frame);
    }
    return 0;
}

void drawBitmap(HDC target, HBITMAP bitmap, int x, int y) {
    BITMAP info;
    if (!bitmap || !GetObjectA(bitmap, sizeof info, &info))
        return;
    // The bitmap is copied at full size through a memory DC; the old object is selected back
    // before DeleteDC so the bitmap is not left selected in a deleted DC.
    HDC source = CreateCompatibleDC(target);
    HGDIOBJ old = SelectObject(source, bitmap);
    BitBlt(target, x, y, info.bmWidth, info.bmHeight, source, 0, 0, SRCCOPY);
    SelectObject(source, old);
    DeleteDC(source);
}

// The band of the header in which the subtitle stands.
RECT subtitleBand(HWND frame) {
    RECT client;
    GetClientRect(frame, &client);
    int bottom = bitmapHeight(HeaderBitmap);
    // The bottom 20 pixels of the header bitmap, from the left edge to 5 pixels short of the
    // right: a 60-pixel bitmap gives the rows from 40 to 60.
    RECT band = {0, bottom - 20, client.right - 5, bottom};
    return band;
}

void paintFrame(HWND frame, HDC dc) {
    RECT client;
    GetClientRect(frame, &client);
    drawBitmap(dc, HeaderBitmap, 0, 0);
    // The footer is drawn flush with the bottom of the client area.
    drawBitmap(dc, FooterBitmap, 0, client.bottom - bitmapHeight(FooterBitmap));
    // An empty subtitle draws no text; the bitmaps are still painted.
    if (HeaderBitmap && HeaderSubtitle[0]) {
        RECT band = subtitleBand(frame);
        HGDIOBJ oldFont = SelectObject(dc, GetStockObject(ANSI_VAR_FONT));
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, RGB(0, 0, 0));
        // Single line, right-aligned and vertically centred in the band; DT_NOPREFIX keeps an "&"
        // in the text from being drawn as an underline.
        DrawTextA(dc, HeaderSubtitle, -1, &band,
                  DT_RIGHT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
        SelectObject(dc, oldFont);
    }
}

} // namespace

// Every message not handled here goes to FrameProcedure, the frame's window procedure from before
// the subclassing.
LRESULT CALLBACK FrameWindowProc(HWND frame, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_ERASEBKGND: {
        RECT client;
        GetClientRect(frame, &client);
        // The whole client area is filled white, and returning 1 tells Windows the background is
        // erased.
        FillRect(reinterpret_cast<HDC>(wParam), &client,
                 static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        return 1;
    }
    case WM_PAINT:
        // The sheet would paint its own header over the bitmap; the frame
        // paints everything that is not a child window itself.
        if (HeaderBitmap) {
            PAINTSTRUCT paint;
            HDC dc = BeginPaint(frame, &paint);
            paintFrame(frame, dc);
            EndPaint(frame, &paint);
            return 0;
        }
        // Without a header bitmap the sheet paints as usual.
        break;
    case WM_COMMAND:
        // For WM_COMMAND from a button, lParam is the button's window; the version check hands
        // that window to the update thread.
        if (LOWORD(wParam) == IDC_ABOUT && HIWORD(wParam) == BN_CLICKED) {
            ShowAboutBox(frame);
            return 0;
        }
        if (LOWORD(wParam) == IDC_CHECK_VERSION && HIWORD(wParam) == BN_CLICKED) {
            StartUpdateCheck(reinterpret_cast<HWND>(lParam));
            return 0;
        }
        break;
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORSTATIC:
        // The buttons moved onto the frame stand on its white background.
        return WhiteBackground(message, wParam);
    }
    return CallWindowProcA(FrameProcedure, frame, message, wParam, lParam);
}

void SetWizardButtons(HWND page, DWORD flags) {
    // Posted rather than sent, so the call returns at once; the frame is the page's parent.
    PostMessageA(GetParent(page), PSM_SETWIZBUTTONS, 0, flags);
}

void SetHeaderSubtitle(HWND page, const char *text) {
    // lstrcpynA cuts the text to 1023 characters and always ends it with a terminator.
    lstrcpynA(HeaderSubtitle, text, sizeof HeaderSubtitle);
    HWND frame = GetParent(page);
    RECT band = subtitleBand(frame);
    // The band is widened to the full client width (right gets back the 5 pixels), so the old text
    // is erased wherever it stood, and TRUE makes the erase white first.
    band.left = 0;
    band.right += 5;
    InvalidateRect(frame, &band, TRUE);
}

void ShowPageHeader(HWND page, const char *section, DWORD buttons) {
    SetHeaderSubtitle(page, GetText(section, "subtitle"));
    SetWizardButtons(page, buttons);
}

INT_PTR WhiteBackground(UINT message, WPARAM wParam) {
    switch (message) {
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLOREDIT:
        SetBkColor(reinterpret_cast<HDC>(wParam), RGB(255, 255, 255));
        // The stock brush is never deleted, so it can be returned for any number of messages;
        // SetBkColor puts the text's own background on white too.
        return reinterpret_cast<INT_PTR>(GetStockObject(WHITE_BRUSH));
    }
    return 0;
}

void StartUpdateCheck(HWND checkVersionButton) {
    DWORD id;
    HANDLE thread = CreateThread(nullptr, 0, UpdateCheckThread, checkVersionButton, 0, &id);
    // The handle is closed at once: the thread runs on by itself and nothing waits for it.
    if (thread)
        CloseHandle(thread);
}

void RunWizard() {
    HINSTANCE instance = GetModuleHandleA(nullptr);
    const int count = sizeof Pages / sizeof Pages[0];
    HPROPSHEETPAGE pages[count];
    int created = 0;
    for (int i = 0; i < count; ++i) {
        PROPSHEETPAGEA page = {};
        // The V2 size covers the header-title and subtitle fields used below.
        page.dwSize = PROPSHEETPAGEA_V2_SIZE;
        // A wizard shows the current page's title as its caption.
        page.dwFlags = PSP_USETITLE | PSP_USEHEADERTITLE | (i == 0 ? PSP_USEHEADERSUBTITLE : 0);
        page.pszTitle = ProductCaption;
        page.hInstance = instance;
        page.pszTemplate = MAKEINTRESOURCEA(Pages[i].dialog);
        page.pfnDlgProc = Pages[i].procedure;
        page.pszHeaderTitle = ProductCaption;
        page.pszHeaderSubTitle = "";
        // A failed page leaves created unchanged, so the next page overwrites the null slot and
        // the successful handles stay packed at the start of the array.
        pages[created] = CreatePropertySheetPageA(&page);
        if (pages[created])
            ++created;
    }
    // If any page failed, the wizard is not shown at all, and the pages that were created are
    // destroyed, because the sheet never takes them.
    if (created != count) {
        for (int i = 0; i < created; ++i)
            DestroyPropertySheetPage(pages[i]);
        return;
    }

    PROPSHEETHEADERA sheet = {};
    sheet.dwSize = sizeof sheet;
    // PSH_USECALLBACK makes the sheet call sheetCallback, which puts in the program's own header
    // layout.
    sheet.dwFlags = PSH_WIZARD97 | PSH_HEADER | PSH_USECALLBACK | PSH_USEICONID;
    sheet.hInstance = instance;
    sheet.pszIcon = MAKEINTRESOURCEA(IDI_SMALL);
    sheet.pszCaption = ProductCaption;
    sheet.nPages = count;
    sheet.nStartPage = 0;
    sheet.phpage = pages;
    sheet.pfnCallback = sheetCallback;
    // Blocks until the user closes the wizard.
    PropertySheetA(&sheet);

    if (HeaderBitmap)
        DeleteObject(HeaderBitmap);
    if (FooterBitmap)
        DeleteObject(FooterBitmap);
    // Reset to null so that painting code and a later run see no bitmap.
    HeaderBitmap = FooterBitmap = nullptr;
}
