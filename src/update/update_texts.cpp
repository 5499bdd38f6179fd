/*
 * Parses and builds the plain texts of an update check. ParseUpdateAnswer splits the answer's
 * first line into the installer address and the details. ParseUpdateManifest turns those details
 * into an UpdateManifest. ManifestStatement rebuilds from that manifest the exact text whose
 * signatures are checked. Nothing here keeps state between calls.
 */
#include "update/update_texts.h"

#include <cstring>

#include "base/language_file.h"

const char UpdateProduct[] = "vantrel";

namespace {

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

int hexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Decimal digits without a leading zero (a single "0" is fine), at most
// `maximum`.
bool parseDecimal(const std::string &text, unsigned long maximum, unsigned long &value) {
    // More than 10 digits is rejected before the loop, so the 64-bit accumulator never exceeds
    // 9,999,999,999. A leading zero is refused: "007" fails while "0" passes.
    if (text.empty() || text.size() > 10 || (text[0] == '0' && text.size() > 1))
        return false;
    unsigned long long number = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        number = number * 10 + static_cast<unsigned>(c - '0');
    }
    if (number > maximum)
        return false;
    value = static_cast<unsigned long>(number);
    return true;
}

// Exactly `digits` hexadecimal digits, kept in lower case.
bool parseHash(const std::string &text, size_t digits, std::string &hash) {
    if (text.size() != digits)
        return false;
    hash.clear();
    for (char c : text) {
        if (hexValue(c) < 0)
            return false;
        // Upper-case digits are folded so the text compares with HexText's lower-case output.
        hash += static_cast<char>(c >= 'A' && c <= 'F' ? c - 'A' + 'a' : c);
    }
    return true;
}

// An even number of hexadecimal digits, as bytes.
bool parseSignature(const std::string &text, std::vector<unsigned char> &bytes) {
    // 16,384-bit keys are the largest any system provider takes.
    if (text.empty() || text.size() % 2 != 0 || text.size() > 4096)
        return false;
    bytes.clear();
    for (size_t i = 0; i < text.size(); i += 2) {
        int high = hexValue(text[i]), low = hexValue(text[i + 1]);
        if (high < 0 || low < 0)
            return false;
        // Two digits make one byte, high digit first: "1f" gives 31.
        bytes.push_back(static_cast<unsigned char>(high * 16 + low));
    }
    return true;
}

// The largest installer a manifest may announce: it is held in memory.
const unsigned long LargestInstaller = 0x7fffffff;

} // namespace

// Whitespace is skipped before each ';' test, so an indented comment line is skipped too. For ";
// note\n  host/path rest" the result is "host/path"; a NUL also ends the word.
std::string UpdateAddressFromText(const std::string &text) {
    size_t i = 0;
    for (;;) {
        while (i < text.size() && isSpace(text[i]))
            ++i;
        if (i < text.size() && text[i] == ';') {
            while (i < text.size() && text[i] != '\n')
                ++i;
            continue;
        }
        break;
    }
    size_t end = i;
    while (end < text.size() && !isSpace(text[end]) && text[end] != '\0')
        ++end;
    return text.substr(i, end - i);
}

std::string UpdateQuery(const std::string &address, const std::string &version,
                        const std::string &affiliate) {
    // The address is cut to 150 bytes; an affiliate of 14 or fewer characters is sent, and a
    // longer one is sent as nothing.
    return address.substr(0, 150) + "?ver=" + version +
           "&aff=" + (affiliate.size() <= 14 ? affiliate : std::string());
}

UpdateAnswer ParseUpdateAnswer(const char *answer) {
    UpdateAnswer parsed;
    if (!answer)
        return parsed;
    if (std::strncmp(answer, "UPTODATE", 8) == 0) {
        parsed.kind = AnswerUpToDate;
        return parsed;
    }
    if (std::strncmp(answer, "http", 4) != 0)
        return parsed;
    parsed.kind = AnswerNewVersion;
    // The address ends at a space, CR or LF; the details begin at that character, so they may
    // start with a space, which ParseUpdateManifest skips.
    const char *end = answer + std::strcspn(answer, " \r\n");
    parsed.installerAddress.assign(answer, end);
    // The manifest is the rest of the same line.
    parsed.details.assign(end, end + std::strcspn(end, "\r\n"));
    return parsed;
}

