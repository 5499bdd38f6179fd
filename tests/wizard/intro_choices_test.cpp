// The introduction page's rules, without its window.
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "base/globals.h"
#include "wizard/intro_choices.h"
#include "resources/resource.h"
#include "support/registry_fixture.h"

namespace {

// Key under HKLM that the settings are read from and written to. Each test redirects HKLM through
// RegistryOverride.
const char Key[] = "Software\\Kestrova\\Vantrel";

TEST(ChoiceList, RowsAndChoicesAccountForThePlaceholder) {
    // The first number is the count of choices and the flag says whether a placeholder row is
    // shown. With the placeholder, row r is choice r-1: row 0 maps to -1, row 4 to choice 3, and
    // row 5 (past 4 choices) to -1. Without it, rows and choices are the same, and -1 maps to -1
    // both ways.
    ChoiceList shown{4, true}, gone{4, false};
    // The placeholder row stands for nothing chosen; the real rows follow it.
    EXPECT_EQ(shown.choiceAt(0), -1);
    EXPECT_EQ(shown.choiceAt(1), 0);
    EXPECT_EQ(shown.choiceAt(4), 3);
    EXPECT_EQ(shown.choiceAt(5), -1);
    EXPECT_EQ(shown.rowOf(-1), 0);
    EXPECT_EQ(shown.rowOf(3), 4);
    EXPECT_EQ(gone.choiceAt(0), 0);
    EXPECT_EQ(gone.choiceAt(3), 3);
    EXPECT_EQ(gone.choiceAt(-1), -1) << "CB_ERR: nothing selected";
    EXPECT_EQ(gone.rowOf(-1), -1);
    EXPECT_EQ(gone.rowOf(2), 2);
}

TEST(IntroSettings, StoredValuesBecomeChoicesAndBadOnesCountAsNotChosen) {
    // Each case gives the DWORDs stored, if any, and the choices that LoadIntroSettings must
    // return for them.
    struct {
        bool stored;
        DWORD connection, speed, schedule;
        int connectionType, maxRate;
        bool scheduled;
        int interval;
    } cases[] = {
        {false, 0, 0, 0, -1, -1, false, 0}, // first start: nothing stored
        {true, 0, 0, 0, -1, -1, false, 0},
        {true, 1, 1, 1, 0, 0, true, 0},
        {true, 4, 5, 3, 3, 4, true, 2},
        {true, 5, 6, 4, -1, -1, true, 0}, // beyond the lists
        {true, 0xFFFFFFFF, 0x80000000, 0xFFFFFFFF, -1, -1, true, 0},
    };
    for (const auto &c : cases) {
        // A fresh override for each case, so values stored by one case are gone before the next is
        // read.
        RegistryOverride machine(HKEY_LOCAL_MACHINE);
        if (c.stored) {
            machine.setDword(Key, "InetConnectionType", c.connection);
            machine.setDword(Key, "MaxRateSpeed", c.speed);
            machine.setDword(Key, "Schedule", c.schedule);
        }
        IntroSettings settings = LoadIntroSettings();
        SCOPED_TRACE(testing::Message() << c.connection << "/" << c.speed << "/" << c.schedule);
        EXPECT_EQ(settings.connectionType, c.connectionType);
        EXPECT_EQ(settings.maxRate, c.maxRate);
        EXPECT_EQ(settings.scheduled, c.scheduled);
        EXPECT_EQ(settings.intervalIndex, c.interval);
        // When nothing is stored, loading must leave all three values absent rather than writing
        // defaults.
        if (!c.stored) {
            EXPECT_FALSE(machine.valueExists(Key, "InetConnectionType"))
                << "reading writes nothing";
            EXPECT_FALSE(machine.valueExists(Key, "MaxRateSpeed"));
            EXPECT_FALSE(machine.valueExists(Key, "Schedule"));
        } else {
            EXPECT_EQ(machine.readDword(Key, "InetConnectionType"), c.connection)
                << "kept as stored";
        }
    }
}

// Choices are stored one-based. PointToPoint, which these tests expect to be stored as 4, is
// therefore choice 3, and max-rate choice 0 is stored as 1. Loading the stored values must give
// back the same choices.
TEST(IntroSettings, ChoicesAreStoredOneBasedAsDwords) {
    RegistryOverride machine(HKEY_LOCAL_MACHINE);
    StoreConnectionType(PointToPoint);
    StoreMaxRate(0);
    std::string data;
    DWORD type = 0;
    ASSERT_TRUE(machine.read(Key, "InetConnectionType", data, &type));
    // The value must be stored as a REG_DWORD, not as a string holding the number.
    EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD));
    EXPECT_EQ(machine.readDword(Key, "InetConnectionType"), 4u);
    EXPECT_EQ(machine.readDword(Key, "MaxRateSpeed"), 1u);
    IntroSettings settings = LoadIntroSettings();
    EXPECT_EQ(settings.connectionType, PointToPoint);
    EXPECT_EQ(settings.maxRate, 0);
}

TEST(UpdatePrompt, AsksOnFirstStartAndWhenACheckIsDue) {
    // The test language file: %s takes the product name, and the "Rem" text also takes a day count
    // through %d.
    const char file[] = "[btnUpdate]\r\n"
                        "AskUpdateNow=Update %s now?\r\n"
                        "AskUpdateNowRem=%d days old. Update %s now?\r\n";
    // The length passed is sizeof minus 1, so the terminating null is not parsed as text.
    ASSERT_TRUE(Language.parse(file, sizeof file - 1));
    struct {
        bool firstRun, due;
        int days;
        const char *text;
    } cases[] = {
        {false, false, -1, ""},
        {false, false, 45, ""},
        {true, false, -1, "Update Kestrova Vantrel now?"},
        {true, true, 45, "Update Kestrova Vantrel now?"}, // the first start wins
        {false, true, 45, "45 days old. Update Kestrova Vantrel now?"},
        {false, true, 0, "0 days old. Update Kestrova Vantrel now?"},
        {false, true, -1, "Update Kestrova Vantrel now?"}, // no date to count from
    };
    // No prompt, given as an empty string, unless this is the first start or a check is due. A day
    // count of -1 falls back to the text without days, and 0 days still uses the text with days.
    for (const auto &c : cases)
        EXPECT_EQ(UpdatePromptText(c.firstRun, c.due, c.days), c.text)
            << c.firstRun << c.due << c.days;
    Language.clear();
}

