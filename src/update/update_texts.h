// The texts of an update check that need no Windows header: the service
// address in "Updates.ini", the query sent to it, its answer and the
// installer's signature in that answer (format in docs/update-signatures.md).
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
    std::string signatureText;    // the word after the address; "" when none
};
UpdateAnswer ParseUpdateAnswer(const char *answer);

enum SignatureParse { SignatureMissing, SignatureMalformed, SignatureParsed };
// "rsa-sha256=" followed by an even number (at least 2) of hexadecimal digits:
// the PKCS #1 v1.5 signature, most significant byte first.
SignatureParse ParseSignatureText(const std::string &text, std::vector<unsigned char> &signature);

// A translated text with one "%d" (and "%%") filled in; any other "%" is
// kept as it is, so a broken translation cannot read past its argument.
std::string FormatWithNumber(const std::string &text, int number);
