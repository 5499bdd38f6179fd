// Starts the real program and watches its windows, for tests of the whole
// start-up.
#pragma once

#include <string>
#include <windows.h>

class RunningProgram {
  public:
    // Starts `exePath` with `arguments` (the command line after the program).
    RunningProgram(const std::string &exePath, const std::string &arguments);
    ~RunningProgram(); // ends the process if it still runs
    RunningProgram(const RunningProgram &) = delete;
    RunningProgram &operator=(const RunningProgram &) = delete;

    bool started() const { return process_ != nullptr; }
    // Waits for the process to end; false on time-out.
    bool waitForExit(DWORD milliseconds, DWORD *exitCode = nullptr);
    // A visible top-level window of the process with this caption, or null
    // after the time-out.
    HWND waitForWindow(const char *caption, DWORD milliseconds);
    // The same for a message box whose text contains `text` (null: any).
    HWND waitForMessageBox(const char *caption, const char *text, DWORD milliseconds);

  private:
    HANDLE process_ = nullptr;
    DWORD processId_ = 0;
};

// The text of a message box (its static control); "" when there is none.
std::string MessageBoxText(HWND box);
// Presses the message box's default button.
void CloseMessageBox(HWND box);
// Presses one of its buttons (IDYES, IDNO, ...).
void AnswerMessageBox(HWND box, int button);
