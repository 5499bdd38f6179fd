// The texts of an update check: the address in "Updates.ini", the query, the
// answer and the signed statement in it, versions, and the progress text.
#include <gtest/gtest.h>

#include "update/update_texts.h"

namespace {

// The cases pin down the rules: lines whose first non-blank character is ';' are skipped, and
// leading spaces, tabs and blank lines are skipped. The address ends at the first space, tab or
// line end. Empty text, blank text or comments alone give an empty address.
TEST(UpdateTexts, AddressIsTheFirstWordAfterComments) {
    struct Case {
        const char *file;
        const char *address;
    } cases[] = {
        {"http://a/check.asp", "http://a/check.asp"},
        {"; comment\r\n  http://a/x.asp more words\r\nhttp://b", "http://a/x.asp"},
        {";a\n;b\n\t http://c\tx", "http://c"},
        {"  ; indented comment\nhttp://d", "http://d"},
        {"", ""},
        {" \r\n\t\r\n", ""},
        {"; only a comment", ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.address, UpdateAddressFromText(c.file)) << c.file;
}

// An affiliate of 14 characters is kept, but one of 15 becomes empty. A 200-character address is
// cut to its first 150 characters before "?ver=" is added.
TEST(UpdateTexts, QueryCutsTheAddressAndLongAffiliates) {
    EXPECT_EQ("http://a?ver=1.2.3.4&aff=", UpdateQuery("http://a", "1.2.3.4", ""));
    EXPECT_EQ("http://a?ver=1&aff=14characters14", UpdateQuery("http://a", "1", "14characters14"));
    EXPECT_EQ("http://a?ver=1&aff=", UpdateQuery("http://a", "1", "15characters-15"));
    std::string address(200, 'x');
    EXPECT_EQ(std::string(150, 'x') + "?ver=1&aff=", UpdateQuery(address, "1", ""));
}

// Only the uppercase prefix "UPTODATE" means up to date; lowercase is unrecognized. For a new
// version, the address ends at the first blank. The details are the rest of the first line with
// its leading blanks, and a CRLF ends them: after "s.exe\r\n" they are empty.
TEST(UpdateTexts, Answers) {
    struct Case {
        const char *answer;
        UpdateAnswerKind kind;
        const char *address;
        const char *details;
    } cases[] = {
        {"UPTODATE", AnswerUpToDate, "", ""},
        {"UPTODATE and more", AnswerUpToDate, "", ""},
        {"http://h/s.exe", AnswerNewVersion, "http://h/s.exe", ""},
        {"http://h/s.exe version=1.2.3.4 words", AnswerNewVersion, "http://h/s.exe",
         " version=1.2.3.4 words"},
        {"http://h/s.exe\r\nversion=1.2.3.4", AnswerNewVersion, "http://h/s.exe", ""},
        {"http://h/s.exe  \tsize=1\r\nmore", AnswerNewVersion, "http://h/s.exe", "  \tsize=1"},
        {"uptodate", AnswerUnrecognized, "", ""},
        {"<html>", AnswerUnrecognized, "", ""},
        {"", AnswerUnrecognized, "", ""},
    };
    for (const Case &c : cases) {
        UpdateAnswer parsed = ParseUpdateAnswer(c.answer);
        EXPECT_EQ(c.kind, parsed.kind) << c.answer;
        EXPECT_EQ(c.address, parsed.installerAddress) << c.answer;
        EXPECT_EQ(c.details, parsed.details) << c.answer;
    }
    // A null answer is accepted and gives an unrecognized answer.
    EXPECT_EQ(AnswerUnrecognized, ParseUpdateAnswer(nullptr).kind);
}

// The last hex digit is uppercase; the parsed result is expected in lowercase.
const std::string Sha256 = std::string(63, 'a') + "F";
const std::string Sha1 = std::string(40, '0');
// A complete manifest, and the same with one word replaced.
std::string manifestWith(const std::string &name = "", const std::string &value = "") {
    const char *names[] = {"product", "version",    "size",    "sha256",
                           "sha1",    "rsa-sha256", "rsa-sha1"};
    std::string values[] = {"vantrel", "1.6.0.0", "3000", Sha256, Sha1, "00fFa1", "b2"};
    std::string text;
    // 7 is the length of both arrays.
    for (size_t i = 0; i < 7; ++i)
        text += " " + std::string(names[i]) + "=" + (names[i] == name ? value : values[i]);
    return text;
}

TEST(UpdateTexts, ManifestsAndTheStatementTheyCarry) {
    UpdateManifest manifest;
    // Words after the last field are allowed. The signatures are hex decoded to bytes whatever the
    // letter case, so "00fFa1" gives 00 ff a1.
    ASSERT_EQ(ManifestParsed, ParseUpdateManifest(manifestWith() + " and words", manifest));
    EXPECT_EQ("vantrel", manifest.product);
    EXPECT_EQ("1.6.0.0", manifest.version);
    EXPECT_EQ(3000u, manifest.size);
    EXPECT_EQ(std::string(63, 'a') + "f", manifest.sha256);
    EXPECT_EQ(Sha1, manifest.sha1);
    EXPECT_EQ((std::vector<unsigned char>{0x00, 0xff, 0xa1}), manifest.rsaSha256);
    EXPECT_EQ(std::vector<unsigned char>{0xb2}, manifest.rsaSha1);
    // Exactly what tools/sign-update.sh signs.
    EXPECT_EQ("product=vantrel\nversion=1.6.0.0\nsize=3000\nsha256=" + std::string(63, 'a') +
                  "f\nsha1=" + Sha1 + "\n",
              ManifestStatement(manifest));

    // Each of these is malformed: a field given twice, a missing field, an empty product, a
    // version that does not have four parts, a part with a leading zero, a part above 65535, or a
    // size of 0, with a leading zero, negative or above 2147483647. So are a hash of the wrong
    // length or with non-hex characters, and a signature with an odd hex count, non-hex digits or
    // 4098 digits. Text with no field at all is "missing", not malformed.
    struct Case {
        std::string details;
        ManifestParse result;
    } cases[] = {
        {"", ManifestMissing},
        {" and more words", ManifestMissing},
        {manifestWith("rsa-sha256", "") + " rsa-sha256=ab", ManifestMalformed},
        {" product=vantrel version=1.6.0.0 rsa-sha256=00", ManifestMalformed},
        {manifestWith() + " version=1.6.0.0", ManifestMalformed},
        {manifestWith("version", "1.6.0"), ManifestMalformed},
        {manifestWith("version", "1.06.0.0"), ManifestMalformed},
        {manifestWith("version", "1.65536.0.0"), ManifestMalformed},
        {manifestWith("size", "0"), ManifestMalformed},
        {manifestWith("size", "03000"), ManifestMalformed},
        {manifestWith("size", "2147483648"), ManifestMalformed},
        {manifestWith("size", "-1"), ManifestMalformed},
        {manifestWith("sha256", Sha256 + "0"), ManifestMalformed},
        {manifestWith("sha1", "xyz" + Sha1.substr(3)), ManifestMalformed},
        {manifestWith("rsa-sha256", "abc"), ManifestMalformed},
        {manifestWith("rsa-sha1", "zz"), ManifestMalformed},
        {manifestWith("rsa-sha1", std::string(4098, 'a')), ManifestMalformed},
        {manifestWith("product", ""), ManifestMalformed},
        {manifestWith("size", "2147483647"), ManifestParsed},
        {manifestWith("version", "65535.0.10.0"), ManifestParsed},
    };
    // `manifest` still holds the values from the successful parse above. The check after each
    // failure therefore shows that a failed parse clears its output rather than leaving old fields
    // in it.
    for (const Case &c : cases) {
        EXPECT_EQ(c.result, ParseUpdateManifest(c.details, manifest)) << c.details;
        if (c.result != ManifestParsed)
            EXPECT_TRUE(manifest.rsaSha256.empty() && manifest.version.empty()) << c.details;
    }
}

TEST(UpdateTexts, OnlyALaterVersionIsNewer) {
    struct Case {
        const char *offered, *running;
        bool newer;
    } cases[] = {
        {"1.6.0.0", "1.5.10.0", true},
        {"1.5.10.1", "1.5.10.0", true},
        {"1.10.0.0", "1.9.0.0", true},
        {"1.5.10.0", "1.5.10.0", false},
        {"1.5.0.0", "1.5.10.0", false},
        {"1.5.9.99", "1.5.10.0", false},
        {"0.0.0.1", "(Version Unknown)", true},
        {"0.0.0.0", "0.0.0.0", false},
        {"1.6", "1.5.10.0", false},
        {"", "1.5.10.0", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.newer, VersionIsNewer(c.offered, c.running))
            << c.offered << " against " << c.running;
}

// Only the first %d takes the number and %% becomes %. Anything after the number is copied as
// written, including a lone %, %d and %s. A text without %d comes back unchanged, and a lone
// trailing % stays.
TEST(UpdateTexts, ProgressTextTakesOneNumber) {
    EXPECT_EQ("Downloaded 42%", FormatWithNumber("Downloaded %d%%", 42));
    EXPECT_EQ("100 % %d %s", FormatWithNumber("%d % %d %s", 100));
    EXPECT_EQ("no number", FormatWithNumber("no number", 5));
    EXPECT_EQ("end %", FormatWithNumber("end %", 5));
}

} // namespace
