// Every language file we ship loads with the program's own loader and holds
// every key the program looks up (listed in tests/base/language_keys.txt; add
// a line there with each new lookup).
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

#include "base/language_file.h"
#include "support/test_paths.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <dirent.h>
#endif

namespace {

struct Key {
    std::string section, key;
};

// Reads tests/base/language_keys.txt one line at a time. A trailing CR is dropped, so CRLF files
// parse, and blank lines and lines starting with '#' are skipped. The first two
// whitespace-separated words of a line are the section and the key; a line with a single word adds
// nothing. If the file cannot be opened, the list is empty.
std::vector<Key> requiredKeys() {
    std::vector<Key> keys;
    std::ifstream list(SourcePath("tests/base/language_keys.txt"));
    std::string line;
    while (std::getline(list, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream words(line);
        Key k;
        words >> k.section >> k.key;
        if (!k.key.empty())
            keys.push_back(k);
    }
    return keys;
}

// Lists the .lng files in dist/Languages. On Windows it uses the find API with a pattern;
// elsewhere it keeps readdir names that end in ".lng" and are longer than the suffix. A missing
// folder gives an empty list, and the order is whatever the directory gives.
std::vector<std::string> shippedLanguageFiles() {
    std::vector<std::string> files;
    std::string folder = SourcePath("dist/Languages");
#ifdef _WIN32
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((folder + "\\*.lng").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do
            files.push_back(folder + "\\" + found.cFileName);
        while (FindNextFileA(search, &found));
        FindClose(search);
    }
#else
    if (DIR *dir = opendir(folder.c_str())) {
        while (dirent *entry = readdir(dir)) {
            std::string name = entry->d_name;
            if (name.size() > 4 && name.compare(name.size() - 4, 4, ".lng") == 0)
                files.push_back(folder + "/" + name);
        }
        closedir(dir);
    }
#endif
    return files;
}

TEST(ShippedLanguages, EveryFileLoadsAndHasEveryKey) {
    std::vector<Key> keys = requiredKeys();
    // An empty or cut-short key list would let every file pass, so fewer than 101 keys counts as a
    // failed read.
    ASSERT_GT(keys.size(), 100u) << "the key list could not be read";
    std::vector<std::string> files = shippedLanguageFiles();
    ASSERT_GE(files.size(), 2u) << "English and at least one more language";

    for (const std::string &file : files) {
        LanguageTable table;
        // An ASSERT, because a file that does not load cannot be checked for keys.
        ASSERT_TRUE(table.load(file.c_str())) << file;
        EXPECT_NE(table.countryCode(), 0) << file << " names no country";
        for (const Key &k : keys) {
            // section() may return null for a section the file lacks; that key is then reported
            // missing without calling count.
            const auto *section = table.section(k.section.c_str());
            EXPECT_TRUE(section && section->count(k.key)) << file << ": [" << k.section << "] "
                                                          << k.key << " is missing";
        }
    }
}

TEST(ShippedLanguages, EnglishIsAFallbackCountry) {
    LanguageTable table;
    ASSERT_TRUE(table.load(SourcePath("dist/Languages/english.lng").c_str()));
    EXPECT_TRUE(table.countryCode() == 242 || table.countryCode() == 244);
}

} // namespace
