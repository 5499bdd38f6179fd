// uidriver: works the running Kestrova Vantrel wizard from the command line,
// one action per call, so that shell scripts read like the user's road:
//
//   uidriver wait-frame 60          uidriver page
//   uidriver next | back | finish | cancel
//   uidriver click 1022             uidriver select-combo 1004 2 | "Cable or DSL" [keys]
//   uidriver check-row 1050 0 on    uidriver text 1047      uidriver list 1007
//   uidriver state 1003             uidriver answer-box IDYES [SECONDS]
//   uidriver wait-visible 1047 60   uidriver wait-page 102 10
//   uidriver select-row 1026 0      uidriver wait-hidden 1026 60
//   uidriver screenshot shot.bmp    uidriver windows
//   uidriver show-page 116          (a jump no user can make: for looking at
//                                    pages that no road reaches yet)
//
// Controls are looked up on the current page first, then on the frame, then
// on the program's other dialogs. Every wait has a time-out; any failure
// prints one line on stderr and ends with exit code 1.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include <windows.h>

#include <commctrl.h>
#include <tlhelp32.h>

namespace {

// The frame is recognised by this exact caption together with the dialog class and the Next
// button, so a caption that differs even slightly leaves every frame command without a frame.
const char FrameCaption[] = "Kestrova Vantrel";
// Control id of the property sheet's Next button. Its presence sets the wizard frame apart from
// the program's other dialogs, both in findFrame and in collectDialogs.
const int NextButton = 0x3024;

// Prints "uidriver: ", the formatted message and a newline on stderr, then exits with 1. Every
// error path goes through here, so callers never see a return and need no cleanup after a call.
[[noreturn]] void fail(const char *format, ...) {
    va_list arguments;
    va_start(arguments, format);
    fputs("uidriver: ", stderr);
    vfprintf(stderr, format, arguments);
    fputc('\n', stderr);
    va_end(arguments);
    exit(1);
}

// The 64-byte buffer cuts longer class names short. The names compared in this file ("#32770",
// "Button", "SysListView32", "ListBox", "ComboBox") all fit.
std::string className(HWND window) {
    char name[64] = "";
    GetClassNameA(window, name, sizeof name);
    return name;
}

// Returns at most 8191 characters. When the message times out or fails, the zeroed buffer yields
// an empty string.
std::string windowText(HWND window) {
    char text[8192] = "";
    DWORD_PTR ignored;
    // Sent with a time-out: a hung program must not hang the driver.
    SendMessageTimeoutA(window, WM_GETTEXT, sizeof text, (LPARAM)text, SMTO_ABORTIFHUNG, 5000,
                        &ignored);
    return text;
}

// EnumWindows callback. It stores the first visible top-level dialog-class window that has a Next
// button and the exact caption into the HWND that result points to, then returns FALSE to stop the
// enumeration there.
BOOL CALLBACK findFrame(HWND window, LPARAM result) {
    if (IsWindowVisible(window) && className(window) == "#32770" &&
        GetDlgItem(window, NextButton) && windowText(window) == FrameCaption) {
        *reinterpret_cast<HWND *>(result) = window;
        return FALSE;
    }
    return TRUE;
}

// Null when nothing matches, because frame starts null and findFrame writes only on a match.
HWND findFrameNow() {
    HWND frame = nullptr;
    EnumWindows(findFrame, (LPARAM)&frame);
    return frame;
}

// Polls every 100 ms. The tick difference is unsigned, so the elapsed test holds across the
// counter's wrap. With seconds = 0.5 it gives up once more than 500 ms have passed, after about
// five polls.
HWND waitForFrame(double seconds) {
    DWORD start = GetTickCount();
    for (;;) {
        if (HWND frame = findFrameNow())
            return frame;
        if (GetTickCount() - start > seconds * 1000)
            fail("no wizard frame \"%s\" within %.0f s", FrameCaption, seconds);
        Sleep(100);
    }
}

// Commands that act on the wizard get the frame through here, waiting up to 10 s before failing.
HWND frame() {
    return waitForFrame(10);
}

// The displayed page's window, or null when the sheet reports none.
HWND currentPage(HWND sheet) {
    return reinterpret_cast<HWND>(SendMessageA(sheet, PSM_GETCURRENTPAGEHWND, 0, 0));
}

// Maps the page window to its index and then to its resource id. That id is the number printed by
// page and expected by wait-page and show-page. 0 stands for no current page.
int currentPageNumber(HWND sheet) {
    HWND page = currentPage(sheet);
    if (!page)
        return 0;
    LRESULT index = SendMessageA(sheet, PSM_HWNDTOINDEX, (WPARAM)page, 0);
    return static_cast<int>(SendMessageA(sheet, PSM_INDEXTOID, index, 0));
}

// The ids of the running vantrel.exe processes.
std::vector<DWORD> programProcesses() {
    std::vector<DWORD> ids;
    // A snapshot of all processes. If it fails, the empty list makes otherDialogs find nothing
    // instead of failing.
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return ids;
    PROCESSENTRY32 entry = {};
    entry.dwSize = sizeof entry;
    // Executable names are compared case-insensitively, and every running instance is kept.
    for (BOOL more = Process32First(snapshot, &entry); more; more = Process32Next(snapshot, &entry))
        if (lstrcmpiA(entry.szExeFile, "vantrel.exe") == 0)
            ids.push_back(entry.th32ProcessID);
    CloseHandle(snapshot);
    return ids;
}

// The program's visible dialogs and message boxes other than the frame
// (which may not be shown yet: a question can come before it).
struct Dialogs {
    // Process ids a window must belong to, filled before the enumeration starts.
    std::vector<DWORD> processes;
    std::vector<HWND> found;
};

// Keeps visible dialog-class windows of the listed processes that lack the Next button, that is,
// everything but the frame. It always returns TRUE, so all top-level windows are seen.
BOOL CALLBACK collectDialogs(HWND window, LPARAM data) {
    Dialogs *dialogs = reinterpret_cast<Dialogs *>(data);
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    bool ours = false;
    for (DWORD id : dialogs->processes)
        ours = ours || id == process;
    if (ours && IsWindowVisible(window) && className(window) == "#32770" &&
        !GetDlgItem(window, NextButton))
        dialogs->found.push_back(window);
    return TRUE;
}

// Takes a fresh process list on each call, so instances started after the driver are still seen.
std::vector<HWND> otherDialogs() {
    Dialogs dialogs = {programProcesses(), {}};
    EnumWindows(collectDialogs, (LPARAM)&dialogs);
    return dialogs.found;
}

// Searches the modal dialogs first, in enumeration order, then the current page, then the sheet
// itself. An id present both in a dialog and on the page therefore resolves to the dialog's
// control.
HWND findControl(HWND sheet, int id) {
    for (HWND dialog : otherDialogs()) // a modal dialog is in front
        if (HWND control = GetDlgItem(dialog, id))
            return control;
    if (HWND page = currentPage(sheet))
        if (HWND control = GetDlgItem(page, id))
            return control;
    return GetDlgItem(sheet, id);
}

HWND control(HWND sheet, const char *idText) {
    // atoi turns text that is not a number into 0, which is then looked up as id 0.
    int id = atoi(idText);
    HWND found = findControl(sheet, id);
    if (!found)
        fail("no control %d on page %d, the frame or a dialog", id, currentPageNumber(sheet));
    return found;
}

// Memory in the program's process, for the list view messages that carry
// pointers.
class RemoteBuffer {
  public:
    // Opens the process that owns window and commits size bytes in it. If either step fails the
    // run ends, so a constructed buffer always has an address.
    RemoteBuffer(HWND window, size_t size) : size_(size) {
        DWORD process = 0;
        GetWindowThreadProcessId(window, &process);
        process_ =
            OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, process);
        if (process_)
            address_ = VirtualAllocEx(process_, nullptr, size, MEM_COMMIT, PAGE_READWRITE);
        if (!address_)
            fail("cannot reach the program's memory");
    }
    ~RemoteBuffer() {
        // Size 0 with MEM_RELEASE frees the whole block reserved in the constructor.
        VirtualFreeEx(process_, address_, 0, MEM_RELEASE);
        CloseHandle(process_);
    }
    void *address() const { return address_; }
    char *at(size_t offset) const { return static_cast<char *>(address_) + offset; }
    void write(size_t offset, const void *data, size_t size) {
        WriteProcessMemory(process_, at(offset), data, size, nullptr);
    }
    void read(size_t offset, void *data, size_t size) {
        ReadProcessMemory(process_, at(offset), data, size, nullptr);
    }

