// The blacklist text format and the pattern match, without Windows: built
// natively with sanitizers and into the startup tests under Wine.
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "startup/blacklist.h"

namespace {

// Passes the string's own length, so embedded zeros reach the parser.
std::vector<std::string> parse(const std::string &text) {
    return parseBlacklist(text.data(), text.size());
}

struct ParseCase {
    const char *what;
    std::string text;
    std::vector<std::string> patterns;
};

TEST(BlacklistText, EachLineGivesItsFirstToken) {
    // Each line gives one pattern: the first word, or a quoted run that may hold blanks, with
    // duplicates kept. Words after the first are ignored, but a leading ";" or "#" is part of the
    // pattern. An empty "" adds nothing, and an unclosed quote runs to the line end. A NUL within
    // the given length ends the text even though bytes follow it.
    const ParseCase cases[] = {
        {"plain names, duplicates kept", "a.exe\nb.exe\na.exe\n", {"a.exe", "b.exe", "a.exe"}},
        {"quoted name with blanks, other words ignored",
         "\"Quick Launcher.exe\" starts the launcher\n",
         {"Quick Launcher.exe"}},
        {"the rest of a line is ignored", "tool.exe # a remark\n", {"tool.exe"}},
        {"semicolon and hash lines are patterns too",
         ";comment\n#note here\n",
         {";comment", "#note"}},
        {"no final line end", "a.exe\nlast.exe", {"a.exe", "last.exe"}},
        {"CR alone, CR LF and LF", "a.exe\rb.exe\r\nc.exe\n", {"a.exe", "b.exe", "c.exe"}},
        {"leading white space", "  \t a.exe\n\v\fb.exe", {"a.exe", "b.exe"}},
        {"blank and white-space lines", "\r\n   \r\n\t\n\n", {}},
        {"empty quotes add nothing", "\"\"\nb.exe\n", {"b.exe"}},
        {"unclosed quote ends at the line end",
         "\"Weather Ticker.exe\nb.exe\n",
         {"Weather Ticker.exe", "b.exe"}},
        {"a NUL ends the text", std::string("a.exe\nb.exe\0c.exe\n", 18), {"a.exe", "b.exe"}},
        {"empty text", "", {}},
    };
    for (const ParseCase &c : cases)
        EXPECT_EQ(parse(c.text), c.patterns) << c.what;
}

TEST(BlacklistText, StopsAtTheGivenLength) {
    const char text[] = "a.exe\nb.exe\n";
    // A length of 7 takes "a.exe", the line end and one byte more, so the second pattern is cut to
    // "b"; a null text gives no patterns whatever length is passed.
    EXPECT_EQ(parseBlacklist(text, 7), (std::vector<std::string>{"a.exe", "b"}));
    EXPECT_TRUE(parseBlacklist(nullptr, 5).empty());
}

struct MatchCase {
    const char *command;
    bool matches;
};

TEST(BlacklistMatch, PatternsOccurAnywhereWithoutRegardToCase) {
    // Patterns are plain substrings, not names: "\\vendor\\" matches a folder part, and "app.exe"
    // matches inside "myapp.exe".
    const std::vector<std::string> patterns = {"QTTASK.EXE", "app.exe", "Quick Launcher.exe",
                                               "\\vendor\\"};
    // The double blank in "Quick  Launcher" and the missing "p" in "ap.exe" keep those two from
    // matching; an empty command matches nothing.
    const MatchCase cases[] = {
        {"c:\\program files\\quicktime\\qttask.exe -atboottime", true},
        {"C:\\Tools\\myapp.exe", true},   // plain substring: app.exe in myapp.exe
        {"run.exe --with app.exe", true}, // in the arguments as well
        {"C:\\Program Files\\quick launcher.EXE", true},
        {"D:\\Vendor\\tool.exe", true}, // in the folder part
        {"C:\\Tools\\ap.exe", false},
        {"C:\\Quick  Launcher.exe", false},
        {"", false},
    };
    for (const MatchCase &c : cases)
        EXPECT_EQ(blacklistMatches(c.command, patterns, AsciiCase()), c.matches) << c.command;
    // An empty pattern list matches no command.
    EXPECT_FALSE(blacklistMatches("anything", {}, AsciiCase()));
}

TEST(BlacklistMatch, DoubleByteCharactersAreComparedExactly) {
    // A code page whose lead byte 0x82 is followed by a byte in the range of
    // the capital letters: that second byte must not be lowered.
    ByteCase letters = AsciiCase();
    // Marks 0x82 as a lead byte in an otherwise ASCII-only table.
    letters.lead[0x82] = true;
    // The literal is split so that "A" is not read as a further digit of the hex escape.
    const std::string command = "x\x82"
                                "A.exe";
    // The byte after the lead byte must be equal exactly, while ".exe" against ".EXE" is still
    // compared without regard to case.
    EXPECT_TRUE(blacklistMatches(command,
                                 {"\x82"
                                  "A.EXE"},
                                 letters));
    // With the trail byte compared exactly, "a" does not match "A".
    EXPECT_FALSE(blacklistMatches(command,
                                  {"\x82"
                                   "a.exe"},
                                  letters));
    // Without the lead-byte mark, "A" is an ordinary letter and is lowered, so the same pattern
    // matches.
    EXPECT_TRUE(blacklistMatches(command,
                                 {"\x82"
                                  "a.exe"},
                                 AsciiCase()));
}

} // namespace
