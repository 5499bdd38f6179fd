// The run's language: choosing the file at start-up and relabelling windows.
#pragma once

#include <windows.h>

#include "base/language_file.h"

// The user's country as Windows numbers it (HKCU "Control Panel\International\Geo"
// "Nation"); 242 when it is not set.
int UserCountryCode();

// Loads the language for the user's country from ModuleDirectory + "Languages\".
// Three passes: a file for the country itself, then one for 242 or 244, then
// the first file that loads at all. False when no file is usable.
bool SelectLanguage(int userCountry);

// Sets the window's caption from the section's entry named like the section,
// and every child whose text is a key of the section to that key's text.
void LocalizeWindow(HWND window, const char *section);