  private:
    HANDLE process_ = nullptr;
    void *address_ = nullptr;
    size_t size_;
};

// The LVITEMA sits at offset 0 and its 1024-byte text area right after it, in the same remote
// block, so pszText points into the program's memory where the list view can write. The local copy
// is 1025 bytes and its last byte stays zero.
std::string listViewCell(HWND list, int row, int column) {
    RemoteBuffer remote(list, sizeof(LVITEMA) + 1024);
    LVITEMA item = {};
    item.iSubItem = column;
    item.pszText = remote.at(sizeof item);
    item.cchTextMax = 1024;
    remote.write(0, &item, sizeof item);
    SendMessageA(list, LVM_GETITEMTEXTA, row, (LPARAM)remote.address());
    char text[1025] = "";
    remote.read(sizeof item, text, 1024);
    return text;
}

void printList(HWND list) {
    std::string kind = className(list);
    if (kind == "SysListView32") {
        HWND header = (HWND)SendMessageA(list, LVM_GETHEADER, 0, 0);
        // A list without a header is read as one column.
        int columns = header ? (int)SendMessageA(header, HDM_GETITEMCOUNT, 0, 0) : 1;
        int rows = (int)SendMessageA(list, LVM_GETITEMCOUNT, 0, 0);
        bool checkBoxes =
            SendMessageA(list, LVM_GETEXTENDEDLISTVIEWSTYLE, 0, 0) & LVS_EX_CHECKBOXES;
        for (int row = 0; row < rows; ++row) {
            if (checkBoxes) {
                UINT state = (UINT)SendMessageA(list, LVM_GETITEMSTATE, row, LVIS_STATEIMAGEMASK);
                // The state image index lives in bits 12 to 15. With the checkbox style, index 2
                // is checked and 1 unchecked, the same values checkRow writes.
                fputs((state >> 12) == 2 ? "[x]\t" : "[ ]\t", stdout);
            }
            // A header that reports zero columns still prints the first column.
            for (int column = 0; column < (columns > 0 ? columns : 1); ++column)
                printf("%s%s", column ? "\t" : "", listViewCell(list, row, column).c_str());
            putchar('\n');
        }
    } else if (kind == "ListBox" || kind == "ComboBox") {
        bool box = kind == "ListBox";
        int rows = (int)SendMessageA(list, box ? LB_GETCOUNT : CB_GETCOUNT, 0, 0);
        for (int row = 0; row < rows; ++row) {
            // The wide message is the one every system carries across processes.
            int length = (int)SendMessageW(list, box ? LB_GETTEXTLEN : CB_GETLBTEXTLEN, row, 0);
            std::vector<wchar_t> wide(length > 0 ? length + 1 : 1);
            SendMessageW(list, box ? LB_GETTEXT : CB_GETLBTEXT, row, (LPARAM)wide.data());
            char text[4096] = "";
            // Converted to the ANSI code page, limited to 4096 bytes including the terminator.
            WideCharToMultiByte(CP_ACP, 0, wide.data(), -1, text, sizeof text, nullptr, nullptr);
            printf("%s\n", text);
        }
    } else {
        fail("control %d is a %s, not a list", GetDlgCtrlID(list), kind.c_str());
    }
}