// A translation whose places differ from the program's (more of them,
// another order, other conversions) must not crash the program as the
// wizard opens: the prompt is plain text either way.
TEST(UpdatePrompt, MalformedTranslationsGiveText) {
    const char file[] = "[btnUpdate]\r\n"
                        "AskUpdateNow=%s%s%s%s%s%s %n %x now?\r\n"
                        "AskUpdateNowRem=Update %s? %d days, %d%%, %s %ls %999999999d\r\n";
    ASSERT_TRUE(Language.parse(file, sizeof file - 1));
    // Only the places the program fills are replaced: the first %s becomes the name and every
    // other directive stays as written. In the second text, %% is the one other sequence that
    // changes, becoming %.
    EXPECT_EQ(UpdatePromptText(true, false, -1), "Kestrova Vantrel%s%s%s%s%s %n %x now?");
    EXPECT_EQ(UpdatePromptText(false, true, 45),
              "Update Kestrova Vantrel? 45 days, %d%, %s %ls %999999999d");
    Language.clear();
}

// Letters, digits and '-' pass through unchanged. Characters such as &, =, space, #, " and the
// byte 0xE9 become uppercase %XX.
TEST(SupportPage, AddressCarriesThePartnerEscapedAndFitsIn255Characters) {
    const std::string base = "http://www.kestrova.com";
    EXPECT_EQ(SupportPageAddress(base, ""), base + "/store/service.asp?Affiliate=");
    EXPECT_EQ(SupportPageAddress(base, "Acme-01"), base + "/store/service.asp?Affiliate=Acme-01");
    // A partner name must not add parameters or leave the address.
    EXPECT_EQ(SupportPageAddress(base, "a&b=c d#\"x\xE9"),
              base + "/store/service.asp?Affiliate=a%26b%3Dc%20d%23%22x%E9");
    // Worked example: the base is 23 characters and "/store/service.asp?Affiliate=" is 29, which
    // makes 52. A 400-q name is cut to 203 q's so that the address is exactly 255 characters.
    std::string longest = SupportPageAddress(base, std::string(400, 'q'));
    EXPECT_EQ(longest.size(), 255u);
    EXPECT_EQ(longest.rfind(base + "/store/service.asp?Affiliate=qqq", 0), 0u);
}

// A scripted connection: the answers of successive probes and of the
// connection-failed dialog.
struct Script {
    // `probes` holds the outcome of each successive probe and `retries` holds the answer to each
    // connection-failed question. `probed` and `asked` count the calls made so far.
    std::vector<bool> probes;
    std::vector<bool> retries;
    size_t probed = 0, asked = 0;
};
// The probe hook takes no argument, so the current script is reached through this global. Each
// case points it at its own Script.
Script *script;
bool scriptedProbe() {
    // Once the script runs out, both hooks return false without advancing their counters, so an
    // unscripted call counts as a failed probe or as Cancel.
    return script->probed < script->probes.size() && script->probes[script->probed++];
}
bool scriptedRetry(void *) {
    return script->asked < script->retries.size() && script->retries[script->asked++];
}

// Worked example: type 1 with probes fail, fail, succeed and retries yes, yes gives 3 probes, 2
// questions and result 1. A success returns the chosen type, giving up returns 0, and types 0 and
// -1 are never probed.
TEST(ConnectionProbe, RetriesUntilAnswerOrGivesUpWithoutInternetTests) {
    struct {
        int type;
        std::vector<bool> probes, retries;
        int result;
        size_t probed, asked;
    } cases[] = {
        {2, {true}, {}, 2, 1, 0},
        {1, {false, false, true}, {true, true}, 1, 3, 2},
        {3, {false, false}, {true, false}, 0, 2, 2}, // Cancel on the second failure
        {2, {false}, {false}, 0, 1, 1},
        {0, {}, {}, 0, 0, 0},  // "no connection": nothing to probe
        {-1, {}, {}, 0, 0, 0}, // nothing chosen counts as no connection
    };
    for (const auto &c : cases) {
        Script run{c.probes, c.retries};
        script = &run;
        EXPECT_EQ(ConfirmConnection(c.type, scriptedProbe, scriptedRetry, nullptr), c.result);
        EXPECT_EQ(run.probed, c.probed);
        EXPECT_EQ(run.asked, c.asked);
    }
}

// PageAfterIntro also sets the review flag: Run clears it and goes to the analysis page, Review
// sets it, and Restore clears it. Both Review and Restore go to the rollback page.
TEST(PageFlow, RunGoesToTheAnalysisAndTheOthersToTheRollbackPage) {
    bool review = true;
    EXPECT_EQ(PageAfterIntro(IntroRun, review), IDD_ANALYSIS);
    EXPECT_FALSE(review);
    EXPECT_EQ(PageAfterIntro(IntroReview, review), IDD_ROLLBACK);
    EXPECT_TRUE(review);
    EXPECT_EQ(PageAfterIntro(IntroRestore, review), IDD_ROLLBACK);
    EXPECT_FALSE(review) << "a restore after a review is no review";
}

} // namespace
