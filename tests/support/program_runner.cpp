/*
 * Starts the program as a child process and watches it from outside. The constructor keeps only
 * the process handle and id, the waits poll that handle, and the window search walks every
 * top-level window for a visible one of that process with the exact caption. Message boxes are
 * read and answered by posting to them, so nothing here blocks on the other process's message
 * loop. The destructor ends a process that still runs, so a test that fails early leaves none
 * behind.
 */
#include "support/program_runner.h"

RunningProgram::RunningProgram(const std::string &exePath, const std::string &arguments) {
    // The path is quoted so that a space in it does not split off the first argument, e.g.
    // "C:\Program Files\x.exe" /s.
    std::string commandLine = "\"" + exePath + "\"";
    if (!arguments.empty())
        commandLine += " " + arguments;
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    // The command line is passed as the string's own writable characters because CreateProcessA
    // takes a non-const buffer.
    if (CreateProcessA(exePath.c_str(), &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr,
                       nullptr, &startup, &process)) {
        // The thread handle is not needed and is closed at once. A failed start leaves process_
        // null, so started() is false.
        CloseHandle(process.hThread);
        process_ = process.hProcess;
        processId_ = process.dwProcessId;
    }
}

RunningProgram::~RunningProgram() {
    if (!process_)
        return;
    // A zero wait tells whether the process still runs; one that has already ended is not
    // terminated.
    if (WaitForSingleObject(process_, 0) == WAIT_TIMEOUT) {
        TerminateProcess(process_, 1);
        // This gives the termination up to 5 seconds to finish before the handle is closed.
        WaitForSingleObject(process_, 5000);
    }
    CloseHandle(process_);
}

bool RunningProgram::waitForExit(DWORD milliseconds, DWORD *exitCode) {
    // It also returns false when the program never started.
    if (!process_ || WaitForSingleObject(process_, milliseconds) != WAIT_OBJECT_0)
        return false;
    if (exitCode)
        GetExitCodeProcess(process_, exitCode);
    return true;
}

namespace {

struct WindowSearch {
    DWORD processId;
    const char *caption;
    const char *text; // part of a message box's text, or null for any window
    HWND found;
};

BOOL CALLBACK matchWindow(HWND window, LPARAM param) {
    WindowSearch *search = reinterpret_cast<WindowSearch *>(param);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    char caption[256] = "";
    GetWindowTextA(window, caption, sizeof caption);
    // All of these must hold: the same process, visible, the exact caption and, when text is
    // given, that text somewhere in control 0xFFFF's text.
    if (owner == search->processId && IsWindowVisible(window) &&
        strcmp(caption, search->caption) == 0 &&
        (!search->text || MessageBoxText(window).find(search->text) != std::string::npos)) {
        search->found = window;
        // Returning FALSE stops EnumWindows at the first match.
        return FALSE;
    }
    return TRUE;
}

} // namespace

HWND RunningProgram::waitForWindow(const char *caption, DWORD milliseconds) {
    return waitForMessageBox(caption, nullptr, milliseconds);
}

HWND RunningProgram::waitForMessageBox(const char *caption, const char *text, DWORD milliseconds) {
    DWORD start = GetTickCount();
    for (;;) {
        WindowSearch search = {processId_, caption, text, nullptr};
        EnumWindows(matchWindow, reinterpret_cast<LPARAM>(&search));
        if (search.found)
            return search.found;
        // The search gives up after the time-out, or as soon as the process has ended, because an
        // ended process shows no more windows.
        if (GetTickCount() - start > milliseconds ||
            WaitForSingleObject(process_, 0) != WAIT_TIMEOUT)
            return nullptr;
        Sleep(100);
    }
}

std::string MessageBoxText(HWND box) {
    // A message box's text is its static control number 0xFFFF.
    char text[1024] = "";
    GetDlgItemTextA(box, 0xFFFF, text, sizeof text);
    return text;
}

void CloseMessageBox(HWND box) {
    // The message is posted, not sent, so the call returns before the other process has handled
    // it.
    PostMessageA(box, WM_COMMAND, IDOK, 0);
}

void AnswerMessageBox(HWND box, int button) {
    PostMessageA(box, WM_COMMAND, button, 0);
}