// Picks an entry as a user does: with the mouse from the opened list, or
// (`keyboard`) with the arrow keys on the closed box, which changes the
// selection without opening the list.
void selectCombo(HWND combo, const char *choice, bool keyboard) {
    if (!IsWindowEnabled(combo))
        fail("combo box %d is disabled", GetDlgCtrlID(combo));
    if (!keyboard)
        SendMessageA(combo, CB_SHOWDROPDOWN, TRUE, 0);
    char *end = nullptr;
    // Text that is wholly a decimal number counts as an index. Empty text, or text with anything
    // after the digits, is searched for as an exact entry. For example, "2" selects the third
    // entry, while "2 Mbit" is looked up by text.
    long index = strtol(choice, &end, 10);
    if (!*choice || *end)
        index = (long)SendMessageA(combo, CB_FINDSTRINGEXACT, (WPARAM)-1, (LPARAM)choice);
    int count = (int)SendMessageA(combo, CB_GETCOUNT, 0, 0);
    // CB_FINDSTRINGEXACT returns -1 when nothing matches, and this test catches that too. The
    // opened list is closed before failing.
    if (index < 0 || index >= count) {
        SendMessageA(combo, CB_SHOWDROPDOWN, FALSE, 0);
        fail("combo box %d has no entry \"%s\" (%d entries)", GetDlgCtrlID(combo), choice, count);
    }
    // CB_SETCURSEL does not notify the owner on its own, hence the explicit CBN_SELCHANGE below.
    SendMessageA(combo, CB_SETCURSEL, index, 0);
    // What the combo box tells its owner when the user picks an entry; then
    // closing the list. Either may open a dialog (a warning): do not wait.
    DWORD_PTR ignored;
    SendMessageTimeoutA(GetParent(combo), WM_COMMAND,
                        MAKEWPARAM(GetDlgCtrlID(combo), CBN_SELCHANGE), (LPARAM)combo, SMTO_NORMAL,
                        1000, &ignored);
    if (!keyboard)
        SendMessageTimeoutA(combo, CB_SHOWDROPDOWN, FALSE, 0, SMTO_NORMAL, 1000, &ignored);
}

