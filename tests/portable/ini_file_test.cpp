#include <gtest/gtest.h>

#include "base/ini_file.h"

namespace {

const char WinIni[] = "; win.ini\r\n"
                      "[windows]\r\n"
                      "load=\r\n"
                      "run=c:\\tools\\agent.exe\r\n"
                      "Beep=yes\r\n"
                      "\r\n"
                      "[Desktop]\r\n"
                      "Wallpaper=(None)\r\n";

struct ReadCase {
    const char *content;
    const char *section;
    const char *key;
    const char *expected;
};

TEST(IniRead, FindsSectionsAndKeysByTheirRules) {
    const ReadCase cases[] = {
        {WinIni, "windows", "run", "c:\\tools\\agent.exe"},
        {WinIni, "WINDOWS", "RUN", "c:\\tools\\agent.exe"}, // case does not matter
        {WinIni, "windows", "load", ""},
        {WinIni, "desktop", "wallpaper", "(None)"},
        {WinIni, "windows", "Wallpaper", ""}, // belongs to another section
        {WinIni, "missing", "run", ""},
        {"[w]\r\nrun =x\r\n", "w", "run", ""},                      // the blank belongs to the key
        {"[w]\r\nrun =x\r\n", "w", "run ", "x"},
        {"[w]\r\n   run=x\r\n", "w", "run", "x"},                   // leading blanks skipped
        {"[w]\r\n;run=x\r\nrun=y\r\n", "w", "run", "y"},            // comment line
        {"[w]\r\na=1\r\n[x]\r\nrun=no\r\n[W]\r\nrun=yes\r\n", "w", "run", "yes"}, // continued
        {"\"[w]\"\r\n[w]\r\nrun=q\r\n", "w", "run", "q"},           // quoted header skipped
        {"; [w]\r\n[v]\r\nrun=no\r\n[w]\r\nrun=c\r\n", "w", "run", "c"}, // commented header
        {"[w]run=same line\r\n", "w", "run", "same line"},
        {"[w]\r\nrun=no line end", "w", "run", "no line end"},
        {"[w", "w", "run", ""},                                     // unterminated header
        {"[w]\r\nrun", "w", "run", ""},                              // key without "="
    };
    for (const ReadCase &c : cases)
        EXPECT_EQ(iniReadFromText(c.content, c.section, c.key), c.expected)
            << c.content << " / " << c.section << " / " << c.key;
}

struct WriteCase {
    const char *name;
    const char *before;
    const char *section;
    const char *key;
    const char *text; // null removes the key
    const char *after;
    const char *previous;
};

TEST(IniWrite, ChangesOnlyTheKeyLine) {
    const WriteCase cases[] = {
        {"replace", "[w]\r\nrun=old\r\nload=x\r\n", "w", "RUN", "new",
         "[w]\r\nRUN=new\r\nload=x\r\n", "old"},
        {"remove keeps the line end", "[w]\r\nrun=old\r\nload=x\r\n", "w", "run", nullptr,
         "[w]\r\n\r\nload=x\r\n", "old"},
        {"insert after the header", "[w]\r\nload=x\r\n", "w", "run", "a.exe",
         "[w]\r\nrun=a.exe\r\nload=x\r\n", ""},
        {"append a missing section", "[d]\r\nx=1\r\n", "windows", "run", "a.exe",
         "[d]\r\nx=1\r\n\r\n[windows]\r\nrun=a.exe\r\n", ""},
        {"removing an absent key changes nothing", "[w]\r\nload=x\r\n", "w", "run", nullptr,
         "[w]\r\nload=x\r\n", ""},
        {"removing from an absent section changes nothing", "[d]\r\n", "w", "run", nullptr,
         "[d]\r\n", ""},
        {"empty file", "", "w", "run", "a", "\r\n[w]\r\nrun=a\r\n", ""},
    };
    for (const WriteCase &c : cases) {
        std::string content = c.before;
        std::string previous = "unset";
        iniWriteToText(content, c.section, c.key, c.text, &previous);
        EXPECT_EQ(content, c.after) << c.name;
        EXPECT_EQ(previous, c.previous) << c.name;
    }
}

} // namespace

namespace {

TEST(IniFile, WritesAndReadsARealFile) {
    std::string path = ::testing::TempDir() + "vantrel-ini-test.ini";
    std::remove(path.c_str());
    bool written = false;

    EXPECT_EQ(IniWriteValue(path.c_str(), "windows", "run", "a.exe", &written), "");
    EXPECT_TRUE(written) << "a missing file is created";
    EXPECT_EQ(IniReadValue(path.c_str(), "windows", "run"), "a.exe");

    EXPECT_EQ(IniWriteValue(path.c_str(), "windows", "run", nullptr, &written), "a.exe");
    EXPECT_TRUE(written);
    EXPECT_EQ(IniReadValue(path.c_str(), "windows", "run"), "");
    std::remove(path.c_str());

    EXPECT_EQ(IniReadValue(path.c_str(), "windows", "run"), "") << "missing file";
}

} // namespace
