// The startup blacklist as text: one program-name pattern per line, and the
// test whether a command names one of them. No Windows header: the parser and
// the matcher are also built natively with sanitizers and fuzzed.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// Reads the patterns of a blacklist text of `length` bytes (or up to an
// earlier NUL byte), in file order with duplicates kept. Each line gives its
// first token: a quoted name (quotes not included, blanks allowed) or the
// characters up to the next white space. The rest of a line is ignored, and
// an empty token adds nothing.
std::vector<std::string> parseBlacklist(const char *text, size_t length);

// How the matcher compares letters in the current code page: the lower-case
// form of each single byte, and which bytes lead a double-byte character
// (the lead byte and the byte after it are compared exactly).
struct ByteCase {
    unsigned char lower[256];
    bool lead[256];
};
// ASCII letters only, no double-byte characters.
const ByteCase &AsciiCase();

// True when some pattern occurs in the command at any byte position,
// letters compared without regard to case. An empty command never matches.
bool blacklistMatches(const std::string &command, const std::vector<std::string> &patterns,
                      const ByteCase &letters);