void checkRow(HWND list, int row, bool on) {
    if (className(list) != "SysListView32")
        fail("control %d is not a list view", GetDlgCtrlID(list));
    int rows = (int)SendMessageA(list, LVM_GETITEMCOUNT, 0, 0);
    if (row < 0 || row >= rows)
        fail("list %d has no row %d (%d rows)", GetDlgCtrlID(list), row, rows);
    // The item must live in the list's process because LVM_SETITEMSTATE carries a pointer. The
    // stateMask limits the change to the state image bits, leaving selection and focus as they
    // are.
    RemoteBuffer remote(list, sizeof(LVITEMA));
    LVITEMA item = {};
    item.stateMask = LVIS_STATEIMAGEMASK;
    item.state = INDEXTOSTATEIMAGEMASK(on ? 2 : 1);
    remote.write(0, &item, sizeof item);
    SendMessageA(list, LVM_SETITEMSTATE, row, (LPARAM)remote.address());
}

// Selects a list box row as a click does, telling the owner.
void selectRow(HWND list, int row) {
    if (className(list) != "ListBox")
        fail("control %d is not a list box", GetDlgCtrlID(list));
    int rows = (int)SendMessageA(list, LB_GETCOUNT, 0, 0);
    if (row < 0 || row >= rows)
        fail("list %d has no row %d (%d rows)", GetDlgCtrlID(list), row, rows);
    // LB_SETCURSEL does not notify either. The one-second limit on the notification keeps a dialog
    // opened by the owner from blocking the driver.
    SendMessageA(list, LB_SETCURSEL, row, 0);
    DWORD_PTR ignored;
    SendMessageTimeoutA(GetParent(list), WM_COMMAND,
                        MAKEWPARAM(GetDlgCtrlID(list), LBN_SELCHANGE), (LPARAM)list, SMTO_NORMAL,
                        1000, &ignored);
}

