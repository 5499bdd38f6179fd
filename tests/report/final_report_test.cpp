// The final report written into a real rich edit control: its text exactly,
// the style switches at a few places, the same text in the log; and the
// results page around it.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <richedit.h>

#include "analysis/findings.h"
#include "base/globals.h"
#include "base/language_file.h"
#include "changes/apply_pass.h"
#include "changes/session_codec.h"
#include "changes/session_files.h"
#include "report/final_report.h"
#include "report/results_page.h"
#include "resources/resource.h"
#include "support/captured_log.h"
#include "support/page_host.h"
#include "support/recording_views.h"
#include "support/scratch_folder.h"
#include "wizard/wizard_hooks.h"

namespace {

// Builds a set-value command from an empty one: setField fills each fixed-size text field. Callers
// change `command` afterwards where they need a key-tree deletion instead.
RegistryCommand command(uint32_t hive, const char *keyPath, const char *valueName,
                        const char *data, const char *label, uint8_t selected) {
    RegistryCommand c = emptyCommand();
    c.selected = selected;
    c.command = CommandSetValue;
    c.hive = hive;
    setField(c.keyPath, keyPath);
    setField(c.valueName, valueName);
    setField(c.data, data);
    setField(c.label, label);
    return c;
}

// A selected junk file whose `deleted` flag says whether the pass removed it. The report counts
// and lists deleted files only.
JunkFile junk(const char *path, unsigned long long size, bool deleted) {
    JunkFile file = emptyJunkFile();
    file.selected = 1;
    setField(file.path, path);
    file.size = size;
    file.deleted = deleted ? 1 : 0;
    return file;
}

// Something of every kind a pass changes, failures included.
FindingsRecord sampleFindings() {
    FindingsRecord f;
    // Of the three temp files only a.tmp and b.tmp were deleted, so the report says 2 files. Their
    // 3000 + 2000 = 5000 bytes appear as 4 KB in SampleReport, so the figure is rounded down.
    f.JunkFileFindings.temp = {junk("C:\\Temp\\a.tmp", 3000, true),
                               junk("C:\\Temp\\b.tmp", 2000, true),
                               junk("C:\\Temp\\locked.tmp", 9000, false)};
    // 10240 bytes is exactly 10 KB, the figure SampleReport expects for the Recycle Bins.
    f.JunkFileFindings.recbin = {junk("C:\\", 10240, true)};
    f.ApplyInternetSettings = true;
    // Only the selected command counts as a change. The MTU line is reported and "Failed one"
    // (selected 0) is not, which gives "Settings changed:1".
    f.InternetCommands = {
        command(HiveLocalMachine, "System\\Tcp", "MTU", "576", "Largest packet", 1),
        command(HiveLocalMachine, "System\\Tcp", "Failed", "1", "Failed one", 0)};
    // A nonzero connection type adds the download speed and ping lines.
    // ConnectionFiguresOnlyWithAConnection checks that type 0 leaves them out.
    f.ConnectionType = 2;
    f.downloadKbps = 512;
    f.pingMs = 40;
    // Only entries whose first field is true appear as disabled: Nag is listed and Kept is not.
    f.StartupFindings.CURun = {{true, "Nag", "nag.exe /s"}, {false, "Kept", "kept.exe"}};
    f.StartupFindings.WinIniLoadEntries = {{true, "C:\\old\\load.exe"}};
    f.StartupFindings.LocalSMEntries = {{true, "C:\\Menu\\Startup\\Tool.lnk", "C:\\tool.exe"}};
    // A deleted class registration is reported as the hive prefix plus key path,
    // HKCR\CLSID\{1}\InprocServer32, with no value name.
    RegistryCommand clsid = command(HiveClassesRoot, "CLSID\\{1}\\InprocServer32", "", "", "", 1);
    clsid.command = CommandDeleteKeyTree;
    f.InvalidClsids = {clsid};
    // An invalid, selected program, with RemoveBrokenPrograms set, shows its display name under
    // "Broken installations removed".
    InstalledProgram gone;
    gone.valid = false;
    gone.selected = true;
    gone.keyName = "Gone";
    gone.displayName = "Gone Program";
    f.BrokenPrograms.programs = {gone};
    f.BrokenPrograms.RemoveBrokenPrograms = true;
    return f;
}

// The exact text the control must hold for sampleFindings, with CRLF line ends. Each section is
// followed by blank lines. System performance says "No changes were made." because sampleFindings
// sets nothing for it.
const char SampleReport[] =
    "Junk files\r\n"
    "Recycle Bins emptied: 10 KB\r\n"
    "Internet cache removed: 0 KB\r\n"
    "Temporary files deleted: 2 (4 KB)\r\n"
    "C:\\Temp\\a.tmp\r\n"
    "C:\\Temp\\b.tmp\r\n"
    "\r\n\r\n"
    "Internet settings\r\n"
    "Settings changed:1\r\n"
    "Largest packet\r\n"
    "HKLM\\System\\Tcp\\MTU (576)\r\n"
    "\r\n"
    "Download speed = 512 kbit/s\r\n"
    "Ping time = 40 ms\r\n"
    "\r\n\r\n"
    "Startup programs\r\n"
    "Startup programs disabled:\r\n"
    "Run key (current user)\r\n"
    "Nag (nag.exe /s)\r\n"
    "\r\n"
    "win.ini, load line\r\n"
    "C:\\old\\load.exe\r\n"
    "\r\n"
    "Startup folder (current user)\r\n"
    "Tool (C:\\tool.exe)\r\n"
    "\r\n"
    "\r\n"
    "Registry\r\n"
    "Invalid class registrations removed (CLSID):\r\n"
    "HKCR\\CLSID\\{1}\\InprocServer32\r\n"
    "\r\n"
    "Broken installations removed:\r\n"
    "Gone Program\r\n"
    "\r\n"
    "System performance\r\n"
    "No changes were made.\r\n\r\n\r\n";

// The report when nothing was done. The junk section still gives its three totals at zero, and
// every other section says "No changes were made."
const char NothingChanged[] = "Junk files\r\n"
                              "Recycle Bins emptied: 0 KB\r\n"
                              "Internet cache removed: 0 KB\r\n"
                              "Temporary files deleted: 0 (0 KB)\r\n"
                              "\r\n\r\n"
                              "Internet settings\r\n"
                              "No changes were made.\r\n"
                              "\r\n\r\n"
                              "Startup programs\r\n"
                              "No changes were made.\r\n\r\n\r\n"
                              "Registry\r\n"
                              "No changes were made.\r\n\r\n\r\n"
                              "System performance\r\n"
                              "No changes were made.\r\n\r\n\r\n";

// Keeps only the report's text and ignores each piece's style, for tests that compare text alone.
struct TextSink : ReportSink {
    void append(const std::string &piece, ReportStyle) override { text += piece; }
    std::string text;
};

// Asks for the length with the same CRLF counting used for the copy, adds one byte for the
// terminator, then cuts the string at the first null so no unused buffer bytes remain.
std::string controlText(HWND control) {
    GETTEXTLENGTHEX length = {GTL_USECRLF | GTL_PRECISE, CP_ACP};
    LRESULT size = SendMessageA(control, EM_GETTEXTLENGTHEX, reinterpret_cast<WPARAM>(&length), 0);
    std::string text(static_cast<size_t>(size) + 1, '\0');
    GETTEXTEX get = {static_cast<DWORD>(text.size()), GT_USECRLF, CP_ACP, nullptr, nullptr};
    SendMessageA(control, EM_GETTEXTEX, reinterpret_cast<WPARAM>(&get),
                 reinterpret_cast<LPARAM>(&text[0]));
    text.resize(strlen(text.c_str()));
    return text;
}

// The effects (CFE_BOLD 1, CFE_ITALIC 2, CFE_UNDERLINE 4) of the character
// that starts `piece`, found after `after` in the control's text.
DWORD effectsAt(HWND control, const std::string &piece, const std::string &after = "") {
    // Unlike controlText, this reads without GT_USECRLF. The found offsets then count each line
    // end as one character, as the control's own positions do, which EM_SETSEL needs.
    GETTEXTLENGTHEX length = {GTL_PRECISE, CP_ACP};
    LRESULT size = SendMessageA(control, EM_GETTEXTLENGTHEX, reinterpret_cast<WPARAM>(&length), 0);
    std::string text(static_cast<size_t>(size) + 1, '\0');
    GETTEXTEX get = {static_cast<DWORD>(text.size()), GT_DEFAULT, CP_ACP, nullptr, nullptr};
    SendMessageA(control, EM_GETTEXTEX, reinterpret_cast<WPARAM>(&get),
                 reinterpret_cast<LPARAM>(&text[0]));
    // If `after` is not found, the search for `piece` starts at the beginning. An empty `after` is
    // found at 0.
    size_t start = text.find(after);
    size_t at = text.find(piece, start == std::string::npos ? 0 : start);
    EXPECT_NE(at, std::string::npos) << piece;
    // Selects only the piece's first character, so that EM_GETCHARFORMAT with SCF_SELECTION
    // reports that character's format.
    SendMessageA(control, EM_SETSEL, at, at + 1);
    CHARFORMAT2A format = {};
    format.cbSize = sizeof format;
    SendMessageA(control, EM_GETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&format));
    return format.dwEffects & (CFE_BOLD | CFE_ITALIC | CFE_UNDERLINE);
}

