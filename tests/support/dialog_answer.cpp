#include "support/dialog_answer.h"

#include <gtest/gtest.h>

namespace {

// One answerer per thread: the timer procedure finds it here.
thread_local DialogAnswers *current = nullptr;

const UINT TickMilliseconds = 20;
// How long a pressed dialog may stay on screen.
const DWORD CloseMilliseconds = 3000;

std::string captionOf(HWND window) {
    char text[256] = "";
    GetWindowTextA(window, text, sizeof text);
    return text;
}

bool isDialog(HWND window) {
    char kind[32] = "";
    GetClassNameA(window, kind, sizeof kind);
    return lstrcmpA(kind, "#32770") == 0;
}

struct ThreadDialogs {
    const std::set<HWND> *skip;
    bool shownOnly;
    HWND found;
    std::set<HWND> all;
};

BOOL CALLBACK collectDialog(HWND window, LPARAM data) {
    ThreadDialogs *search = reinterpret_cast<ThreadDialogs *>(data);
    if (!isDialog(window))
        return TRUE;
    if (!search->shownOnly) {
        search->all.insert(window);
        return TRUE;
    }
    // The dialog the thread's modal loop runs for: shown, and not disabled
    // by a dialog of its own above it. A dialog box shows itself only once
    // its loop first finds the queue empty, so a tick can come before that.
    if (IsWindowVisible(window) && IsWindowEnabled(window) && !search->skip->count(window)) {
        search->found = window;
        return FALSE;
    }
    return TRUE;
}

std::string describe(HWND dialog) {
    std::string text = "\"" + captionOf(dialog) + "\"";
    std::string message = DialogItemText(dialog, 0xFFFF);
    if (!message.empty())
        text += " saying \"" + message + "\"";
    return text;
}

} // namespace

std::string DialogItemText(HWND dialog, int control) {
    char text[4096] = "";
    GetDlgItemTextA(dialog, control, text, sizeof text);
    return text;
}

DialogAnswers::DialogAnswers(DWORD limit)
    : limit_(limit), thread_(GetCurrentThreadId()), waitingSince_(GetTickCount()) {
    if (current) {
        faults_.push_back("a second DialogAnswers on one thread");
        return;
    }
    // Dialogs already on screen (a page host's own) are not ours to answer.
    ThreadDialogs before = {&known_, false, nullptr, {}};
    EnumThreadWindows(thread_, collectDialog, reinterpret_cast<LPARAM>(&before));
    known_ = before.all;
    current = this;
    timer_ = SetTimer(nullptr, 0, TickMilliseconds, tick);
    if (!timer_)
        faults_.push_back("no timer to answer dialogs with");
}

DialogAnswers::~DialogAnswers() {
    finish();
}

void DialogAnswers::expect(const ExpectedDialog &dialog) {
    if (next_ == expected_.size())
        waitingSince_ = GetTickCount();
    expected_.push_back(dialog);
}

bool DialogAnswers::finish() {
    if (finished_)
        return faults_.empty();
    finished_ = true;
    if (timer_)
        KillTimer(nullptr, timer_);
    if (current == this)
        current = nullptr;
    for (size_t i = next_; i < expected_.size(); ++i)
        faults_.push_back("the dialog \"" + expected_[i].caption + "\" never showed");
    if (faults_.empty())
        return true;
    std::string message = "Dialogs not answered as expected:";
    for (const std::string &fault : faults_)
        message += "\n  " + fault;
    ADD_FAILURE() << message;
    return false;
}

void CALLBACK DialogAnswers::tick(HWND, UINT, UINT_PTR, DWORD) {
    if (current && GetCurrentThreadId() == current->thread_)
        current->answerShownDialog();
}

HWND DialogAnswers::shownDialog() const {
    ThreadDialogs search = {&known_, true, nullptr, {}};
    EnumThreadWindows(thread_, collectDialog, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

void DialogAnswers::answerShownDialog() {
    checkPressedDialogsClosed();
    HWND dialog = shownDialog();
    if (!dialog) {
        if (next_ < expected_.size() && GetTickCount() - waitingSince_ > limit_) {
            faults_.push_back("waited " + std::to_string(limit_) + " ms for the dialog \"" +
                              expected_[next_].caption + "\", which never showed");
            ++next_;
            waitingSince_ = GetTickCount();
        }
        return;
    }
    if (next_ == expected_.size() || captionOf(dialog) != expected_[next_].caption) {
        endUnexpected(dialog);
        return;
    }
    // Taken before the work runs: a dialog the work opens is answered by a
    // tick inside that dialog's loop, against the next expectation.
    ExpectedDialog expected = expected_[next_++];
    waitingSince_ = GetTickCount();
    answer(dialog, expected);
    waitingSince_ = GetTickCount();
}

void DialogAnswers::answer(HWND dialog, const ExpectedDialog &expected) {
    known_.insert(dialog);
    std::string name = "\"" + expected.caption + "\"";
    if (expected.text && DialogItemText(dialog, 0xFFFF) != *expected.text)
        faults_.push_back(name + " said \"" + DialogItemText(dialog, 0xFFFF) + "\", not \"" +
                          *expected.text + "\"");
    if (expected.work)
        expected.work(dialog);
    ++answered_;
    if (!IsWindow(dialog) || !IsWindowVisible(dialog))
        return; // the work closed it
    if (expected.button == 0) {
        SendMessageA(dialog, WM_CLOSE, 0, 0);
    } else {
        HWND button = GetDlgItem(dialog, expected.button);
        if (!button || !IsWindowVisible(button) || !IsWindowEnabled(button)) {
            faults_.push_back(name + " has no enabled button " + std::to_string(expected.button));
            EndDialog(dialog, IDCANCEL);
            return;
        }
        SendMessageA(button, BM_CLICK, 0, 0);
    }
    pressed_.push_back({dialog, expected.button, GetTickCount(), name});
}

// A dialog box hides itself as soon as it is ended; a property sheet only
// once its loop has run again. One still shown a while after its press was
// not closed by it.
void DialogAnswers::checkPressedDialogsClosed() {
    for (size_t i = 0; i < pressed_.size();) {
        const Press &press = pressed_[i];
        if (!IsWindow(press.dialog) || !IsWindowVisible(press.dialog)) {
            pressed_.erase(pressed_.begin() + i);
        } else if (GetTickCount() - press.when > CloseMilliseconds) {
            faults_.push_back("pressing " + std::to_string(press.button) + " did not close " +
                              press.name);
            EndDialog(press.dialog, IDCANCEL);
            pressed_.erase(pressed_.begin() + i);
        } else {
            ++i;
        }
    }
}

void DialogAnswers::endUnexpected(HWND dialog) {
    known_.insert(dialog);
    std::string fault = "an unexpected dialog " + describe(dialog) + " showed";
    if (next_ < expected_.size())
        fault += " while \"" + expected_[next_].caption + "\" was awaited";
    faults_.push_back(fault + "; it was ended");
    EndDialog(dialog, IDCANCEL);
}
