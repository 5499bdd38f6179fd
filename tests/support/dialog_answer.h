// Answering the program's modal dialogs and message boxes in a test, on the
// thread that shows them, as a person at the screen would.
//
// A timer on that thread runs inside the dialog's own message loop: it finds
// the dialog the thread shows, checks its caption (and the message text, when
// given), lets the test read or work the dialog, and presses the answer
// button with BM_CLICK. Nothing crosses threads, so nothing can be lost on the
// way. Every expected dialog has a time limit; a dialog that never shows, one
// that shows unexpected, or a press that does not close it fails the test with
// a message saying so, and a dialog left on screen is ended: a fault shows as
// a red test within seconds, never as a hung suite.
//
//     DialogAnswers user;                     // on the thread that shows them
//     user.expect({"Please confirm", IDYES, readQuestion});
//     host.click(IDC_EMPTY_HISTORY);          // shows the box; answered inside
//     user.finish();                          // fails for each one not answered
//
// Dialogs are answered in the order they are expected; a dialog opened from
// another one's `work` (a message box over a dialog) is simply the next one.
#pragma once

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>
#include <windows.h>

struct ExpectedDialog {
    std::string caption;                 // the window text, exactly
    int button;                          // pressed with BM_CLICK; 0 closes it as its X does
    std::function<void(HWND)> work = {}; // reads or works the dialog first
    std::optional<std::string> text = {}; // when set, the message box's text, exactly
};

class DialogAnswers {
  public:
    // Answers on the calling thread; `limit` is how long each expected dialog
    // may take to show, counted from the answer before it.
    explicit DialogAnswers(DWORD limit = 10000);
    ~DialogAnswers();
    DialogAnswers(const DialogAnswers &) = delete;
    DialogAnswers &operator=(const DialogAnswers &) = delete;

    void expect(const ExpectedDialog &dialog);
    // Stops answering, and fails the test once with every fault seen: a
    // dialog that did not show, one that was not expected, one that a press
    // did not close. True when there was none. The destructor calls it.
    bool finish();
    // How many of the expected dialogs were answered so far.
    size_t answered() const { return answered_; }

  private:
    static void CALLBACK tick(HWND, UINT, UINT_PTR, DWORD);
    void answerShownDialog();
    void answer(HWND dialog, const ExpectedDialog &expected);
    void endUnexpected(HWND dialog);
    void checkPressedDialogsClosed();
    HWND shownDialog() const;

    DWORD limit_;
    DWORD thread_;
    UINT_PTR timer_ = 0;
    bool finished_ = false;
    std::vector<ExpectedDialog> expected_;
    size_t next_ = 0;     // the next expected dialog
    size_t answered_ = 0;
    DWORD waitingSince_;  // when the next one began to be awaited
    std::set<HWND> known_; // dialogs there before, or being answered now
    struct Press {
        HWND dialog;
        int button;
        DWORD when;
        std::string name;
    };
    std::vector<Press> pressed_; // answered, not yet seen closed
    std::vector<std::string> faults_;
};

// The text of a dialog's control (a message box's text is control 0xFFFF).
std::string DialogItemText(HWND dialog, int control);