// Each test starts with English texts and riched20.dll loaded, so the dialog's rich edit control
// can be created. Review mode is off and no reboot is pending. The captured log collects what the
// code logs.
class ReportTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(UseEnglishTexts());
        ASSERT_TRUE(LoadLibraryA("riched20.dll"));
        ReviewMode = false;
        rebootNeeded = false;
    }
    CapturedLog log;
};

TEST_F(ReportTest, TheReportInTheControlHasItsTextStylesAndLogCopy) {
    Findings = sampleFindings();
    // Opening the results page builds the report from the global Findings into IDC_REPORT and
    // writes it to the log.
    PageHost host(IDD_RESULTS, ResultsPageProc);
    host.open();
    HWND control = host.item(IDC_REPORT);

    EXPECT_EQ(controlText(control), SampleReport);
    // The log copy is the same text with each CRLF cut to LF: every pass erases the CR of the
    // first remaining pair, behind a "-- Final Report --" heading.
    std::string expectedLog = SampleReport;
    for (size_t at; (at = expectedLog.find("\r\n")) != std::string::npos;)
        expectedLog.erase(at, 1);
    EXPECT_EQ(log.take(), "\n-- Final Report --\n" + expectedLog);

    // Each piece carries its style's switch: the effects in the switch's mask
    // are as the switch says. (What the other effects show is the control's
    // own: they stay as the insertion point had them.)
    const DWORD B = CFE_BOLD, I = CFE_ITALIC, U = CFE_UNDERLINE;
    struct Piece {
        const char *text;
        DWORD mask, effects;
    };
    // Each entry gives a piece, the effects its style's switch controls, and those it turns on.
    // For example, "Run key" has italic on and underline off, while its entry "Nag (" has
    // underline on and italic off.
    const Piece pieces[] = {
        {"Junk files", B, B},         {"Recycle Bins", I, I},      {"C:\\Temp\\a.tmp", U, U},
        {"Internet settings", B, B},  {"Settings changed", I, I},  {"HKLM\\System", U, U},
        {"Startup programs disabled", U, U}, {"Run key", I | U, I}, {"Nag (", I | U, U},
        {"Tool (", I | U, U},         {"Broken installations", I, I}, {"Gone Program", U, U},
    };
    for (const Piece &piece : pieces)
        EXPECT_EQ(effectsAt(control, piece.text) & piece.mask, piece.effects) << piece.text;
    // No style, Plain included, may set an effect its switch does not also mask.
    for (ReportStyle style : {ReportStyle::Heading, ReportStyle::Note, ReportStyle::Item,
                              ReportStyle::Plain, ReportStyle::StartupLocation,
                              ReportStyle::StartupEntry}) {
        StyleSwitch bits = styleSwitch(style);
        EXPECT_EQ(bits.effects & ~bits.mask, 0u) << "effects only within the mask";
    }
    // Resets the global Findings so later tests do not start from the sample.
    Findings = FindingsRecord();
}

