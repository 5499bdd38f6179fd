// Where the frame's parts stand: the header bitmap in place of the sheet's
// own header, the frame in the middle of the screen, and the introduction
// page's two buttons moved onto the frame beside its own.
#include "wizard/frame_layout.h"

#include <vector>

#include "base/globals.h"
#include "base/page_support.h"
#include "resources/resource.h"

namespace {

RECT clientRectOf(HWND child, HWND frame) {
    RECT rect;
    GetWindowRect(child, &rect);
    MapWindowPoints(nullptr, frame, reinterpret_cast<POINT *>(&rect), 2);
    return rect;
}

} // namespace

// Replaces the sheet's own header by the header bitmap: the sheet's header
// texts and separator lines are hidden, and everything moves so that what
// stood below the header stands below the bitmap. The lines are hidden rather
// than destroyed, and move too, because some sheets place each new page by
// them.
void RelayoutFrame(HWND frame) {
    HeaderBitmap = LoadBitmapA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDB_HEADER));
    FooterBitmap = LoadBitmapA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDB_FOOTER));
    if (!HeaderBitmap)
        return; // keep the sheet's own header

    int topmost = -1;
    std::vector<HWND> children;
    for (HWND child = GetWindow(frame, GW_CHILD); child && children.size() < 256;
         child = GetWindow(child, GW_HWNDNEXT)) {
        children.push_back(child);
        char className[32] = "";
        GetClassNameA(child, className, sizeof className);
        if (lstrcmpiA(className, "Static") == 0) {
            RECT rect = clientRectOf(child, frame);
            if (topmost < 0 || rect.top < topmost)
                topmost = rect.top;
            ShowWindow(child, SW_HIDE);
        }
    }
    if (topmost < 0)
        topmost = 0;
    int shift = BitmapHeight(HeaderBitmap) - topmost;

    for (HWND each : children) {
        RECT rect = clientRectOf(each, frame);
        SetWindowPos(each, nullptr, rect.left, rect.top + shift, 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    RECT window;
    GetWindowRect(frame, &window);
    SetWindowPos(frame, nullptr, 0, 0, window.right - window.left,
                 window.bottom - window.top + shift,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW);
}

void CentreOnScreen(HWND frame) {
    RECT window, work;
    GetWindowRect(frame, &window);
    if (!SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0))
        SetRect(&work, 0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
    int width = window.right - window.left, height = window.bottom - window.top;
    SetWindowPos(frame, nullptr, work.left + (work.right - work.left - width) / 2,
                 work.top + (work.bottom - work.top - height) / 2, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Puts the page's "About" and "CheckVersion" buttons on the frame, level
// with the frame's own buttons.
void MoveButtonsToFrame(HWND page, HWND frame) {
    int buttonTop = -1;
    for (HWND child = GetWindow(frame, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        char className[32] = "";
        GetClassNameA(child, className, sizeof className);
        if (lstrcmpiA(className, "Button") == 0) {
            RECT rect;
            GetWindowRect(child, &rect);
            MapWindowPoints(nullptr, frame, reinterpret_cast<POINT *>(&rect), 2);
            buttonTop = rect.top;
            break;
        }
    }
    HWND about = GetDlgItem(page, IDC_ABOUT);
    HWND check = GetDlgItem(page, IDC_CHECK_VERSION);
    RECT aboutRect, checkRect;
    GetWindowRect(about, &aboutRect);
    GetWindowRect(check, &checkRect);
    int distance = checkRect.left - aboutRect.left;
    SetParent(about, frame);
    SetParent(check, frame);
    if (buttonTop >= 0) {
        SetWindowPos(about, HWND_TOP, 20, buttonTop, 0, 0, SWP_NOSIZE);
        SetWindowPos(check, HWND_TOP, 20 + distance, buttonTop, 0, 0, SWP_NOSIZE);
    }
}
