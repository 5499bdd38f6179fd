// Language files: every user-visible text of the program comes from one of
// them. The format and the lookup live here; this file needs no Windows header
// so that the parser can also be built natively and fuzzed.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <map>
#include <string>

class LanguageTable {
  public:
    // Clears the table, then reads the file. False when the file cannot be
    // opened or breaks the format; the table must not be used then.
    bool load(const char *path);
    // The same on bytes already in memory.
    bool parse(const char *data, size_t size);

    void clear();
    int countryCode() const { return country_; }
    // The text of the key in the section, or "" when either is missing.
    // Never inserts anything.
    const char *text(const char *section, const char *key) const;
    // The section's entries, or null when it does not exist.
    const std::map<std::string, std::string> *section(const char *name) const;

  private:
    int country_ = 0;
    std::map<std::string, std::map<std::string, std::string>> sections_;
};

// Files larger than this are not language files; they fail to load.
const size_t MaxLanguageFileSize = 16u * 1024 * 1024;

// Fills the places of a language text: each "%s" takes the next of
// `strings`, each "%d" the next of `numbers`, and "%%" gives "%". Any other
// "%" and any place beyond its arguments is copied as it stands: a
// translation is never a printf format, so no text can break the program.
std::string FormatLanguageText(const char *text, std::initializer_list<std::string> strings,
                               std::initializer_list<long> numbers = {});

// Operations on the process-wide table `Language`.
bool LoadLanguageFile(const char *path);
int CountryCode();
const char *GetText(const char *section, const char *key);