TEST_F(ReportTest, EachSectionSaysWhenNothingWasChanged) {
    struct Case {
        const char *what;
        FindingsRecord findings;
    };
    FindingsRecord empty;
    empty.ApplyInternetSettings = false;
    empty.ConnectionType = 0;
    // A pass whose undo data could not be written clears every selection.
    FindingsRecord refused = sampleFindings();
    for (JunkFile &file : refused.JunkFileFindings.temp)
        file.deleted = 0;
    refused.JunkFileFindings.recbin[0].deleted = 0;
    refused.ConnectionType = 0;
    // RollbackFilePath is a global char buffer; the missing "missing" subfolder makes writing the
    // undo data fail.
    strcpy(RollbackFilePath, (ScratchFolder() / "missing\\datarbk.dat").c_str());
    SilentApplyView view;
    RollbackSession session;
    ASSERT_FALSE(runApplyPass(refused, session, view));
    // Both the empty record and the refused pass must produce NothingChanged exactly.
    const Case cases[] = {{"nothing found", empty}, {"undo data not written", refused}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TextSink sink;
        buildFinalReport(c.findings, sink);
        EXPECT_EQ(sink.text, NothingChanged);
    }
}

// A history file may hold key paths and value names that fill their fields
// to the last byte, with no terminator: each is read to its field's end and
// no further.
TEST_F(ReportTest, FieldsWithoutATerminatorEndAtTheirFieldsEnd) {
    FindingsRecord f;
    f.ConnectionType = 0;
    f.ApplyInternetSettings = true;
    RegistryCommand setting = command(HiveLocalMachine, "System\\Tcp", "", "576", "MTU", 1);
    // The value name's field is filled to its last byte with no terminator. The expected text has
    // 260 N's, the field's size, followed directly by " (576)".
    memset(setting.valueName, 'N', sizeof setting.valueName);
    RegistryCommand clsid = command(HiveClassesRoot, "", "after", "", "", 1);
    clsid.command = CommandDeleteKeyTree;
    // The key path's field is filled with no terminator. The expected line ends after 520 K's, so
    // the neighbouring value name "after" must not leak into it.
    memset(clsid.keyPath, 'K', sizeof clsid.keyPath);
    f.InternetCommands = {setting};
    f.InvalidClsids = {clsid};
    TextSink sink;
    buildFinalReport(f, sink);
    EXPECT_NE(sink.text.find("HKLM\\System\\Tcp\\" + std::string(260, 'N') + " (576)\r\n"),
              std::string::npos)
        << sink.text;
    EXPECT_NE(sink.text.find("HKCR\\" + std::string(520, 'K') + "\r\n"), std::string::npos)
        << sink.text;
}