// Checks that the sheet's own button is present, visible and enabled, then posts the press. The
// command therefore returns before the page changes, and only a later wait-page observes the
// result.
void pressWizardButton(HWND sheet, int button, int controlId, const char *name) {
    HWND control = GetDlgItem(sheet, controlId);
    if (!control || !IsWindowVisible(control) || !IsWindowEnabled(control))
        fail("the %s button is not available on page %d", name, currentPageNumber(sheet));
    PostMessageA(sheet, PSM_PRESSBUTTON, button, 0);
}

// Maps the known ID names, matched case-insensitively, or else a plain decimal number. Anything
// else gives 0, including "0" and empty text, and answerBox then searches for a button caption.
// E.g. "idyes" gives IDYES and "Later" gives 0.
int buttonId(const char *name) {
    struct {
        const char *name;
        int id;
    } names[] = {{"IDOK", IDOK},       {"IDCANCEL", IDCANCEL}, {"IDABORT", IDABORT},
                 {"IDRETRY", IDRETRY}, {"IDIGNORE", IDIGNORE}, {"IDYES", IDYES},
                 {"IDNO", IDNO}};
    for (const auto &entry : names)
        if (lstrcmpiA(entry.name, name) == 0)
            return entry.id;
    char *end = nullptr;
    long id = strtol(name, &end, 10);
    return *name && !*end ? (int)id : 0;
}

// Drops every '&', so the caption "&Yes" matches "Yes". A doubled "&&" loses both signs.
std::string withoutAmpersands(std::string text) {
    std::string plain;
    for (char c : text)
        if (c != '&')
            plain += c;
    return plain;
}

struct ButtonSearch {
    std::string text;
    HWND found;
};

// The whole caption must match after ampersands are removed. The first match stops the
// enumeration.
BOOL CALLBACK findButtonByText(HWND child, LPARAM data) {
    ButtonSearch *search = reinterpret_cast<ButtonSearch *>(data);
    if (className(child) == "Button" && withoutAmpersands(windowText(child)) == search->text) {
        search->found = child;
        return FALSE;
    }
    return TRUE;
}

// Waits for any of the program's non-frame dialogs and acts on the first one found. It prints the
// text of the child with id 0xFFFF, or the box caption when that text is empty, then clicks the
// chosen button.
void answerBox(const char *button, double seconds) {
    DWORD start = GetTickCount();
    std::vector<HWND> dialogs;
    while ((dialogs = otherDialogs()).empty()) {
        if (GetTickCount() - start > seconds * 1000)
            fail("no message box or dialog within %.0f s", seconds);
        Sleep(100);
    }
    HWND box = dialogs.front();
    int id = buttonId(button);
    HWND target = id ? GetDlgItem(box, id) : nullptr;
    if (!id) {
        ButtonSearch search = {button, nullptr};
        EnumChildWindows(box, findButtonByText, (LPARAM)&search);
        target = search.found;
        id = target ? GetDlgCtrlID(target) : 0;
    }
    if (!target)
        fail("the box \"%s\" has no button %s", windowText(box).c_str(), button);
    std::string text = windowText(GetDlgItem(box, 0xFFFF));
    printf("%s\n", text.empty() ? windowText(box).c_str() : text.c_str());
    // Posted, not sent: the driver exits without waiting for what the click sets off.
    PostMessageA(box, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), (LPARAM)target);
}

void waitVisible(HWND sheet, int id, double seconds) {
    DWORD start = GetTickCount();
    for (;;) {
        // A control that is not found keeps the wait going, just as a hidden one does.
        HWND found = findControl(sheet, id);
        if (found && IsWindowVisible(found))
            return;
        if (GetTickCount() - start > seconds * 1000)
            fail("control %d not visible within %.0f s (page %d)", id, seconds,
                 currentPageNumber(sheet));
        Sleep(100);
    }
}

