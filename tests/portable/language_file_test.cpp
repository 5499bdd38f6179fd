/*
 * Tests how LanguageTable reads language file text: a country number from an optional Location
 * line, sections of key=text entries, tilde line breaks and key% references to Global entries.
 * Valid files run as a parameterized suite named after each case, and each broken file must make
 * parse return false. Further tests cover exact lookup, clearing on reload, a clamped country
 * number and a missing file. The last test checks that FormatLanguageText fills %s and %d places
 * only from the strings and numbers passed to it.
 */
#include <gtest/gtest.h>

#include "base/language_file.h"

namespace {

// Lets each case hand a std::string to parse, which takes a pointer and a byte count.
bool parse(LanguageTable &table, const std::string &text) {
    return table.parse(text.data(), text.size());
}

struct Entry {
    const char *section;
    const char *key;
    const char *text;
};

// country is 0 where the file has no Location line; name becomes the suffix of the generated
// test's name.
struct ValidCase {
    const char *name;
    const char *file;
    int country;
    std::vector<Entry> entries;
};

class ValidLanguageFile : public ::testing::TestWithParam<ValidCase> {};

// An entry with empty text checks that text() answers an absent key with an empty string, as in
// CountryLineOnly.
TEST_P(ValidLanguageFile, LoadsWithTheseTexts) {
    const ValidCase &c = GetParam();
    LanguageTable table;
    ASSERT_TRUE(parse(table, c.file));
    EXPECT_EQ(table.countryCode(), c.country);
    for (const Entry &e : c.entries)
        EXPECT_STREQ(table.text(e.section, e.key), e.text) << e.section << " " << e.key;
}

// Worked rows: "Location", a tab, "=  7" gives 7, so blanks around = and before the number are
// skipped, while " first~second " keeps its edge blanks and turns ~ into a newline. In
// ReferenceToLaterGlobal, Cancel% names the Global key Cancel, defined later in the file, and
// resolves to Stop; a reference to a Global key that does not exist gives empty text.
// LaterEntryOfAKeyWins shows a plain entry and a reference for the same key overriding each other
// in file order.
INSTANTIATE_TEST_SUITE_P(
    Format, ValidLanguageFile,
    ::testing::Values(
        ValidCase{"CountryLineOnly", "Location=244\r\n", 244, {{"Global", "x", ""}}},
        ValidCase{"CountryAfterComments",
                  "; comment\r\n\r\n  Location \t=  7\r\n[A]\r\nk=v\r\n",
                  7,
                  {{"A", "k", "v"}}},
        ValidCase{"NoCountryLine", "[A]\r\nk=v", 0, {{"A", "k", "v"}}},
        ValidCase{"BlanksKeptAndTildeBreaksLines",
                  "[A]\r\nk= first~second \r\n",
                  0,
                  {{"A", "k", " first\nsecond "}}},
        ValidCase{"SemicolonInsideTextIsText",
                  "[A]\r\nk=a;b\r\n; a comment\r\nm=c\r\n",
                  0,
                  {{"A", "k", "a;b"}, {"A", "m", "c"}}},
        ValidCase{"LineEndsOfEveryKind",
                  "[A]\rk=1\nm=2\r\nn=3\n\r",
                  0,
                  {{"A", "k", "1"}, {"A", "m", "2"}, {"A", "n", "3"}}},
        ValidCase{"BlanksAroundHeaderAndEquals",
                  "[ A_1 ]\r\nkey_2 \t= text\r\n",
                  0,
                  {{"A_1", "key_2", " text"}}},
        ValidCase{"ReferenceToLaterGlobal",
                  "[Page]\r\nCancel%= Cancel\r\nGone%=Missing\r\n[Global]\r\nCancel=Stop\r\n",
                  0,
                  {{"Page", "Cancel", "Stop"}, {"Page", "Gone", ""}}},
        ValidCase{"SectionGivenTwiceContinues",
                  "[A]\r\nk=1\r\n[B]\r\nx=2\r\n[A]\r\nm=3\r\n",
                  0,
                  {{"A", "k", "1"}, {"A", "m", "3"}, {"B", "x", "2"}}},
        ValidCase{"LaterEntryOfAKeyWins",
                  "[Global]\r\nWord=w\r\n[A]\r\nk=1\r\nk=2\r\nr%=Word\r\nr=text\r\n"
                  "t=text\r\nt%=Word\r\n",
                  0,
                  {{"A", "k", "2"}, {"A", "r", "text"}, {"A", "t", "w"}}},
        ValidCase{"EmptyTextAtEndOfFile", "[A]\r\nk=", 0, {{"A", "k", ""}}}),
    [](const ::testing::TestParamInfo<ValidCase> &info) { return info.param.name; });

// Each file goes to a fresh table, so one rejection cannot affect the next.
TEST(LanguageFile, BrokenFilesFailToLoad) {
    const char *broken[] = {
        "[A]\r\n-key=v\r\n",          // key starting outside the name characters
        "k=v\r\n[A]\r\n",             // entry before any section
        "[ ]\r\nk=v\r\n",             // empty section name
        "[A\r\nk=v\r\n",              // missing "]"
        "[A-B]\r\nk=v\r\n",           // name character that is not allowed
        "[A]\r\nkey text\r\n",        // key without "="
        "[A]\r\nk v=1\r\n",           // blank inside a key
        "Location 244\r\n[A]\r\n",    // country line without "="
        "[A]\r\nk=v\r\n=orphan\r\n",  // empty key inside the file
    };
    for (const char *file : broken) {
        LanguageTable table;
        EXPECT_FALSE(parse(table, file)) << file;
    }
}

// Section and key names both compare with case, and section() answers nullptr for a section the
// file lacks.
TEST(LanguageFile, LookupIsExactAndNeverInserts) {
    LanguageTable table;
    ASSERT_TRUE(parse(table, "[Global]\r\nYes=Yes\r\n"));
    EXPECT_STREQ(table.text("Global", "Yes"), "Yes");
    EXPECT_STREQ(table.text("global", "Yes"), "");
    EXPECT_STREQ(table.text("Global", "yes"), "");
    EXPECT_EQ(table.section("Nothing"), nullptr);
    EXPECT_NE(table.section("Global"), nullptr);
}

// The second file has no Location line and no [A], so country 0 and an empty text show that
// nothing of the first load survives.
TEST(LanguageFile, LoadingAgainClearsTheTable) {
    LanguageTable table;
    ASSERT_TRUE(parse(table, "Location=7\r\n[A]\r\nk=v\r\n"));
    ASSERT_TRUE(parse(table, "[B]\r\nm=w\r\n"));
    EXPECT_EQ(table.countryCode(), 0);
    EXPECT_STREQ(table.text("A", "k"), "");
}

TEST(LanguageFile, CountryNumberOfAtMost29DigitsDoesNotWrap) {
    LanguageTable table;
    ASSERT_TRUE(parse(table, "Location=" + std::string(29, '9') + "\r\n"));
    // 29 nines exceed int, and the parser clamps at 2147483647 instead of wrapping to another
    // value.
    EXPECT_EQ(table.countryCode(), 2147483647);
    // A 30th digit is no longer part of the number: it starts an entry
    // before any section.
    EXPECT_FALSE(parse(table, "Location=" + std::string(30, '9') + "\r\n"));
}

TEST(LanguageFile, MissingFileFailsToLoad) {
    LanguageTable table;
    // load must return false for a path in a folder that does not exist.
    EXPECT_FALSE(table.load("no-such-folder/no-such-file.lng"));
}

// Translated texts are filled by the checked formatter and never used as a
// printf format: whatever a translation holds, the result is plain text.
TEST(LanguageText, PlacesAreFilledOnlyWithTheirArguments) {
    // Every row gets one string and the number 45: each %s takes the next string and each %d the
    // next number, whatever their order. A place with no argument left stays as written, %%
    // becomes %, and any other conversion or a lone % is copied literally.
    struct {
        const char *text, *expected;
    } cases[] = {
        {"%d days. Update %s now?", "45 days. Update Vantrel now?"},
        {"Update %s now? (%d days)", "Update Vantrel now? (45 days)"}, // another order
        {"%s %s %s", "Vantrel %s %s"},                                 // more places than words
        {"%d%% after %d", "45% after %d"},
        {"%n %x %p %ls %.999999f %*d %", "%n %x %p %ls %.999999f %*d %"},
        {"no places", "no places"},
        {"", ""},
    };
    for (auto &c : cases)
        EXPECT_EQ(FormatLanguageText(c.text, {"Vantrel"}, {45}), c.expected) << c.text;
    // Two strings fill two %s places in order, and with no numbers given %d stays as text.
    EXPECT_EQ(FormatLanguageText("%s and %s", {"a", "b"}), "a and b");
    EXPECT_EQ(FormatLanguageText("%d", {}), "%d") << "no number given";
}

} // namespace