TEST_F(ReportTest, ConnectionFiguresOnlyWithAConnection) {
    FindingsRecord f = sampleFindings();
    // With connection type 0 the speed and ping lines vanish, and the changed setting's label
    // still follows the count directly.
    f.ConnectionType = 0;
    TextSink sink;
    buildFinalReport(f, sink);
    EXPECT_EQ(sink.text.find("Download speed"), std::string::npos);
    EXPECT_EQ(sink.text.find("Ping time"), std::string::npos);
    EXPECT_NE(sink.text.find("Settings changed:1\r\nLargest packet"), std::string::npos);
}

// Review mode: the session read back from the history file reports what was
// done as it did after the pass.
TEST_F(ReportTest, AReviewedSessionReportsLikeThePass) {
    // The sample is encoded as one history session, preceded by the file header, and decoded back.
    // Its report built in review mode must equal the report built after the pass.
    FindingsRecord applied = sampleFindings();
    ByteSink image;
    encodeHistorySession(SessionTime{}, applied, image);
    std::string file = std::string(SessionFileHeader, SessionFileHeaderSize) + image.bytes;
    std::vector<HistorySession> sessions;
    ASSERT_TRUE(decodeHistoryFile(file.data(), file.size(), sessions));
    ASSERT_EQ(sessions.size(), 1u);
    FindingsRecord reviewed = sessions[0].findings;
    reviewed.ConnectionType = applied.ConnectionType; // kept from the introduction page

    TextSink pass, review;
    buildFinalReport(applied, pass);
    buildFinalReport(reviewed, review, true);
    EXPECT_EQ(review.text, pass.text);
    EXPECT_NE(review.text.find("Broken installations removed:\r\nGone Program\r\n"),
              std::string::npos);
}

// Collects the addresses the page asks to open while recordOpen is installed as OpenInBrowser.
std::vector<std::string> opened;
void recordOpen(const char *address) {
    opened.push_back(address);
}

TEST_F(ReportTest, ThePageOffersTheWebSiteAndFinishOnly) {
    Findings = FindingsRecord();
    opened.clear();
    // OpenInBrowser is restored right after the click, before any ASSERT can return early and
    // leave recordOpen installed.
    void (*browser)(const char *) = OpenInBrowser;
    OpenInBrowser = recordOpen;
    PageHost host(IDD_RESULTS, ResultsPageProc);
    host.open();
    EXPECT_EQ(host.text(IDC_GO), "Visit our web site");
    EXPECT_EQ(host.text(IDC_ADD_FAVORITE), "Add to Favorites");
    host.click(IDC_GO);
    OpenInBrowser = browser;
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], vendorWebSite());
    EXPECT_EQ(opened[0].rfind("http://", 0), 0u);
    // Returning -1 to PSN_WIZBACK refuses the Back step. In review mode the page goes back to
    // IDD_ROLLBACK instead.
    EXPECT_EQ(host.notify(PSN_WIZBACK), -1) << "no way back after a pass";
    ReviewMode = true;
    EXPECT_EQ(host.notify(PSN_WIZBACK), IDD_ROLLBACK) << "a review goes back to its list";
    ReviewMode = false;
}

TEST_F(ReportTest, TheFavoritesShortcutIsMadeOnceAndLeftAlone) {
    ScratchFolder favorites;
    // The shortcut file ends with a null byte after the URL. A second call finds an existing file,
    // returns false and leaves its content unchanged.
    EXPECT_TRUE(createWebShortcut(favorites.path()));
    std::string made = ReadFileBytes(favorites / "Kestrova.url");
    EXPECT_EQ(made, "[InternetShortcut]\nURL=" + vendorWebSite() + std::string(1, '\0'));

    favorites.write("Kestrova.url", "[InternetShortcut]\nURL=http://mine/");
    EXPECT_FALSE(createWebShortcut(favorites.path()));
    EXPECT_EQ(ReadFileBytes(favorites / "Kestrova.url"), "[InternetShortcut]\nURL=http://mine/");
}

} // namespace
