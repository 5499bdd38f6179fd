/*
 * Builds the startup wizard page's list view from the collected startup findings and carries its
 * check boxes back into them. startupRows flattens the seven registry lists, the two win.ini lists
 * and the two Startup folder lists into rows in that order. fillStartupList inserts those rows and
 * stores each row's list number and entry index in its lParam; saveStartupChecks decodes that
 * value and passes it to setRowSelected. The page procedure refills the list each time the page
 * becomes active and saves the ticks only on Next or Back. A click on a row's text, not on its
 * check box, opens the vendor's details page for that row's command.
 */
#include "startup/startup_page.h"

#include <cstdio>

#include <commctrl.h>

#include "base/language.h"
#include "base/page_support.h"
#include "base/vendor_server.h"
#include "resources/resource.h"
#include "startup/startup_entries.h"
#include "wizard/wizard_hooks.h"

namespace {

// These numbers follow the registry lists 0 to 6 of StartupRegistryLists. They travel in the top
// byte of a row reference, so every list number must stay below 256.
const int WinIniRunList = 7, WinIniLoadList = 8, LocalFolderList = 9, CommonFolderList = 10;

// A click nearer than this to the list's left edge is on the check box.
const int CheckBoxWidth = 21;

HWND listView(HWND page) {
    return GetDlgItem(page, IDC_STARTUP_LIST);
}

// Packs the list number above bit 24 and the index into the low 24 bits. For example, list 8 with
// index 3 gives 0x08000003. saveStartupChecks undoes this with >> 24 and & 0xFFFFFF, so an index
// returns unchanged only when it is below 16777216.
LPARAM rowReference(int list, size_t index) {
    return static_cast<LPARAM>((static_cast<unsigned>(list) << 24) | (index & 0xFFFFFF));
}

void addColumn(HWND list, int column, const char *key, int width) {
    LVCOLUMNA info = {};
    info.mask = LVCF_TEXT | LVCF_WIDTH;
    info.cx = width;
    info.pszText = const_cast<char *>(GetText("wizStartup", key));
    SendMessageA(list, LVM_INSERTCOLUMNA, column, reinterpret_cast<LPARAM>(&info));
}

void setCell(HWND list, int row, int column, const std::string &text) {
    LVITEMA item = {};
    item.iSubItem = column;
    item.pszText = const_cast<char *>(text.c_str());
    SendMessageA(list, LVM_SETITEMTEXTA, row, reinterpret_cast<LPARAM>(&item));
}

void initPage(HWND page) {
    HWND list = listView(page);
    addColumn(list, 0, "Name", 125);
    addColumn(list, 1, "FullPath", 250);
    addColumn(list, 2, "Where", 150);
    DWORD styles =
        LVS_EX_CHECKBOXES | LVS_EX_FULLROWSELECT | LVS_EX_ONECLICKACTIVATE | LVS_EX_UNDERLINEHOT;
    // The styles serve as both the mask and the value, so these four are turned on and any other
    // extended style stays as it was.
    SendMessageA(list, LVM_SETEXTENDEDLISTVIEWSTYLE, styles, styles);
    LocalizeWindow(page, "wizStartup");
}

void listClicked(HWND page, const NMITEMACTIVATE &click) {
    LVHITTESTINFO hit = {};
    hit.pt = click.ptAction;
    int row = static_cast<int>(
        SendMessageA(listView(page), LVM_SUBITEMHITTEST, 0, reinterpret_cast<LPARAM>(&hit)));
    // The click is ignored when it is on no row, on no sub-item, or within the check box strip.
    // Without that last test, ticking a box would also open the browser.
    if (row < 0 || hit.iSubItem < 0 || click.ptAction.x < CheckBoxWidth)
        return;
    showProgramDetails(page, row);
}

// Each list kind passes its own text functions for the name and full path columns. The place text
// is looked up once per list, and the position i is kept so that a row can find its entry again.
template <class Entry>
void forEntries(const std::vector<Entry> &entries, int list, std::vector<StartupRow> &rows,
                std::string (*name)(const Entry &), std::string (*fullPath)(const Entry &),
                const char *key) {
    std::string where = GetText("wizStartup", key);
    for (size_t i = 0; i < entries.size(); ++i)
        rows.push_back(
            {list, i, name(entries[i]), fullPath(entries[i]), where, entries[i].selected});
}

// A registry value with an empty name is the key's default value, so it is shown under the
// language's "default" text.
std::string valueName(const StartupEntry &entry) {
    return entry.name.empty() ? GetText("Global", "default") : entry.name;
}
std::string entryCommand(const StartupEntry &entry) {
    return entry.command;
}
std::string itemFileName(const WinIniEntry &entry) {
    return pathFileName(entry.name, true);
}
std::string itemText(const WinIniEntry &entry) {
    return entry.name;
}
// Shortcuts are shown by file name alone, so a path ending in "\Startup\Foo.lnk" shows as "Foo".
std::string shortcutTitle(const StartupEntry &entry) {
    return pathFileName(entry.name, false);
}

} // namespace

