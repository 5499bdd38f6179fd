/*
 * Turns a language file into a map of sections, each mapping keys to texts. load reads the file
 * under a size cap and passes the bytes to parse, which walks them with a Reader: an optional
 * leading Location line sets the country, then come "[name]" headers and "key=text" or "key%=name"
 * entries. Reference entries are gathered while reading and filled from [Global] only after the
 * last byte. Both load and parse begin with clear, but a parse that fails part-way returns with
 * the entries read so far.
 */
#include "base/language_file.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

bool isBlank(unsigned char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

bool isNameChar(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

// A cursor over the file's bytes with the token rules of the format.
struct Reader {
    // Every access checks p against end, one past the last byte, so the data needs no terminator.
    const char *p;
    const char *end;

    bool atEnd() const { return p >= end; }
    bool at(char c) const { return p < end && *p == c; }

    void skipBlanks() {
        while (p < end && isBlank(static_cast<unsigned char>(*p)))
            ++p;
    }
    // A ";" where a token is expected comments out the rest of the line.
    void skipBlanksAndComments() {
        for (;;) {
            skipBlanks();
            // Comments are recognised only where a token is expected; restOfLine keeps a ';' that
            // is inside a text value.
            if (!at(';'))
                return;
            while (p < end && *p != '\r' && *p != '\n')
                ++p;
        }
    }
    bool startsWith(const char *word) const {
        size_t n = std::strlen(word);
        // The length check comes first, so memcmp never reads past end.
        return static_cast<size_t>(end - p) >= n && std::memcmp(p, word, n) == 0;
    }
    std::string name() {
        const char *start = p;
        while (p < end && isNameChar(static_cast<unsigned char>(*p)))
            ++p;
        return std::string(start, p);
    }
    // Everything up to the line end, "~" standing for a line break.
    std::string restOfLine() {
        std::string text;
        while (p < end && *p != '\r' && *p != '\n') {
            // For example, "Line1~Line2" becomes two lines.
            text += (*p == '~') ? '\n' : *p;
            ++p;
        }
        return text;
    }
};

// The entry to fill in later, and the name of the [Global] key whose text it takes.
struct PendingReference {
    std::string section;
    std::string key;
    std::string globalKey;
};

} // namespace

void LanguageTable::clear() {
    country_ = 0;
    sections_.clear();
}

bool LanguageTable::load(const char *path) {
    clear();
    FILE *file = std::fopen(path, "rb");
    if (!file)
        return false;
    std::string data;
    char buffer[65536];
    size_t got;
    bool tooLarge = false;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
        // The size is checked before appending, so data never grows past MaxLanguageFileSize.
        if (data.size() + got > MaxLanguageFileSize) {
            tooLarge = true;
            break;
        }
        data.append(buffer, got);
    }
    bool readError = std::ferror(file) != 0;
    std::fclose(file);
    if (tooLarge || readError)
        return false;
    return parse(data.data(), data.size());
}

bool LanguageTable::parse(const char *data, size_t size) {
    clear();
    Reader in{data, data + size};

    in.skipBlanksAndComments();
    if (in.startsWith("Location")) {
        in.p += 8;
        in.skipBlanks();
        if (!in.at('='))
            return false;
        ++in.p;
        in.skipBlanks();
        // At most 29 digits are read; a number beyond the 32-bit range is
        // held at INT_MAX rather than wrapping.
        long long value = 0;
        // Because value stops growing once it passes INT_MAX, value * 10 + 9 always fits in 64
        // bits. "Location=4294967296" sets INT_MAX, and no digits give 0. A thirtieth digit is
        // left unread and, with no section open yet, makes the parse fail.
        for (int digits = 0; digits < 29 && in.p < in.end && *in.p >= '0' && *in.p <= '9';
             ++digits, ++in.p) {
            if (value <= INT_MAX)
                value = value * 10 + (*in.p - '0');
        }
        country_ = value > INT_MAX ? INT_MAX : static_cast<int>(value);
    }

    std::map<std::string, std::string> *current = nullptr;
    std::string currentName;
    std::vector<PendingReference> references;

    for (;;) {
        in.skipBlanksAndComments();
        if (in.atEnd())
            break;
        if (in.at('[')) {
            ++in.p;
            in.skipBlanks();
            std::string name = in.name();
            if (name.empty())
                return false;
            in.skipBlanks();
            if (!in.at(']'))
                return false;
            ++in.p;
            // A repeated header reopens the same map, and the pointer to it stays valid as later
            // sections are inserted.
            current = &sections_[name];
            currentName = name;
            continue;
        }
        if (!current)
            return false; // an entry before the first section
        // A key holds only letters, digits and '_', so "my-key=x" fails at the '-'.
        std::string key = in.name();
        if (key.empty())
            return false;
        in.skipBlanksAndComments();
        bool isReference = false;
        if (in.at('%')) {
            isReference = true;
            ++in.p;
        }
        if (!in.at('='))
            return false;
        ++in.p;

        // A key given again keeps its later entry, whichever kind each is:
        // an earlier reference must not overwrite a later text when the
        // references are resolved.
        for (size_t i = 0; i < references.size();) {
            if (references[i].section == currentName && references[i].key == key)
                references.erase(references.begin() + i);
            else
                ++i;
        }
        if (isReference) {
            in.skipBlanks();
            references.push_back({currentName, key, in.name()});
            (*current)[key].clear();
        } else {
            (*current)[key] = in.restOfLine();
        }
    }

    // References take their text from [Global], which may come later in the
    // file; hence only now, in the order they were read.
    for (const PendingReference &ref : references) {
        // A missing [Global] key gives "". A [Global] key that is itself a reference passes on its
        // text only if it was resolved earlier in this loop; otherwise it passes on its empty
        // placeholder.
        std::string text = this->text("Global", ref.globalKey.c_str());
        sections_[ref.section][ref.key] = text;
    }
    return true;
}

const std::map<std::string, std::string> *LanguageTable::section(const char *name) const {
    auto found = sections_.find(name);
    // The pointer stays valid until the table is next cleared or loaded.
    return found == sections_.end() ? nullptr : &found->second;
}

const char *LanguageTable::text(const char *sectionName, const char *key) const {
    const std::map<std::string, std::string> *entries = section(sectionName);
    if (!entries)
        return "";
    auto found = entries->find(key);
    return found == entries->end() ? "" : found->second.c_str();
}

std::string FormatLanguageText(const char *text, std::initializer_list<std::string> strings,
                               std::initializer_list<long> numbers) {
    std::string result;
    auto nextString = strings.begin();
    auto nextNumber = numbers.begin();
    for (const char *p = text; *p; ++p) {
        // For example, "%s: %d files, 100%%" with {"C:"} and {3} gives "C: 3 files, 100%"; a %s or
        // %d with no value left is copied as it stands.
        if (p[0] == '%' && p[1] == 's' && nextString != strings.end()) {
            result += *nextString++;
            ++p;
        } else if (p[0] == '%' && p[1] == 'd' && nextNumber != numbers.end()) {
            result += std::to_string(*nextNumber++);
            ++p;
        } else if (p[0] == '%' && p[1] == '%') {
            result += '%';
            ++p;
        } else {
            result += *p;
        }
    }
    return result;
}
