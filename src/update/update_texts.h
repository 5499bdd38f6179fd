// The texts of an update check that need no Windows header: the service
// address in "Updates.ini", the query sent to it, its answer and the signed
// description of the installer in that answer (format in
// docs/update-signatures.md).
#pragma once

#include <string>
#include <vector>

// The first word of "Updates.ini": leading blanks and lines starting with ";"
// are skipped, a word ends at the first whitespace. "" when there is none.
std::string UpdateAddressFromText(const std::string &text);

// Address (its first 150 bytes) + "?ver=" + version + "&aff=" + affiliate; an
// affiliate of 15 or more characters is sent empty. Nothing is escaped.
std::string UpdateQuery(const std::string &address, const std::string &version,
                        const std::string &affiliate);

enum UpdateAnswerKind { AnswerUpToDate, AnswerNewVersion, AnswerUnrecognized };

struct UpdateAnswer {
    UpdateAnswerKind kind = AnswerUnrecognized;
    std::string installerAddress; // up to the first blank, CR or LF
    std::string details;          // the rest of the first line: the manifest
};
UpdateAnswer ParseUpdateAnswer(const char *answer);

// The product every manifest of this program names.
extern const char UpdateProduct[];

// What the vendor states about an installer, and its signatures of that
// statement (most significant byte first, as they are sent).
struct UpdateManifest {
    std::string product;
    std::string version; // four dotted decimal fields, each 0 to 65535
    unsigned long size = 0;
    std::string sha256; // the installer's hashes, lower-case hexadecimal
    std::string sha1;
    std::vector<unsigned char> rsaSha256; // RSA PKCS #1 v1.5 over the statement
    std::vector<unsigned char> rsaSha1;
};

enum ManifestParse { ManifestMissing, ManifestMalformed, ManifestParsed };
// Reads the "name=value" words after the address. Missing when no signature
// word is there at all; malformed when any field or signature is absent,
// repeated or not in its form. Unknown words are ignored.
ManifestParse ParseUpdateManifest(const std::string &details, UpdateManifest &manifest);

// The exact bytes both signatures cover: one "name=value" line (LF) each for
// product, version, size, sha256 and sha1, in that order.
std::string ManifestStatement(const UpdateManifest &manifest);

// Reads "a.b.c.d" (decimal, no leading zeros, each at most 65535). False for
// anything else.
bool ParseVersion(const std::string &text, unsigned fields[4]);
// True when `offered` is a version and later than `running`; a running
// version that cannot be read counts as 0.0.0.0.
bool VersionIsNewer(const std::string &offered, const std::string &running);

// Lower-case hexadecimal of bytes.
std::string HexText(const unsigned char *bytes, size_t size);

// A translated text with one "%d" (and "%%") filled in; any other "%" is
// kept as it is, so a broken translation cannot read past its argument.
std::string FormatWithNumber(const std::string &text, int number);