std::vector<StartupRow> startupRows(const StartupLists &startup) {
    std::vector<StartupRow> rows;
    for (int list = 0; list < 7; ++list) {
        const StartupRegistryList &place = StartupRegistryLists[list];
        forEntries(startup.*place.list, list, rows, valueName, entryCommand, place.locationKey);
    }
    forEntries(startup.WinIniRunEntries, WinIniRunList, rows, itemFileName, itemText,
               "WinIniRunEntries");
    forEntries(startup.WinIniLoadEntries, WinIniLoadList, rows, itemFileName, itemText,
               "WinIniLoadEntries");
    forEntries(startup.LocalSMEntries, LocalFolderList, rows, shortcutTitle, entryCommand,
               "LocalSMEntries");
    forEntries(startup.CommonSMEntries, CommonFolderList, rows, shortcutTitle, entryCommand,
               "CommonSMEntries");
    return rows;
}

// An unknown list number or an index beyond its list changes nothing. The generic lambda serves
// both the StartupEntry and WinIniEntry vectors.
void setRowSelected(StartupLists &startup, int list, size_t index, bool selected) {
    auto set = [&](auto &entries) {
        if (index < entries.size())
            entries[index].selected = selected;
    };
    if (list >= 0 && list < 7)
        set(startup.*StartupRegistryLists[list].list);
    else if (list == WinIniRunList)
        set(startup.WinIniRunEntries);
    else if (list == WinIniLoadList)
        set(startup.WinIniLoadEntries);
    else if (list == LocalFolderList)
        set(startup.LocalSMEntries);
    else if (list == CommonFolderList)
        set(startup.CommonSMEntries);
}

void fillStartupList(HWND page) {
    HWND list = listView(page);
    // The list is emptied first because this runs on every activation of the page; without it, the
    // rows would be added again each time.
    SendMessageA(list, LVM_DELETEALLITEMS, 0, 0);
    std::vector<StartupRow> rows = startupRows(Findings.StartupFindings);
    for (size_t i = 0; i < rows.size(); ++i) {
        LVITEMA item = {};
        item.mask = LVIF_TEXT | LVIF_PARAM;
        item.iItem = static_cast<int>(i);
        item.pszText = const_cast<char *>(rows[i].name.c_str());
        item.lParam = rowReference(rows[i].list, rows[i].index);
        int row = static_cast<int>(
            SendMessageA(list, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item)));
        setCell(list, row, 1, rows[i].fullPath);
        setCell(list, row, 2, rows[i].where);
        ListView_SetCheckState(list, row, rows[i].selected ? TRUE : FALSE);
    }
    // With no rows, the "no problems" text is shown and the empty list is disabled.
    bool found = !rows.empty();
    ShowWindow(GetDlgItem(page, IDC_NO_PROBLEMS), found ? SW_HIDE : SW_SHOW);
    EnableWindow(list, found);
}

void saveStartupChecks(HWND page) {
    HWND list = listView(page);
    int rows = static_cast<int>(SendMessageA(list, LVM_GETITEMCOUNT, 0, 0));
    for (int row = 0; row < rows; ++row) {
        LVITEMA item = {};
        item.mask = LVIF_PARAM;
        item.iItem = row;
        // A row whose data cannot be read keeps its entry's flag unchanged.
        if (!SendMessageA(list, LVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item)))
            continue;
        unsigned reference = static_cast<unsigned>(item.lParam);
        setRowSelected(Findings.StartupFindings, static_cast<int>(reference >> 24),
                       reference & 0xFFFFFF, ListView_GetCheckState(list, row) != 0);
    }
}

