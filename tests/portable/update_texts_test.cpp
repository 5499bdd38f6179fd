// The texts of an update check: the address in "Updates.ini", the query, the
// answer and its signature word, and the progress text.
#include <gtest/gtest.h>

#include "update/update_texts.h"

namespace {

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

TEST(UpdateTexts, QueryCutsTheAddressAndLongAffiliates) {
    EXPECT_EQ("http://a?ver=1.2.3.4&aff=", UpdateQuery("http://a", "1.2.3.4", ""));
    EXPECT_EQ("http://a?ver=1&aff=14characters14", UpdateQuery("http://a", "1", "14characters14"));
    EXPECT_EQ("http://a?ver=1&aff=", UpdateQuery("http://a", "1", "15characters-15"));
    std::string address(200, 'x');
    EXPECT_EQ(std::string(150, 'x') + "?ver=1&aff=", UpdateQuery(address, "1", ""));
}

TEST(UpdateTexts, Answers) {
    struct Case {
        const char *answer;
        UpdateAnswerKind kind;
        const char *address;
        const char *signature;
    } cases[] = {
        {"UPTODATE", AnswerUpToDate, "", ""},
        {"UPTODATE and more", AnswerUpToDate, "", ""},
        {"http://h/s.exe", AnswerNewVersion, "http://h/s.exe", ""},
        {"http://h/s.exe rsa-sha256=ab words", AnswerNewVersion, "http://h/s.exe", "rsa-sha256=ab"},
        {"http://h/s.exe\r\nrsa-sha256=ab", AnswerNewVersion, "http://h/s.exe", ""},
        {"http://h/s.exe  \trsa-sha256=ab\r\n", AnswerNewVersion, "http://h/s.exe",
         "rsa-sha256=ab"},
        {"uptodate", AnswerUnrecognized, "", ""},
        {"<html>", AnswerUnrecognized, "", ""},
        {"", AnswerUnrecognized, "", ""},
    };
    for (const Case &c : cases) {
        UpdateAnswer parsed = ParseUpdateAnswer(c.answer);
        EXPECT_EQ(c.kind, parsed.kind) << c.answer;
        EXPECT_EQ(c.address, parsed.installerAddress) << c.answer;
        EXPECT_EQ(c.signature, parsed.signatureText) << c.answer;
    }
    EXPECT_EQ(AnswerUnrecognized, ParseUpdateAnswer(nullptr).kind);
}

TEST(UpdateTexts, SignatureWords) {
    struct Case {
        const char *word;
        SignatureParse result;
        std::vector<unsigned char> bytes;
    } cases[] = {
        {"", SignatureMissing, {}},
        {"rsa-sha256=00fFa1", SignatureParsed, {0x00, 0xff, 0xa1}},
        {"rsa-sha256=", SignatureMalformed, {}},
        {"rsa-sha256=abc", SignatureMalformed, {}},
        {"rsa-sha256=zz", SignatureMalformed, {}},
        {"sha1=00", SignatureMalformed, {}},
        {"00ff", SignatureMalformed, {}},
    };
    for (const Case &c : cases) {
        std::vector<unsigned char> bytes{1, 2};
        EXPECT_EQ(c.result, ParseSignatureText(c.word, bytes)) << c.word;
        EXPECT_EQ(c.bytes, bytes) << c.word;
    }
    std::vector<unsigned char> bytes;
    EXPECT_EQ(SignatureMalformed,
              ParseSignatureText("rsa-sha256=" + std::string(4098, 'a'), bytes));
}

TEST(UpdateTexts, ProgressTextTakesOneNumber) {
    EXPECT_EQ("Downloaded 42%", FormatWithNumber("Downloaded %d%%", 42));
    EXPECT_EQ("100 % %d %s", FormatWithNumber("%d % %d %s", 100));
    EXPECT_EQ("no number", FormatWithNumber("no number", 5));
    EXPECT_EQ("end %", FormatWithNumber("end %", 5));
}

} // namespace
