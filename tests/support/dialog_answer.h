// Finding and answering the program's modal dialogs and message boxes from a
// second thread, as a person at the screen would while the test's thread
// waits inside the dialog.
//
//     std::atomic<bool> seen{false};
//     std::thread user = AnswerDialog("Confirmation", [](HWND) {}, IDYES, seen);
//     click(IDC_EMPTY);   // shows the box and returns once it is answered
//     user.join();
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <windows.h>

namespace dialog_answer_detail {

struct Search {
    const std::function<bool(HWND)> *match;
    HWND found;
};

inline BOOL CALLBACK matchDialog(HWND window, LPARAM data) {
    Search *search = reinterpret_cast<Search *>(data);
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    char kind[32] = "";
    GetClassNameA(window, kind, sizeof kind);
    if (process == GetCurrentProcessId() && IsWindowVisible(window) &&
        lstrcmpA(kind, "#32770") == 0 && (*search->match)(window)) {
        search->found = window;
        return FALSE;
    }
    return TRUE;
}

} // namespace dialog_answer_detail

// The first visible top-level dialog (class "#32770") of this process that
// `match` accepts, or null once `milliseconds` have passed.
inline HWND WaitForMatchingDialog(const std::function<bool(HWND)> &match,
                                  DWORD milliseconds = 10000) {
    DWORD start = GetTickCount();
    for (;;) {
        dialog_answer_detail::Search search = {&match, nullptr};
        EnumWindows(dialog_answer_detail::matchDialog, reinterpret_cast<LPARAM>(&search));
        if (search.found || GetTickCount() - start > milliseconds)
            return search.found;
        Sleep(10);
    }
}

// The same for the dialog with this caption (null: any dialog).
inline HWND WaitForDialog(const char *caption, DWORD milliseconds = 10000) {
    std::string wanted = caption ? caption : "";
    return WaitForMatchingDialog(
        [&](HWND window) {
            if (!caption)
                return true;
            char text[256] = "";
            GetWindowTextA(window, text, sizeof text);
            return wanted == text;
        },
        milliseconds);
}

// Presses a button of the dialog as a click reports it (posted, so the
// caller does not wait for what the press starts).
inline void PressDialogButton(HWND dialog, int button) {
    PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(dialog, button)));
}

// On a thread of its own: waits for the dialog with `caption`, sets `seen`,
// runs `work` on it and presses `button`. Nothing happens when no such
// dialog shows within 10 seconds.
inline std::thread AnswerDialog(const std::string &caption, std::function<void(HWND)> work,
                                int button, std::atomic<bool> &seen) {
    return std::thread([=, &seen] {
        HWND dialog = WaitForDialog(caption.c_str());
        if (!dialog)
            return;
        seen = true;
        work(dialog);
        PressDialogButton(dialog, button);
    });
}
