// The wizard frame. The property sheet supplies the pages and buttons; the
// frame replaces the sheet's header with the program's own header bitmap and
// subtitle, and a footer band behind the buttons.
#include "wizard/wizard.h"

#include <cstring>
#include <vector>
#include <windows.h>

#include <commctrl.h>

#include "analysis/analysis_page.h"
#include "base/globals.h"
#include "base/language_file.h"
#include "base/page_support.h"
#include "changes/optimize_page.h"
#include "changes/rollback_page.h"
#include "internet/internet_page.h"
#include "junk_files/files_page.h"
#include "performance/performance_page.h"
#include "registry_cleaner/registry_page.h"
#include "report/results_page.h"
#include "resources/resource.h"
#include "startup/startup_page.h"
#include "update/update_check.h"
#include "wizard/frame_layout.h"
#include "wizard/wizard_dialogs.h"

namespace {

struct PageEntry {
    int dialog;
    DLGPROC procedure;
};

// The pages in the order of Next.
const PageEntry Pages[] = {
    {IDD_INTRO, IntroPageProc},
    {IDD_ANALYSIS, AnalysisPageProc},
    {IDD_FILES, FilesPageProc},
    {IDD_INTERNET, InternetPageProc},
    {IDD_STARTUP, StartupPageProc},
    {IDD_REGISTRY, RegistryPageProc},
    {IDD_PERFORMANCE, PerformancePageProc},
    {IDD_OPTIMIZE, OptimizePageProc},
    {IDD_RESULTS, ResultsPageProc},
    {IDD_ROLLBACK, RollbackPageProc},
};

// Called by the property sheet; on PSCB_INITIALIZED, when the frame window exists, the frame is
// laid out again and centred. Every other notification is ignored, and the return value is always
// 0.
int CALLBACK sheetCallback(HWND frame, UINT message, LPARAM) {
    if (message == PSCB_INITIALIZED) {
        RelayoutFrame(frame);
        CentreOnScreen(frame);
    }
    return 0;
}

// Copies the whole bitmap at its own size so its top-left corner lands on (x, y). Nothing is drawn
// when the handle is null or GetObjectA cannot read its size. The memory DC's previous object is
// selected back before the DC is deleted.
void drawBitmap(HDC target, HBITMAP bitmap, int x, int y) {
    BITMAP info;
    if (!bitmap || !GetObjectA(bitmap, sizeof info, &info))
        return;
    HDC source = CreateCompatibleDC(target);
    HGDIOBJ old = SelectObject(source, bitmap);
    BitBlt(target, x, y, info.bmWidth, info.bmHeight, source, 0, 0, SRCCOPY);
    SelectObject(source, old);
    DeleteDC(source);
}

// The header goes at the top-left. The footer's y is the client bottom minus its height, so it
// ends at the bottom edge: a client 400 high with a footer 60 high puts it at y = 340. The
// subtitle is drawn only over a header bitmap and only when it is not empty.
void paintFrame(HWND frame, HDC dc) {
    RECT client;
    GetClientRect(frame, &client);
    drawBitmap(dc, HeaderBitmap, 0, 0);
    drawBitmap(dc, FooterBitmap, 0, client.bottom - BitmapHeight(FooterBitmap));
    if (HeaderBitmap && HeaderSubtitle[0]) {
        RECT band = SubtitleBand(frame);
        HGDIOBJ oldFont = SelectObject(dc, GetStockObject(ANSI_VAR_FONT));
        // Transparent mode lets the header bitmap show behind the subtitle's letters; DT_RIGHT |
        // DT_VCENTER | DT_SINGLELINE keeps it on one line against the right edge of the band.
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, RGB(0, 0, 0));
        DrawTextA(dc, HeaderSubtitle, -1, &band,
                  DT_RIGHT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
        SelectObject(dc, oldFont);
    }
}

} // namespace