void waitHidden(HWND sheet, int id, double seconds) {
    DWORD start = GetTickCount();
    for (;;) {
        // A control that cannot be found keeps this wait going too, so a control destroyed rather
        // than hidden ends in the time-out failure.
        HWND found = findControl(sheet, id);
        if (found && !IsWindowVisible(found))
            return;
        if (GetTickCount() - start > seconds * 1000)
            fail("control %d not hidden within %.0f s (page %d)", id, seconds,
                 currentPageNumber(sheet));
        Sleep(100);
    }
}

void waitPage(HWND sheet, int number, double seconds) {
    DWORD start = GetTickCount();
    for (;;) {
        // currentPageNumber returns 0 when no page is current, so waiting for page 0 succeeds
        // whenever that holds.
        int current = currentPageNumber(sheet);
        if (current == number)
            return;
        if (GetTickCount() - start > seconds * 1000)
            fail("page %d not reached within %.0f s; the wizard shows page %d", number, seconds,
                 current);
        Sleep(100);
    }
}

// The whole screen as a 24-bit BMP.
void screenshot(const char *path) {
    // Covers only the primary screen's size.
    int width = GetSystemMetrics(SM_CXSCREEN), height = GetSystemMetrics(SM_CYSCREEN);
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
    HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, width, height, screen, 0, 0, SRCCOPY);
    // The bitmap is selected out before GetDIBits, which requires that it not be selected into a
    // device context.
    SelectObject(memory, old);

    BITMAPINFOHEADER info = {};
    info.biSize = sizeof info;
    info.biWidth = width;
    // A positive height stores the rows bottom-up, the order BMP files use.
    info.biHeight = height;
    info.biPlanes = 1;
    info.biBitCount = 24;
    info.biCompression = BI_RGB;
    // Rows are padded to multiples of 4 bytes: a width of 1366 gives 4098 bytes, rounded up to
    // 4100.
    DWORD stride = ((width * 3) + 3) & ~3u;
    std::vector<unsigned char> pixels(stride * height);
    GetDIBits(memory, bitmap, 0, height, pixels.data(), reinterpret_cast<BITMAPINFO *>(&info),
              DIB_RGB_COLORS);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);

    BITMAPFILEHEADER file = {};
    file.bfType = 0x4D42;
    // The pixels follow the two headers directly, since a 24-bit image has no colour table here.
    file.bfOffBits = sizeof file + sizeof info;
    file.bfSize = file.bfOffBits + static_cast<DWORD>(pixels.size());
    FILE *out = fopen(path, "wb");
    if (!out)
        fail("cannot write %s", path);
    fwrite(&file, sizeof file, 1, out);
    fwrite(&info, sizeof info, 1, out);
    fwrite(pixels.data(), 1, pixels.size(), out);
    if (fclose(out) != 0)
        fail("cannot write %s", path);
}

// Usage goes through fail, so it also exits with 1.
void usage() {
    fail("usage: uidriver wait-frame S | page | next | back | finish | cancel | click ID |\n"
         "  select-combo ID INDEX|TEXT [keys] | check-row ID ROW on|off | text ID | list ID |\n"
         "  select-row ID ROW | state ID | answer-box BUTTON [S] | wait-visible ID S |\n"
         "  wait-hidden ID S | wait-page N S |\n"
         "  screenshot FILE.bmp | windows | show-page N");
}

} // namespace