std::string detailsProgramName(const std::string &fullPath) {
    std::string name = fullPath;
    if (!name.empty())
        CharLowerBuffA(&name[0], static_cast<DWORD>(name.size()));
    // For example, "C:\Prog\Bar.EXE /x" is lowered to "c:\prog\bar.exe /x", cut to
    // "c:\prog\bar.exe", and loses everything up to its first backslash, giving "prog\bar.exe".
    // Without ".exe", the whole lowered command is kept, drive included.
    size_t exe = name.find(".exe");
    if (exe != std::string::npos) {
        name.erase(exe + 4);
        size_t backslash = name.find('\\');
        if (backslash != std::string::npos)
            name.erase(0, backslash + 1);
    }
    // At most 60 bytes, without splitting a double-byte character.
    size_t length = 0;
    while (length < name.size()) {
        size_t next = length + (IsDBCSLeadByte(static_cast<BYTE>(name[length])) ? 2 : 1);
        // A lead byte counts two bytes. For example, after 59 single bytes a lead byte would make
        // 61, so the name stops at 59 bytes.
        if (next > 60)
            break;
        length = next;
    }
    return name.substr(0, length);
}

std::string percentEncode(const std::string &text) {
    std::string encoded;
    for (unsigned char c : text) {
        // For example, "a b&c" becomes "a%20b%26c" with upper-case hex digits. The four-byte
        // buffer holds the "%", the two digits and the terminating zero.
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
            c == '-' || c == '.' || c == '_' || c == '~') {
            encoded += static_cast<char>(c);
        } else {
            char escape[4];
            snprintf(escape, sizeof escape, "%%%02X", c);
            encoded += escape;
        }
    }
    return encoded;
}

std::string programDetailsAddress(const std::string &fullPath) {
    // Encoded, so that "&", "#", "%", "+" or blanks in a command cannot make
    // a wrong or broken address.
    return VendorUrl("/tralvisk/SWDetail.asp") +
           "?fn=" + percentEncode(detailsProgramName(fullPath));
}

void showProgramDetails(HWND page, int row) {
    // Column 1 holds the command. The list view cuts a longer text to fit the 1025-byte buffer.
    char fullPath[1025] = "";
    LVITEMA item = {};
    item.iSubItem = 1;
    item.pszText = fullPath;
    item.cchTextMax = sizeof fullPath;
    SendMessageA(listView(page), LVM_GETITEMTEXTA, row, reinterpret_cast<LPARAM>(&item));
    OpenInBrowser(programDetailsAddress(fullPath).c_str());
}

INT_PTR CALLBACK StartupPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
    // A nonzero result is the brush for a colour message, and that message needs nothing more.
    if (INT_PTR brush = WhiteBackground(message, wParam))
        return brush;
    switch (message) {
    case WM_INITDIALOG:
        initPage(page);
        return TRUE;
    case WM_NOTIFY: {
        const NMHDR *header = reinterpret_cast<const NMHDR *>(lParam);
        // Of the list's notifications only clicks are handled; the rest fall through to FALSE.
        if (header->idFrom == IDC_STARTUP_LIST) {
            if (header->code == NM_CLICK)
                listClicked(page, *reinterpret_cast<const NMITEMACTIVATE *>(lParam));
            break;
        }
        switch (header->code) {
        case PSN_SETACTIVE:
            ShowPageHeader(page, "wizStartup", PSWIZB_BACK | PSWIZB_NEXT);
            fillStartupList(page);
            // A result of 0 accepts the activation here, and on Next or Back it lets the wizard
            // move to the neighbouring page.
            SetWindowLongPtrA(page, DWLP_MSGRESULT, 0);
            return TRUE;
        case PSN_WIZNEXT:
        case PSN_WIZBACK:
            // Ticks count only when the user leaves the page by Next or Back.
            saveStartupChecks(page);
            SetWindowLongPtrA(page, DWLP_MSGRESULT, 0);
            return TRUE;
        }
        break;
    }
    }
    return FALSE;
}
