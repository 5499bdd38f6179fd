// A wizard page created from its real template outside the wizard, for the
// page tests: an owner window stands in for the frame, and the test sends the
// notifications the sheet would send. The test program links the resource
// script (src/resources/vantrel.rc).
//
//     PageHost files(IDD_FILES, FilesPageProc);
//     files.open();                      // created and made current
//     EXPECT_EQ(files.text(IDC_TEMP_FOUND), "0 KB");
#pragma once

#include <string>
#include <vector>
#include <windows.h>

#include "support/english_texts.h"

class PageHost {
  public:
    // `visible`: the owner and the page are shown, as the sheet shows its
    // current page (pages that ask whether they are current need it).
    PageHost(int dialog, DLGPROC procedure, bool visible = false);
    ~PageHost();
    PageHost(const PageHost &) = delete;
    PageHost &operator=(const PageHost &) = delete;

    // Creates the page (again, when it exists) and sends PSN_SETACTIVE.
    HWND open();
    void close();
    HWND page() const { return page_; }
    HWND owner() const { return owner_; }
    HWND item(int control) const { return GetDlgItem(page_, control); }

    // Sends a notification as the sheet does; returns the page's answer
    // (DWLP_MSGRESULT; 0 lets the sheet go on).
    LONG_PTR notify(UINT code);
    // A button press as the user makes it.
    void click(int control);

    std::string text(int control) const;
    bool enabled(int control) const;
    // The control's own visibility flag (the page itself may be hidden).
    bool visible(int control) const;
    UINT checked(int control) const { return IsDlgButtonChecked(page_, control); }

  private:
    int dialog_;
    DLGPROC procedure_;
    bool visible_;
    HWND owner_ = nullptr;
    HWND page_ = nullptr;
};

// The text of a list view cell.
std::string ListCell(HWND list, int row, int column);
// The column headings of a list view, in order.
std::vector<std::string> ListHeadings(HWND list);
