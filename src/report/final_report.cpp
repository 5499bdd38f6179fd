/*
 * Builds the closing report from a FindingsRecord in five fixed sections: junk files, internet
 * settings, startup entries, registry and performance. Each section writes pieces of text with a
 * ReportStyle through a ReportSink. RichEditSink appends each piece to a rich edit control, where
 * styleSwitch turns the style into character-format bits, and appendReportText also copies every
 * piece to the log. writeFinalReport clears the control, builds the report using the global
 * ReviewMode, then scrolls to the top.
 */
#include "report/final_report.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

#include <richedit.h>

#include "base/globals.h"
#include "base/language_file.h"
#include "base/log.h"
#include "base/registry_value.h"
#include "junk_files/junk_file_finder.h"
#include "resources/resource.h"
#include "startup/startup_entries.h"

namespace {

const char Section[] = "Report";

std::string format(const char *pattern, ...) __attribute__((format(gnu_printf, 1, 2)));
// Output longer than 4095 characters is cut off by vsnprintf; the attribute lets the compiler
// check each call's arguments against its pattern.
std::string format(const char *pattern, ...) {
    char buffer[4096];
    va_list arguments;
    va_start(arguments, pattern);
    vsnprintf(buffer, sizeof buffer, pattern, arguments);
    va_end(arguments);
    return buffer;
}

const char *text(const char *key) {
    return GetText(Section, key);
}

std::string hiveName(uint32_t hive) {
    char name[8] = "";
    HiveAbbreviation(HiveKey(hive), name);
    return name;
}

// "HKLM\key\value" of a setting.
std::string settingPath(const RegistryCommand &c) {
    return hiveName(c.hive) + "\\" + fieldText(c.keyPath) + "\\" + fieldText(c.valueName);
}

// Works for any list whose items have a `selected` member, whether it is an int or a bool.
template <class List> int countSelected(const List &list) {
    int count = 0;
    for (const auto &item : list)
        count += item.selected ? 1 : 0;
    return count;
}

std::string kilobytes(unsigned long long bytes) {
    char buffer[32];
    formatKilobytes(buffer, sizeof buffer, bytes);
    return buffer;
}

// Example: files of 100, 200 and 300 bytes with only the second deleted give 200, and `*count`
// goes up by 1.
unsigned long long deletedBytes(const std::vector<JunkFile> &files, int *count = nullptr) {
    unsigned long long total = 0;
    for (const JunkFile &file : files)
        if (file.deleted) {
            total += file.size;
            if (count)
                ++*count;
        }
    return total;
}

// The Recycle Bin and cache appear only as totals; temporary files get a count and size, then one
// underlined line for each deleted path.
void junkSection(const FindingsRecord &findings, ReportSink &sink) {
    const JunkFileLists &junk = findings.JunkFileFindings;
    int tempCount = 0;
    unsigned long long temp = deletedBytes(junk.temp, &tempCount);
    sink.append(format("%s\r\n", text("Temporary_files")), ReportStyle::Heading);
    sink.append(format("%s: %s\r\n%s: %s\r\n%s: %d (%s)\r\n", text("Recycle_Bin_space_removed"),
                       kilobytes(deletedBytes(junk.recbin)).c_str(),
                       text("Internet_Cache_removed"), kilobytes(deletedBytes(junk.cache)).c_str(),
                       text("Temporary_files_deleted"), tempCount, kilobytes(temp).c_str()),
                ReportStyle::Note);
    for (const JunkFile &file : junk.temp)
        if (file.deleted)
            sink.append(format("%s\r\n", fieldText(file.path).c_str()), ReportStyle::Item);
    sink.append("\r\n\r\n", ReportStyle::Plain);
}

// The settings that were changed, each with its label and where it lives.
void settingList(const std::vector<RegistryCommand> &commands, ReportSink &sink) {
    for (const RegistryCommand &c : commands) {
        if (!c.selected)
            continue;
        sink.append(format("%s\r\n", fieldText(c.label).c_str()), ReportStyle::Plain);
        sink.append(format("%s (%s)\r\n", settingPath(c).c_str(), fieldText(c.data).c_str()),
                    ReportStyle::Item);
    }
}

// When ApplyInternetSettings is off, "no changes" is shown whatever is selected. The speed and
// ping lines appear whenever ConnectionType is nonzero, even when no setting was applied.
void internetSection(const FindingsRecord &findings, ReportSink &sink) {
    sink.append(format("%s\r\n", text("Internet_optimization")), ReportStyle::Heading);
    if (!findings.ApplyInternetSettings) {
        sink.append(format("%s\r\n", text("No_changes_made")), ReportStyle::Note);
    } else {
        sink.append(format("%s:%d\r\n", text("Changed_settings"),
                           countSelected(findings.InternetCommands)),
                    ReportStyle::Note);
        settingList(findings.InternetCommands, sink);
    }
    if (findings.ConnectionType != 0) {
        sink.append("\r\n", ReportStyle::Plain);
        sink.append(format("%s = %d %s\r\n", GetText("wizInet", "downloadSpeed"),
                           findings.downloadKbps, GetText("Global", "kbit")),
                    ReportStyle::Plain);
        sink.append(format("%s = %d %s\r\n", GetText("wizInet", "pingTimeout"), findings.pingMs,
                           GetText("Global", "msec")),
                    ReportStyle::Plain);
    }
    sink.append("\r\n\r\n", ReportStyle::Plain);
}

// One startup list: its caption before the first selected entry, the
// entries, and a blank line after; nothing when none is selected.
template <class Entry, class Line>
void startupList(const std::vector<Entry> &list, const char *captionKey, Line line,
                 ReportSink &sink) {
    bool any = false;
    for (const Entry &entry : list) {
        if (!entry.selected)
            continue;
        // The caption is written only once, before the first selected entry, so a list with no
        // selection leaves no trace.
        if (!any) {
            sink.append(text(captionKey), ReportStyle::StartupLocation);
            sink.append("\r\n", ReportStyle::Plain);
            any = true;
        }
        sink.append(line(entry), ReportStyle::StartupEntry);
    }
    if (any)
        sink.append("\r\n", ReportStyle::Plain);
}

void startupSection(const FindingsRecord &findings, ReportSink &sink) {
    const StartupLists &startup = findings.StartupFindings;
    sink.append(format("%s\r\n", text("Setup_optimization")), ReportStyle::Heading);
    // With nothing selected, the section is just its heading and the note.
    if (noStartupEntrySelected(startup)) {
        sink.append(format("%s\r\n\r\n\r\n", text("No_changes_made")), ReportStyle::Note);
        return;
    }
    sink.append(text("startupCaption"), ReportStyle::Item);
    sink.append("\r\n", ReportStyle::Plain);
    auto registryLine = [](const StartupEntry &entry) {
        return format("%s (%s)\r\n", entry.name.c_str(), entry.command.c_str());
    };
    auto iniLine = [](const WinIniEntry &entry) { return format("%s\r\n", entry.name.c_str()); };
    auto folderLine = [](const StartupEntry &entry) {
        return format("%s (%s)\r\n", pathFileName(entry.name, false).c_str(),
                      entry.command.c_str());
    };
    // `place.list` is a pointer to a member of StartupLists, so `startup.*place.list` picks the
    // vector for each entry of the table.
    for (const StartupRegistryList &place : StartupRegistryLists)
        startupList(startup.*place.list, place.locationKey, registryLine, sink);
    startupList(startup.WinIniRunEntries, "WinIniRunEntries", iniLine, sink);
    startupList(startup.WinIniLoadEntries, "WinIniLoadEntries", iniLine, sink);
    startupList(startup.LocalSMEntries, "LocalSMEntries", folderLine, sink);
    startupList(startup.CommonSMEntries, "CommonSMEntries", folderLine, sink);
    sink.append("\r\n", ReportStyle::Plain);
}

// Broken programs are listed when the removal switch is on, or in review mode regardless of the
// switch, and only those both invalid and selected. Example: switch off, not review, two selected
// broken programs and no selected COM record give just "No_changes_made".
void registrySection(const FindingsRecord &findings, bool review, ReportSink &sink) {
    sink.append(format("%s\r\n", text("Registry_optimization")), ReportStyle::Heading);
    struct ComList {
        const std::vector<RegistryCommand> *commands;
        const char *key;
    };
    const ComList lists[] = {{&findings.InvalidClsids, "Invalid_CLSID_entries_deleted"},
                             {&findings.InvalidProgIds, "Invalid_ProgID_entries_deleted"},
                             {&findings.InvalidTypeLibs, "Invalid_TypeLib_entries_deleted"},
                             {&findings.InvalidInterfaces, "Invalid_Interface_entries_deleted"}};
    const BrokenProgramList &broken = findings.BrokenPrograms;
    bool brokenRemoved = false;
    if (broken.RemoveBrokenPrograms || review)
        for (const InstalledProgram &program : broken.programs)
            if (!program.valid && program.selected)
                brokenRemoved = true;
    int total = 0;
    for (const ComList &list : lists)
        total += countSelected(*list.commands);
    if (total == 0 && !brokenRemoved) {
        sink.append(format("%s\r\n\r\n\r\n", text("No_changes_made")), ReportStyle::Note);
        return;
    }
    // Each COM list that has a selected record gets its note, then one hive-abbreviated key path
    // per selected record.
    for (const ComList &list : lists) {
        if (!countSelected(*list.commands))
            continue;
        sink.append(format("%s\r\n", text(list.key)), ReportStyle::Note);
        for (const RegistryCommand &c : *list.commands)
            if (c.selected)
                sink.append(hiveName(c.hive) + "\\" + fieldText(c.keyPath) + "\r\n",
                            ReportStyle::Plain);
        sink.append("\r\n", ReportStyle::Plain);
    }
    if (brokenRemoved) {
        sink.append(format("%s\r\n", text("Broken_progs_deleted")), ReportStyle::Note);
        for (const InstalledProgram &program : broken.programs)
            if (!program.valid && program.selected)
                sink.append(format("%s\r\n", program.displayName.c_str()), ReportStyle::Item);
    }
    sink.append("\r\n", ReportStyle::Plain);
}

// The count of selected performance commands decides between the note and the full list.
void performanceSection(const FindingsRecord &findings, ReportSink &sink) {
    sink.append(format("%s\r\n", text("System_perfomance")), ReportStyle::Heading);
    int count = countSelected(findings.PerformanceCommands);
    if (count == 0) {
        sink.append(format("%s\r\n\r\n\r\n", text("No_changes_made")), ReportStyle::Note);
        return;
    }
    sink.append(format("%s:%d\r\n", text("Fix_Improvements"), count), ReportStyle::Note);
    settingList(findings.PerformanceCommands, sink);
    sink.append("\r\n\r\n", ReportStyle::Plain);
}

class RichEditSink : public ReportSink {
  public:
    explicit RichEditSink(HWND control) : control_(control) {}
    // Every section goes through appendReportText, so the formatting and the log copy are the same
    // for all of them.
    void append(const std::string &text, ReportStyle style) override {
        appendReportText(control_, text.c_str(), style);
    }