ManifestParse ParseUpdateManifest(const std::string &details, UpdateManifest &manifest) {
    manifest = UpdateManifest();
    static const char *const names[] = {"product", "version",    "sha256",  "sha1",
                                        "size",    "rsa-sha256", "rsa-sha1"};
    const size_t fieldCount = sizeof names / sizeof names[0];
    std::string values[fieldCount];
    bool seen[fieldCount] = {};
    bool repeated = false;
    // Words are split on whitespace, and a word without '=' is skipped, including the empty word
    // after trailing blanks. A value keeps everything after the first '=', so "size=1=2" stores
    // "1=2", which then fails as a number.
    for (size_t i = 0; i < details.size();) {
        while (i < details.size() && isSpace(details[i]))
            ++i;
        size_t end = i;
        while (end < details.size() && !isSpace(details[end]))
            ++end;
        std::string word = details.substr(i, end - i);
        i = end;
        size_t equals = word.find('=');
        if (equals == std::string::npos)
            continue;
        for (size_t n = 0; n < fieldCount; ++n)
            if (word.compare(0, equals, names[n]) == 0 && std::strlen(names[n]) == equals) {
                repeated = repeated || seen[n];
                seen[n] = true;
                values[n] = word.substr(equals + 1);
            }
    }
    // Entries 5 and 6 are the two signatures; only when both are absent is the manifest missing
    // rather than malformed.
    if (!seen[5] && !seen[6])
        return ManifestMissing;
    unsigned fields[4];
    for (bool present : seen)
        if (!present)
            return ManifestMalformed;
    // Both signatures must be present and readable, although only the one matching the offered
    // hash is verified; a size of zero is refused too.
    if (repeated || values[0].empty() || !ParseVersion(values[1], fields) ||
        !parseHash(values[2], 64, manifest.sha256) || !parseHash(values[3], 40, manifest.sha1) ||
        !parseDecimal(values[4], LargestInstaller, manifest.size) || manifest.size == 0 ||
        !parseSignature(values[5], manifest.rsaSha256) ||
        !parseSignature(values[6], manifest.rsaSha1)) {
        // Cleared again so that hashes parsed before the failing field do not remain.
        manifest = UpdateManifest();
        return ManifestMalformed;
    }
    manifest.product = values[0];
    manifest.version = values[1];
    return ManifestParsed;
}

// Because parseDecimal refuses leading zeros, to_string reproduces the size's digits exactly as
// sent, and the version is its original text.
std::string ManifestStatement(const UpdateManifest &manifest) {
    return "product=" + manifest.product + "\nversion=" + manifest.version +
           "\nsize=" + std::to_string(manifest.size) + "\nsha256=" + manifest.sha256 +
           "\nsha1=" + manifest.sha1 + "\n";
}

bool ParseVersion(const std::string &text, unsigned fields[4]) {
    size_t start = 0;
    for (int i = 0; i < 4; ++i) {
        size_t dot = text.find('.', start);
        // The first three fields must end at a dot and the fourth must not: "1.2.3" fails at the
        // fourth field, and "1.2.3.4.5" fails because a dot follows the fourth.
        if ((i < 3) != (dot != std::string::npos))
            return false;
        unsigned long value = 0;
        if (!parseDecimal(
                text.substr(start, dot == std::string::npos ? std::string::npos : dot - start),
                65535, value))
            return false;
        fields[i] = static_cast<unsigned>(value);
        start = dot + 1;
    }
    return true;
}

bool VersionIsNewer(const std::string &offered, const std::string &running) {
    unsigned a[4], b[4] = {0, 0, 0, 0};
    if (!ParseVersion(offered, a))
        return false;
    if (!ParseVersion(running, b))
        b[0] = b[1] = b[2] = b[3] = 0;
    for (int i = 0; i < 4; ++i)
        if (a[i] != b[i])
            return a[i] > b[i];
    return false;
}

std::string HexText(const unsigned char *bytes, size_t size) {
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (size_t i = 0; i < size; ++i) {
        // High four bits first: byte 0x3c gives "3c".
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 15];
    }
    return text;
}

std::string FormatWithNumber(const std::string &text, int number) {
    return FormatLanguageText(text.c_str(), {}, {number});
}
