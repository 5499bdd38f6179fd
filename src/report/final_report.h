// The final report: what the apply pass did (or what an earlier session did,
// in review mode), written into the results page's rich edit control and, as
// the same text, into the log.
#pragma once

#include <string>
#include <windows.h>

#include "analysis/findings.h"

// The character effects switched before each piece of text. Each switch
// changes only the effects in its mask; nothing else resets them, so the
// look of a piece is the sum of the switches before it.
enum class ReportStyle { Plain, Heading, Note, Item, StartupLocation, StartupEntry };
struct StyleSwitch {
    DWORD mask, effects; // CFM_BOLD 1, CFM_ITALIC 2, CFM_UNDERLINE 4
};
StyleSwitch styleSwitch(ReportStyle style);

// Receives the report piece by piece.
class ReportSink {
  public:
    virtual ~ReportSink() = default;
    virtual void append(const std::string &text, ReportStyle style) = 0;
};

// The report of `findings` in its order: junk files, Internet settings,
// startup programs, registry, system performance. Commands count only when
// their `selected` flag (their outcome, after a pass) is set. `review`: the
// findings are a session loaded from the history file, which keeps the
// names of the broken installations that session removed but not the
// registry page's switch.
void buildFinalReport(const FindingsRecord &findings, ReportSink &sink, bool review = false);

// Appends `text` at the end of the rich edit control with the style's
// switch, and writes it to the log.
void appendReportText(HWND control, const char *text, ReportStyle style);

// Logs the heading, empties the page's report control (1020), writes the
// report into it and scrolls it to the top. In review mode the findings are
// a history session.
void writeFinalReport(const FindingsRecord &findings, HWND page);
