/*
 * Tests how SelectLanguage picks one .lng file from the Languages folder under ModuleDirectory. It
 * prefers a file whose Location line matches the given country, then one for country 244 or 242 in
 * listing order, then the first file that loads, and it logs each load failure in every pass that
 * meets it. UserCountryCode must read the Nation value with 242 as its default, and LocalizeWindow
 * must swap the caption and any control text that names a key of the section. Each fixture test
 * gets its own scratch program folder and captured log.
 */
#include <gtest/gtest.h>

#include "base/globals.h"
#include "base/language.h"
#include "base/handles.h"
#include "support/captured_log.h"
#include "support/registry_fixture.h"
#include "support/scratch_folder.h"

namespace {

// A program folder with its own Languages\ and a captured log.
class LanguageChoice : public ::testing::Test {
  protected:
    void SetUp() override {
        strcpy(ModuleDirectory, folder.path().c_str());
        folder.makeFolder("Languages");
    }

    // The Location line comes before the first section, and the Word value in [Global] tells the
    // test which file was loaded.
    void language(const char *file, int country, const char *word) {
        folder.write(std::string("Languages\\") + file,
                     "Location=" + std::to_string(country) + "\r\n[Global]\r\nWord=" + word + "\r\n");
    }
    // A file whose key line the tests expect to make loading fail and be logged.
    void broken(const char *file) { folder.write(std::string("Languages\\") + file, "[Global]\r\n-x=1\r\n"); }

    // The log as the file holds it ("\r\n" line ends).
    std::string log() { return captured.bytes(); }
    // The names FindFirstFile lists, in its order.
    std::vector<std::string> listing() {
        // Expectations that depend on which file comes first are built from this listing, since
        // FindFirstFile returns names in an order the file system chooses.
        std::vector<std::string> names;
        WIN32_FIND_DATAA found;
        FindHandle search;
        if (!search.first((folder / "Languages\\*.lng").c_str(), found))
            return names;
        do
            names.push_back(found.cFileName);
        while (search.next(found));
        return names;
    }
    static size_t count(const std::string &text, const std::string &part) {
        size_t n = 0;
        // Overlapping matches count too, because the search resumes one character past each hit:
        // "aa" in "aaa" counts 2.
        for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
            ++n;
        return n;
    }

    ScratchFolder folder;
    CapturedLog captured;
};

TEST_F(LanguageChoice, UsersCountryComesFirst) {
    language("a.lng", 244, "us");
    language("b.lng", 7, "seven");
    language("c.lng", 242, "uk");
    ASSERT_TRUE(SelectLanguage(7));
    EXPECT_STREQ(GetText("Global", "Word"), "seven");
    EXPECT_EQ(CountryCode(), 7);
}

TEST_F(LanguageChoice, ThenTheFirstFallbackCountryInListingOrder) {
    language("a.lng", 244, "us");
    language("b.lng", 94, "de");
    language("c.lng", 242, "uk");
    ASSERT_TRUE(SelectLanguage(7));
    std::string expected;
    // The first listed file other than the one for country 94 is the expected pick: a.lng gives
    // "us", c.lng gives "uk".
    for (const std::string &name : listing())
        if (name != "b.lng") {
            expected = name == "a.lng" ? "us" : "uk";
            break;
        }
    EXPECT_EQ(GetText("Global", "Word"), expected);
}

TEST_F(LanguageChoice, ThenTheFirstFileThatLoadsAndEveryFailureIsLogged) {
    broken("bad.lng");
    language("de.lng", 94, "de");
    ASSERT_TRUE(SelectLanguage(7));
    EXPECT_STREQ(GetText("Global", "Word"), "de");
    // The broken file is tried, and logged, in each pass that reaches it.
    size_t failures = count(log(), "! Error while loading language file : bad.lng\r\n");
    std::vector<std::string> names = listing();
    // Both the country pass and the fallback pass reach bad.lng; the last pass reaches it only if
    // it is listed before de.lng, which then loads. That gives 3 failures when bad.lng comes first
    // and 2 otherwise.
    bool badFirst = names[0] == "bad.lng";
    EXPECT_EQ(failures, badFirst ? 3u : 2u);
}

TEST_F(LanguageChoice, NoUsableFileFails) {
    broken("bad.lng");
    EXPECT_FALSE(SelectLanguage(242));
    // One failure for each of the three passes; after that, an empty folder must fail too.
    EXPECT_EQ(count(log(), "! Error while loading language file : bad.lng\r\n"), 3u);
    DeleteFileA((folder / "Languages\\bad.lng").c_str());
    EXPECT_FALSE(SelectLanguage(242)) << "an empty folder";
}

TEST(UserCountry, NationOrTheDefault) {
    RegistryOverride user(HKEY_CURRENT_USER);
    // With no Nation value the default 242 comes back; a 5000-digit value gives 242 as well.
    EXPECT_EQ(UserCountryCode(), 242);
    user.setString("Control Panel\\International\\Geo", "Nation", "94");
    EXPECT_EQ(UserCountryCode(), 94);
    user.setString("Control Panel\\International\\Geo", "Nation", std::string(5000, '7').c_str());
    EXPECT_EQ(UserCountryCode(), 242) << "too long for the buffer";
}

TEST(LocalizeWindow, RelabelsCaptionAndControlsWhoseTextIsAKey) {
    std::string file = "[wizIntro]\r\nwizIntro=Welcome\r\ntop=Hello~there\r\nrbRun=Run\r\n";
    // The texts are parsed straight into Language, so no file or folder is needed; the section
    // name is also the key for the caption.
    ASSERT_TRUE(Language.parse(file.data(), file.size()));
    HWND dialog = CreateWindowExA(0, "STATIC", "caption", WS_POPUP, 0, 0, 200, 200, nullptr,
                                  nullptr, nullptr, nullptr);
    ASSERT_TRUE(dialog);
    HWND top = CreateWindowExA(0, "STATIC", "top", WS_CHILD, 0, 0, 50, 20, dialog, nullptr, nullptr, nullptr);
    HWND run = CreateWindowExA(0, "BUTTON", "rbRun", WS_CHILD | BS_AUTORADIOBUTTON, 0, 30, 50, 20,
                               dialog, nullptr, nullptr, nullptr);
    HWND number = CreateWindowExA(0, "STATIC", "1024", WS_CHILD, 0, 60, 50, 20, dialog, nullptr, nullptr, nullptr);
    HWND unknown = CreateWindowExA(0, "STATIC", "rbReview", WS_CHILD, 0, 90, 50, 20, dialog, nullptr, nullptr, nullptr);

    LocalizeWindow(dialog, "wizIntro");
    char text[64];
    GetWindowTextA(dialog, text, sizeof text);
    EXPECT_STREQ(text, "Welcome");
    GetWindowTextA(top, text, sizeof text);
    // A tilde in the text becomes a line break.
    EXPECT_STREQ(text, "Hello\nthere");
    GetWindowTextA(run, text, sizeof text);
    EXPECT_STREQ(text, "Run");
    GetWindowTextA(number, text, sizeof text);
    EXPECT_STREQ(text, "1024");
    GetWindowTextA(unknown, text, sizeof text);
    EXPECT_STREQ(text, "rbReview") << "a key the file lacks stays visible";

    // A section that does not exist changes nothing, so the caption keeps the text it was given
    // before.
    LocalizeWindow(dialog, "NoSuchSection");
    GetWindowTextA(dialog, text, sizeof text);
    EXPECT_STREQ(text, "Welcome");
    DestroyWindow(dialog);
    // Clears the parsed texts so later tests do not find these keys.
    Language.clear();
}

} // namespace
