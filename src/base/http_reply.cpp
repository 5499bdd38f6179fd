/*
 * Parses text from the vendor's server with its own ASCII character tests, byte by byte in one
 * forward pass. parseVendorAddress checks the scheme, host, optional port and one optional slash,
 * and writes its outputs only once all of them pass. Both number readers add up digits in a 64-bit
 * value and stop as soon as it passes their bound, so the sum never overflows.
 */
#include "base/http_reply.h"

#include <cstring>

namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}
bool isBlank(char c) {
    return c == ' ' || c == '\t';
}
bool isSpace(char c) {
    return isBlank(c) || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

bool isHostCharacter(char c) {
    return isDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-' || c == '.';
}

} // namespace

bool parseVendorAddress(const char *text, std::string &host, unsigned &port) {
    const char scheme[] = "http://";
    const size_t schemeLength = sizeof scheme - 1;
    // The length check lets the scheme loop below read seven bytes without passing a short
    // string's terminator.
    if (!text || std::strlen(text) < schemeLength)
        return false;
    for (size_t i = 0; i < schemeLength; ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != scheme[i])
            return false;
    }
    const char *p = text + schemeLength;
    const char *hostStart = p;
    // The host stops at the first byte it may not hold, such as ':' or '/'; the checks below judge
    // that byte.
    while (isHostCharacter(*p))
        ++p;
    std::string name(hostStart, p);
    // A host must have a character that is not a dot, and no empty labels
    // at either end.
    if (name.empty() || name.size() > 255 || name.front() == '.' || name.back() == '.' ||
        name.find("..") != std::string::npos)
        return false;
    unsigned number = 80;
    if (*p == ':') {
        ++p;
        if (!isDigit(*p))
            return false;
        number = 0;
        while (isDigit(*p)) {
            number = number * 10 + static_cast<unsigned>(*p - '0');
            if (number > 65535)
                return false;
            ++p;
        }
        if (number == 0)
            return false;
    }
    if (*p == '/')
        ++p;
    if (*p != '\0')
        return false;
    host = name;
    port = number;
    return true;
}

bool parseContentLength(const char *text, int &length) {
    if (!text)
        return false;
    // Only spaces and tabs are skipped; a CR or LF in the value makes it invalid.
    while (isBlank(*text))
        ++text;
    if (!isDigit(*text))
        return false;
    long long value = 0;
    while (isDigit(*text)) {
        value = value * 10 + (*text - '0');
        if (value > MaxContentLength)
            return false;
        ++text;
    }
    while (isBlank(*text))
        ++text;
    if (*text != '\0')
        return false;
    // MaxContentLength is below INT_MAX, so the cast keeps the value.
    length = static_cast<int>(value);
    return true;
}

int replyLeadingNumber(const char *reply) {
    if (!reply)
        return 0;
    while (isSpace(*reply))
        ++reply;
    bool negative = false;
    // The sign must touch the digits: "- 5" and "+-5" both give 0.
    if (*reply == '+' || *reply == '-') {
        negative = *reply == '-';
        ++reply;
    }
    if (!isDigit(*reply))
        return 0;
    // The bound is one higher for a negative number: "-2147483648" gives INT_MIN, while
    // "2147483648" gives 0.
    long long value = 0;
    while (isDigit(*reply)) {
        value = value * 10 + (*reply - '0');
        // Too large for the receive window field: no usable number.
        if (value > 0x7FFFFFFFLL + (negative ? 1 : 0))
            return 0;
        ++reply;
    }
    return static_cast<int>(negative ? -value : value);
}