  private:
    HWND control_;
};

} // namespace

// The mask names the attributes to set and the effects those that are turned on. StartupLocation
// turns italic on and underline off, StartupEntry the reverse; Plain sets no attribute.
StyleSwitch styleSwitch(ReportStyle style) {
    switch (style) {
    case ReportStyle::Heading:
        return {CFM_BOLD, CFE_BOLD};
    case ReportStyle::Note:
        return {CFM_ITALIC, CFE_ITALIC};
    case ReportStyle::Item:
        return {CFM_UNDERLINE, CFE_UNDERLINE};
    case ReportStyle::StartupLocation:
        return {CFM_ITALIC | CFM_UNDERLINE, CFE_ITALIC};
    case ReportStyle::StartupEntry:
        return {CFM_ITALIC | CFM_UNDERLINE, CFE_UNDERLINE};
    case ReportStyle::Plain:
        break;
    }
    return {0, 0};
}

void buildFinalReport(const FindingsRecord &findings, ReportSink &sink, bool review) {
    // Sections are always written in this order; `review` matters only for the registry section.
    junkSection(findings, sink);
    internetSection(findings, sink);
    startupSection(findings, sink);
    registrySection(findings, review, sink);
    performanceSection(findings, sink);
}

void appendReportText(HWND control, const char *text, ReportStyle style) {
    // Moves the caret to the end, sets the format on that empty selection, then replaces the
    // selection with the ANSI text, so the new text takes that format.
    LRESULT length = SendMessageA(control, WM_GETTEXTLENGTH, 0, 0);
    SendMessageA(control, EM_SETSEL, length, length);
    CHARFORMAT2A format = {};
    static_assert(sizeof format == 84, "the rich edit 2.0 character format is 84 bytes");
    format.cbSize = sizeof format;
    StyleSwitch bits = styleSwitch(style);
    format.dwMask = bits.mask;
    format.dwEffects = bits.effects;
    SendMessageA(control, EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&format));
    SETTEXTEX replace = {ST_SELECTION, CP_ACP};
    SendMessageA(control, EM_SETTEXTEX, reinterpret_cast<WPARAM>(&replace),
                 reinterpret_cast<LPARAM>(text));
    // The log is a text stream: its line ends are written as "\n".
    std::string line;
    // Drops a '\r' only when a '\n' follows it: "a\r\nb" becomes "a\nb", and a lone '\r' is kept.
    for (const char *p = text; *p; ++p)
        if (!(p[0] == '\r' && p[1] == '\n'))
            line += *p;
    LogWriteText(line.c_str());
}

void writeFinalReport(const FindingsRecord &findings, HWND page) {
    LogWrite("\n-- Final Report --\n");
    HWND control = GetDlgItem(page, IDC_REPORT);
    SetWindowTextA(control, "");
    RichEditSink sink(control);
    buildFinalReport(findings, sink, ReviewMode);
    // Start -1 removes the selection, then the control scrolls back to the first line.
    SendMessageA(control, EM_SETSEL, static_cast<WPARAM>(-1), 0);
    SendMessageA(control, WM_VSCROLL, SB_TOP, 0);
}
