/*
 * Ties the process-wide Language table to start-up and to dialogs. SelectLanguage lists the .lng
 * files once, then loads them one after another into that same table and checks each file's
 * country through CountryCode. Because each load starts by emptying the table, the table ends up
 * holding only the file accepted last. LocalizeWindow later reads whatever that table then holds.
 */
#include "base/language.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/globals.h"
#include "base/handles.h"
#include "base/log.h"

bool LoadLanguageFile(const char *path) {
    return Language.load(path);
}

int CountryCode() {
    return Language.countryCode();
}

const char *GetText(const char *section, const char *key) {
    return Language.text(section, key);
}

int UserCountryCode() {
    RegKey key;
    if (key.open(HKEY_CURRENT_USER, "Control Panel\\International\\Geo") != ERROR_SUCCESS)
        return 242;
    char text[1024] = "";
    // One byte is held back so the terminator always fits.
    DWORD size = sizeof text - 1;
    LONG result =
        RegQueryValueExA(key, "Nation", nullptr, nullptr, reinterpret_cast<BYTE *>(text), &size);
    if (result != ERROR_SUCCESS)
        return 242;
    text[size < sizeof text ? size : sizeof text - 1] = '\0';
    // atoi gives 0 for text that is not a number; pass 1 then accepts a file without a Location
    // line, since parsing leaves its country at 0.
    return std::atoi(text);
}

namespace {

std::vector<std::string> listLanguageFiles() {
    std::vector<std::string> names;
    std::string pattern = std::string(ModuleDirectory) + "Languages\\*.lng";
    WIN32_FIND_DATAA found;
    FindHandle search;
    // With no files found the list is empty, and SelectLanguage clears the table and fails.
    if (!search.first(pattern.c_str(), found))
        return names;
    do {
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            names.push_back(found.cFileName);
    } while (search.next(found));
    return names;
}

} // namespace

bool SelectLanguage(int userCountry) {
    std::vector<std::string> names = listLanguageFiles();
    // Each pass loads every file again, in the order the search returned them, and a file that
    // fails to load is logged once per pass.
    for (int pass = 1; pass <= 3; ++pass) {
        for (const std::string &name : names) {
            std::string path = std::string(ModuleDirectory) + "Languages\\" + name;
            if (!LoadLanguageFile(path.c_str())) {
                LogWrite("! Error while loading language file : %s\n", name.c_str());
                continue;
            }
            int country = CountryCode();
            bool accepted = pass == 3 || (pass == 1 && country == userCountry) ||
                            (pass == 2 && (country == 242 || country == 244));
            if (accepted)
                return true;
        }
    }
    // A file whose parse failed part-way can leave entries behind; clearing makes a failed choice
    // leave no language at all.
    Language.clear();
    return false;
}

void LocalizeWindow(HWND window, const char *sectionName) {
    const std::map<std::string, std::string> *section = Language.section(sectionName);
    if (!section)
        return;
    // The caption is the section's entry keyed by the section's own name.
    auto caption = section->find(sectionName);
    if (caption != section->end() && !caption->second.empty())
        SetWindowTextA(window, caption->second.c_str());

    // A child text longer than the buffer comes back cut short, so it can match only a key equal
    // to that shortened text.
    std::vector<char> text(16384 + 1);
    for (HWND child = GetWindow(window, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        text[0] = '\0';
        GetWindowTextA(child, text.data(), static_cast<int>(text.size()));
        if (!text[0])
            continue;
        auto entry = section->find(text.data());
        if (entry != section->end())
            SetWindowTextA(child, entry->second.c_str());
    }
}
