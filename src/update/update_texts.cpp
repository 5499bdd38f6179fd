#include "update/update_texts.h"

#include <cstring>

#include "base/language_file.h"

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

const char SignaturePrefix[] = "rsa-sha256=";

} // namespace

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
    const char *end = answer + std::strcspn(answer, " \r\n");
    parsed.installerAddress.assign(answer, end);
    // The signature is the next word, on the same line.
    const char *word = end;
    while (*word == ' ' || *word == '\t')
        ++word;
    parsed.signatureText.assign(word, word + std::strcspn(word, " \t\r\n"));
    return parsed;
}

SignatureParse ParseSignatureText(const std::string &text, std::vector<unsigned char> &signature) {
    signature.clear();
    if (text.empty())
        return SignatureMissing;
    const size_t prefix = sizeof SignaturePrefix - 1;
    if (text.compare(0, prefix, SignaturePrefix) != 0)
        return SignatureMalformed;
    size_t digits = text.size() - prefix;
    // 16,384-bit keys are the largest any system provider takes.
    if (digits == 0 || digits % 2 != 0 || digits > 4096)
        return SignatureMalformed;
    for (size_t i = prefix; i < text.size(); i += 2) {
        int high = hexValue(text[i]), low = hexValue(text[i + 1]);
        if (high < 0 || low < 0) {
            signature.clear();
            return SignatureMalformed;
        }
        signature.push_back(static_cast<unsigned char>(high * 16 + low));
    }
    return SignatureParsed;
}

std::string FormatWithNumber(const std::string &text, int number) {
    return FormatLanguageText(text.c_str(), {}, {number});
}