LRESULT CALLBACK FrameWindowProc(HWND frame, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    // The whole client area is filled white; returning 1 tells Windows the background is erased,
    // so the sheet's own erase does not run.
    case WM_ERASEBKGND: {
        RECT client;
        GetClientRect(frame, &client);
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
        // Without a header bitmap the sheet paints as usual through the procedure below.
        break;
    case WM_COMMAND:
        if (LOWORD(wParam) == IDC_ABOUT && HIWORD(wParam) == BN_CLICKED) {
            ShowAboutBox(frame);
            return 0;
        }
        if (LOWORD(wParam) == IDC_CHECK_VERSION && HIWORD(wParam) == BN_CLICKED) {
            // For BN_CLICKED, lParam is the clicked button's own window handle, which is handed to
            // the update check thread.
            StartUpdateCheck(reinterpret_cast<HWND>(lParam));
            return 0;
        }
        break;
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORSTATIC:
        // The buttons moved onto the frame stand on its white background.
        return WhiteBackground(message, wParam);
    }
    // Everything not answered above goes to the procedure kept in FrameProcedure, so the sheet's
    // pages and buttons keep working.
    return CallWindowProcA(FrameProcedure, frame, message, wParam, lParam);
}

// The thread handle is closed at once, so the thread runs on without being waited for. When
// CreateThread fails, nothing happens and no error is shown.
void StartUpdateCheck(HWND checkVersionButton) {
    DWORD id;
    HANDLE thread = CreateThread(nullptr, 0, UpdateCheckThread, checkVersionButton, 0, &id);
    if (thread)
        CloseHandle(thread);
}

// Builds one sheet page per Pages entry, in the order of Next. It shows the wizard only when all
// of them were created, and deletes the header and footer bitmaps once it has closed.
void RunWizard() {
    HINSTANCE instance = GetModuleHandleA(nullptr);
    const int count = sizeof Pages / sizeof Pages[0];
    HPROPSHEETPAGE pages[count];
    int created = 0;
    for (int i = 0; i < count; ++i) {
        PROPSHEETPAGEA page = {};
        // The V2 size covers the header title and subtitle fields set below.
        page.dwSize = PROPSHEETPAGEA_V2_SIZE;
        // A wizard shows the current page's title as its caption.
        page.dwFlags = PSP_USETITLE | PSP_USEHEADERTITLE | (i == 0 ? PSP_USEHEADERSUBTITLE : 0);
        page.pszTitle = ProductCaption;
        page.hInstance = instance;
        page.pszTemplate = MAKEINTRESOURCEA(Pages[i].dialog);
        page.pfnDlgProc = Pages[i].procedure;
        page.pszHeaderTitle = ProductCaption;
        page.pszHeaderSubTitle = "";
        // A failed creation is not counted, so the next page overwrites its slot and
        // pages[0..created) holds only valid handles.
        pages[created] = CreatePropertySheetPageA(&page);
        if (pages[created])
            ++created;
    }
    // If any page failed, the ones already made are destroyed and the wizard is not shown at all,
    // rather than being shown with pages missing.
    if (created != count) {
        for (int i = 0; i < created; ++i)
            DestroyPropertySheetPage(pages[i]);
        return;
    }

    PROPSHEETHEADERA sheet = {};
    sheet.dwSize = sizeof sheet;
    sheet.dwFlags = PSH_WIZARD97 | PSH_HEADER | PSH_USECALLBACK | PSH_USEICONID;
    sheet.hInstance = instance;
    sheet.pszIcon = MAKEINTRESOURCEA(IDI_SMALL);
    sheet.pszCaption = ProductCaption;
    sheet.nPages = count;
    sheet.nStartPage = 0;
    sheet.phpage = pages;
    sheet.pfnCallback = sheetCallback;
    // Modal: returns only when the wizard has closed.
    PropertySheetA(&sheet);

    if (HeaderBitmap)
        DeleteObject(HeaderBitmap);
    if (FooterBitmap)
        DeleteObject(FooterBitmap);
    // Nulling both handles keeps a later paint or run from drawing with deleted bitmaps.
    HeaderBitmap = FooterBitmap = nullptr;
}
