/*
 * Turns blacklist text into patterns and tests commands against them by case-folded substring
 * search. The command and each pattern go through the same folding with the caller's ByteCase
 * table, so that table decides which bytes count as letters.
 */
#include "startup/blacklist.h"

#include <cstring>

namespace {

bool isWhite(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

bool isLineEnd(char c) {
    return c == '\r' || c == '\n';
}

// The command (or a pattern) in the form in which case does not matter:
// single bytes lowered, double-byte characters kept as they are.
std::string folded(const std::string &text, const ByteCase &letters) {
    std::string result(text);
    for (size_t i = 0; i < result.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(result[i]);
        // A lead byte and its trail byte are both kept unchanged. A lead byte in the last position
        // is lowered like any single byte.
        if (letters.lead[c] && i + 1 < result.size())
            ++i;
        else
            result[i] = static_cast<char>(letters.lower[c]);
    }
    return result;
}

ByteCase makeAsciiCase() {
    ByteCase letters;
    for (int c = 0; c < 256; ++c) {
        letters.lower[c] = static_cast<unsigned char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
        letters.lead[c] = false;
    }
    return letters;
}

} // namespace

std::vector<std::string> parseBlacklist(const char *text, size_t length) {
    std::vector<std::string> patterns;
    if (!text)
        return patterns;
    const char *end = text + strnlen(text, length);
    const char *p = text;
    while (p < end) {
        while (p < end && isWhite(*p))
            ++p;
        if (p == end)
            break;
        const char *start = p;
        if (*p == '"') {
            // The quotes are dropped. A quote left open stops at the line end, so the token runs
            // to there.
            start = ++p;
            while (p < end && *p != '"' && !isLineEnd(*p))
                ++p;
        } else {
            while (p < end && !isWhite(*p))
                ++p;
        }
        if (p > start)
            patterns.emplace_back(start, p);
        // Skips the rest of the line, including any text after a closing quote.
        while (p < end && !isLineEnd(*p))
            ++p;
    }
    return patterns;
}

const ByteCase &AsciiCase() {
    static const ByteCase letters = makeAsciiCase();
    return letters;
}

bool blacklistMatches(const std::string &command, const std::vector<std::string> &patterns,
                      const ByteCase &letters) {
    if (command.empty())
        return false;
    std::string haystack = folded(command, letters);
    for (const std::string &pattern : patterns)
        if (!pattern.empty() && haystack.find(folded(pattern, letters)) != std::string::npos)
            return true;
    return false;
}
