/*
 * Creates a wizard page from its dialog template under a plain popup owner and drives it as the
 * property sheet would. open() destroys any earlier page, creates the modeless dialog and sends
 * PSN_SETACTIVE, and notify() reads the page's reply from DWLP_MSGRESULT. The control helpers all
 * look items up on the page currently open. ListCell and ListHeadings read list view text through
 * the ANSI messages.
 */
#include "support/page_host.h"

#include <commctrl.h>

#include "base/language_file.h"
#include "support/test_paths.h"

PageHost::PageHost(int dialog, DLGPROC procedure, bool visible)
    : dialog_(dialog), procedure_(procedure), visible_(visible) {
    // Registers the common control classes, list views and headers among them, before a template
    // that uses them is created.
    INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_WIN95_CLASSES};
    InitCommonControlsEx(&controls);
    // The owner is 700 by 450 pixels at the origin and is shown only for a visible host.
    owner_ = CreateWindowExA(0, "STATIC", "owner", WS_POPUP | (visible ? WS_VISIBLE : 0), 0, 0, 700,
                             450, nullptr, nullptr, nullptr, nullptr);
}

PageHost::~PageHost() {
    close();
    DestroyWindow(owner_);
}

HWND PageHost::open() {
    // Opening twice gives a fresh page, so its procedure sees WM_INITDIALOG again.
    close();
    page_ = CreateDialogParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(dialog_), owner_,
                               procedure_, 0);
    if (page_) {
        if (visible_)
            ShowWindow(page_, SW_SHOW);
        // This runs only when creation succeeded; a failed one returns null and sends nothing.
        notify(PSN_SETACTIVE);
    }
    return page_;
}

void PageHost::close() {
    if (page_)
        DestroyWindow(page_);
    page_ = nullptr;
}

LONG_PTR PageHost::notify(UINT code) {
    // A procedure that leaves DWLP_MSGRESULT untouched makes notify return -7, which tells that
    // apart from an answer of 0.
    SetWindowLongPtrA(page_, DWLP_MSGRESULT, -7);
    NMHDR header = {page_, 0, code};
    SendMessageA(page_, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&header));
    return GetWindowLongPtrA(page_, DWLP_MSGRESULT);
}

void PageHost::click(int control) {
    SendMessageA(item(control), BM_CLICK, 0, 0);
}

std::string PageHost::text(int control) const {
    char buffer[1024] = "";
    GetDlgItemTextA(page_, control, buffer, sizeof buffer);
    return buffer;
}

bool PageHost::enabled(int control) const {
    return IsWindowEnabled(item(control)) != FALSE;
}

bool PageHost::visible(int control) const {
    // This reads the style bit rather than calling IsWindowVisible, so a control counts as shown
    // while a hidden host keeps the page hidden.
    return (GetWindowLongA(item(control), GWL_STYLE) & WS_VISIBLE) != 0;
}

std::string ListCell(HWND list, int row, int column) {
    char text[1024] = "";
    LVITEMA item = {};
    item.iSubItem = column;
    item.pszText = text;
    item.cchTextMax = sizeof text;
    // Text longer than the 1024-character buffer comes back cut short.
    SendMessageA(list, LVM_GETITEMTEXTA, row, reinterpret_cast<LPARAM>(&item));
    return text;
}

std::vector<std::string> ListHeadings(HWND list) {
    std::vector<std::string> titles;
    HWND header = ListView_GetHeader(list);
    // The count is read from the header control itself, so a column added by the page is included.
    for (int column = 0; column < Header_GetItemCount(header); ++column) {
        char title[256] = "";
        HDITEMA item = {};
        item.mask = HDI_TEXT;
        item.pszText = title;
        item.cchTextMax = sizeof title;
        SendMessageA(header, HDM_GETITEMA, column, reinterpret_cast<LPARAM>(&item));
        titles.push_back(title);
    }
    return titles;
}
