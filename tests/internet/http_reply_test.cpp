/*
 * Table-driven checks of three parsers: a vendor server address reduced to host and port, a
 * Content-Length value, and the number that starts a server reply. Outputs start as sentinels, so
 * each rejected input is also shown to leave them untouched.
 */
#include <gtest/gtest.h>

#include "base/http_reply.h"

namespace {

TEST(VendorAddress, AcceptsHttpHostAndPortOnly) {
    struct Case {
        const char *text;
        bool valid;
        const char *host;
        unsigned port;
    };
    // Only the http scheme, in any letter case, is accepted. No port means 80, and an explicit
    // port must be digits only and lie in 1..65535. One trailing slash may end the address, but no
    // path may follow, and empty host labels are refused.
    const Case cases[] = {
        {"http://www.kestrova.com", true, "www.kestrova.com", 80},
        {"HTTP://127.0.0.1:8080/", true, "127.0.0.1", 8080},
        {"http://h:65535", true, "h", 65535},
        {"http://h:65536", false, "", 0},
        {"http://h:0", false, "", 0},
        {"http://h:", false, "", 0},
        {"http://h:80x", false, "", 0},
        {"http://", false, "", 0},
        {"http://.", false, "", 0},
        {"http://a..b", false, "", 0},
        {"http://h/path", false, "", 0},
        {"https://h", false, "", 0},
        {"h:80", false, "", 0},
        {"", false, "", 0},
    };
    for (const Case &c : cases) {
        std::string host = "unchanged";
        unsigned port = 1;
        EXPECT_EQ(parseVendorAddress(c.text, host, port), c.valid) << c.text;
        EXPECT_EQ(host, c.valid ? c.host : "unchanged") << c.text;
        EXPECT_EQ(port, c.valid ? c.port : 1u) << c.text;
    }
}

TEST(ContentLength, OnlyDecimalLengthsThatCanBeAllocated) {
    struct Case {
        const char *text;
        bool valid;
        int length;
    };
    // 2147483646, one below INT_MAX, is the largest length accepted; surrounding spaces are
    // allowed, but signs and inner spaces are not.
    const Case cases[] = {
        {"0", true, 0},           {"1024", true, 1024},
        {" 17 ", true, 17},       {"2147483646", true, 2147483646},
        {"2147483647", false, 0}, {"99999999999999999999", false, 0},
        {"-5", false, 0},         {"+5", false, 0},
        {"12abc", false, 0},      {"", false, 0},
        {"abc", false, 0},        {"1 2", false, 0},
    };
    for (const Case &c : cases) {
        int length = -1;
        EXPECT_EQ(parseContentLength(c.text, length), c.valid) << c.text;
        EXPECT_EQ(length, c.valid ? c.length : -1) << c.text;
    }
}

TEST(ReplyNumber, TheDecimalNumberAtTheStart) {
    struct Case {
        const char *reply;
        int number;
    };
    // Leading whitespace, line ends included, and one sign are skipped. A reply that starts with
    // anything else, or a number outside int, gives 0. INT_MIN is written as -2147483647 - 1
    // because 2147483648 alone does not fit an int.
    const Case cases[] = {
        {"64240", 64240},
        {"64240\r\n", 64240},
        {" \t\r\n372300 bytes", 372300},
        {"-1", -1},
        {"+8", 8},
        {"0", 0},
        {"", 0},
        {"abc 64240", 0},
        {"-", 0},
        {"2147483647", 2147483647},
        {"2147483648", 0},
        {"-2147483648", -2147483647 - 1},
        {"99999999999999999999", 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(replyLeadingNumber(c.reply), c.number) << c.reply;
}

} // namespace
