// Where long operations report how far they are. The logic sees only this
// interface; ProgressBar is the real one for a progress control.
#pragma once

#include <windows.h>

class ProgressTarget {
  public:
    virtual ~ProgressTarget() = default;
    virtual void setRange(int maximum) = 0; // 0 .. maximum
    virtual void setPosition(int position) = 0;
};

// Sends PBM_SETRANGE32 and PBM_SETPOS to a progress control.
class ProgressBar : public ProgressTarget {
  public:
    explicit ProgressBar(HWND bar) : bar_(bar) {}
    void setRange(int maximum) override;
    void setPosition(int position) override;

  private:
    HWND bar_;
};