int main(int argc, char **argv) {
    if (argc < 2)
        usage();
    std::string command = argv[1];
    // needs(count) requires count arguments after the command; check-row's needs(3), for example,
    // demands argc of at least 5. Optional trailing arguments such as keys or SECONDS are read
    // only when argc shows them.
    auto needs = [&](int count) {
        if (argc < 2 + count)
            usage();
    };
    if (command == "wait-frame") {
        needs(1);
        waitForFrame(atof(argv[2]));
    } else if (command == "windows") {
        // The program's top-level windows, for finding out what it shows.
        for (DWORD process : programProcesses()) {
            // A local struct provides a plain function for EnumWindows, and the process id travels
            // as its LPARAM.
            struct Lister {
                static BOOL CALLBACK each(HWND window, LPARAM process) {
                    DWORD owner = 0;
                    GetWindowThreadProcessId(window, &owner);
                    if (owner == (DWORD)process)
                        printf("%p %s %s \"%s\"\n", (void *)window, className(window).c_str(),
                               IsWindowVisible(window) ? "visible" : "hidden",
                               windowText(window).c_str());
                    return TRUE;
                }
            };
            EnumWindows(Lister::each, process);
        }
    } else if (command == "page") {
        printf("%d\n", currentPageNumber(frame()));
    } else if (command == "show-page") {
        needs(1);
        HWND sheet = frame();
        // The page's resource id goes in lParam. The message is posted, and waitPage then confirms
        // the jump within 10 s.
        PostMessageA(sheet, PSM_SETCURSELID, 0, atoi(argv[2]));
        waitPage(sheet, atoi(argv[2]), 10);
    } else if (command == "next") {
        pressWizardButton(frame(), PSBTN_NEXT, NextButton, "Next");
    } else if (command == "back") {
        pressWizardButton(frame(), PSBTN_BACK, 0x3023, "Back");
    } else if (command == "finish") {
        pressWizardButton(frame(), PSBTN_FINISH, 0x3025, "Finish");
    } else if (command == "cancel") {
        pressWizardButton(frame(), PSBTN_CANCEL, IDCANCEL, "Cancel");
    } else if (command == "click") {
        needs(1);
        HWND button = control(frame(), argv[2]);
        if (!IsWindowVisible(button) || !IsWindowEnabled(button))
            fail("control %s is hidden or disabled", argv[2]);
        // Posted so that a dialog the click opens does not block the driver.
        PostMessageA(button, BM_CLICK, 0, 0);
    } else if (command == "select-combo") {
        needs(2);
        selectCombo(control(frame(), argv[2]), argv[3], argc > 4 && strcmp(argv[4], "keys") == 0);
    } else if (command == "check-row") {
        needs(3);
        checkRow(control(frame(), argv[2]), atoi(argv[3]), strcmp(argv[4], "on") == 0);
    } else if (command == "select-row") {
        needs(2);
        selectRow(control(frame(), argv[2]), atoi(argv[3]));
    } else if (command == "text") {
        needs(1);
        printf("%s\n", windowText(control(frame(), argv[2])).c_str());
    } else if (command == "list") {
        needs(1);
        printList(control(frame(), argv[2]));
    } else if (command == "state") {
        needs(1);
        HWND found = control(frame(), argv[2]);
        // BM_GETCHECK is sent to any kind of control, but " checked" is printed only for the
        // Button class.
        LRESULT check = SendMessageA(found, BM_GETCHECK, 0, 0);
        printf("%s %s%s\n", IsWindowVisible(found) ? "visible" : "hidden",
               IsWindowEnabled(found) ? "enabled" : "disabled",
               className(found) == "Button" && check == BST_CHECKED ? " checked" : "");
    } else if (command == "answer-box") {
        needs(1);
        // Waits 30 s for a box when no time is given.
        answerBox(argv[2], argc > 3 ? atof(argv[3]) : 30);
    } else if (command == "wait-visible") {
        needs(2);
        waitVisible(frame(), atoi(argv[2]), atof(argv[3]));
    } else if (command == "wait-hidden") {
        needs(2);
        waitHidden(frame(), atoi(argv[2]), atof(argv[3]));
    } else if (command == "wait-page") {
        needs(2);
        waitPage(frame(), atoi(argv[2]), atof(argv[3]));
    } else if (command == "screenshot") {
        needs(1);
        screenshot(argv[2]);
    } else {
        usage();
    }
    // Flushes before returning so buffered output reaches a pipe.
    fflush(stdout);
    return 0;
}
