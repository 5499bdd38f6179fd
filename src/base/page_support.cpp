/*
 * Helpers that wizard pages use to drive their parent property-sheet frame. Button states and the
 * Finish label go to the page's parent. The subtitle is copied into the shared HeaderSubtitle
 * buffer, and the frame's header band is repainted. List columns and colour messages are handled
 * on the page itself.
 */
#include "base/page_support.h"

#include <commctrl.h>

#include "base/globals.h"
#include "base/language.h"

void SizeListColumn(HWND list, int column, int rule) {
    ListView_SetColumnWidth(list, column, rule);
    char heading[256] = "";
    LVCOLUMNA item = {};
    item.mask = LVCF_TEXT;
    item.pszText = heading;
    item.cchTextMax = sizeof heading;
    // If the heading cannot be read, the width chosen by `rule` stays.
    if (!ListView_GetColumn(list, column, &item))
        return;
    const int margins = 16; // the header's text margins on both sides
    // For a heading 60 pixels wide, needed is 76: a column the rule left at 50 is widened to 76,
    // and one at 90 is kept.
    int needed = ListView_GetStringWidth(list, heading) + margins;
    if (ListView_GetColumnWidth(list, column) < needed)
        ListView_SetColumnWidth(list, column, needed);
}

int BitmapHeight(HBITMAP bitmap) {
    BITMAP info;
    if (!bitmap || !GetObjectA(bitmap, sizeof info, &info))
        return 0;
    return info.bmHeight;
}

RECT SubtitleBand(HWND frame) {
    RECT client;
    GetClientRect(frame, &client);
    int bottom = BitmapHeight(HeaderBitmap);
    RECT band = {0, bottom - 20, client.right - 5, bottom};
    return band;
}

void SetWizardButtons(HWND page, DWORD flags) {
    PostMessageA(GetParent(page), PSM_SETWIZBUTTONS, 0, flags);
}

void LabelFinishButton(HWND page) {
    const int finishButton = 0x3025; // the property sheet's Finish button
    SetDlgItemTextA(GetParent(page), finishButton, GetText("wizTemplate", "Fin"));
}

void SetHeaderSubtitle(HWND page, const char *text) {
    lstrcpynA(HeaderSubtitle, text, sizeof HeaderSubtitle);
    HWND frame = GetParent(page);
    RECT band = SubtitleBand(frame);
    // The repaint spans the frame's full width, wider than the band the subtitle is drawn in, so
    // the old text is erased wherever it reached.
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
        return reinterpret_cast<INT_PTR>(GetStockObject(WHITE_BRUSH));
    }
    return 0;
}
