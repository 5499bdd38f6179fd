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
    bool visibleOnly;
    HWND found;
};

inline BOOL CALLBACK matchDialog(HWND window, LPARAM data) {
    Search *search = reinterpret_cast<Search *>(data);
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    char kind[32] = "";
    GetClassNameA(window, kind, sizeof kind);
    if (process == GetCurrentProcessId() && (!search->visibleOnly || IsWindowVisible(window)) &&
        lstrcmpA(kind, "#32770") == 0 && (*search->match)(window)) {
        search->found = window;
        return FALSE;
    }
    return TRUE;
}

} // namespace dialog_answer_detail

// The first visible top-level dialog (class "#32770") of this process that
// `match` accepts, or null once `milliseconds` have passed. With
// `visibleOnly` false also one not shown yet: a modal dialog shows itself
// only once its thread's message queue runs empty, but it takes a press
// before that.
inline HWND WaitForMatchingDialog(const std::function<bool(HWND)> &match,
                                  DWORD milliseconds = 10000, bool visibleOnly = true) {
    DWORD start = GetTickCount();
    for (;;) {
        dialog_answer_detail::Search search = {&match, visibleOnly, nullptr};
        EnumWindows(dialog_answer_detail::matchDialog, reinterpret_cast<LPARAM>(&search));
        if (search.found || GetTickCount() - start > milliseconds)
            return search.found;
        Sleep(10);
    }
}

// The same for the dialog with this caption (null: any dialog).
inline HWND WaitForDialog(const char *caption, DWORD milliseconds = 10000,
                          bool visibleOnly = true) {
    std::string wanted = caption ? caption : "";
    return WaitForMatchingDialog(
        [&](HWND window) {
            if (!caption)
                return true;
            // The stored caption, read without a message to the dialog's
            // thread (GetWindowText sends one across threads).
            WCHAR text[256] = L"";
            InternalGetWindowText(window, text, 256);
            char shown[512] = "";
            WideCharToMultiByte(CP_ACP, 0, text, -1, shown, sizeof shown, nullptr, nullptr);
            return wanted == shown;
        },
        milliseconds, visibleOnly);
}

// Presses a button of the dialog as a click reports it (posted, so the
// caller does not wait for what the press starts).
inline void PressDialogButton(HWND dialog, int button) {
    PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(dialog, button)));
}

// On a thread of its own: waits for the dialog with `caption`, sets `seen`,
// runs `work` on it and presses `button`. Nothing happens when no such
// dialog shows within `milliseconds`: a dialog the test is sure to get can
// be given longer, one that should not come shorter.
inline std::thread AnswerDialog(const std::string &caption, std::function<void(HWND)> work,
                                int button, std::atomic<bool> &seen,
                                DWORD milliseconds = 10000) {
    return std::thread([=, &seen] {
        HWND dialog = WaitForDialog(caption.c_str(), milliseconds, false);
        if (!dialog)
            return;
        // Found as soon as it exists: given the time to fill itself and show,
        // then answered whether it showed or not.
        for (int wait = 0; wait < 200 && !IsWindowVisible(dialog); ++wait)
            Sleep(10);
        seen = true;
        work(dialog);
        PressDialogButton(dialog, button);
    });
}
