// The results page: the report of the pass (or of a reviewed session), a
// link to the vendor's web site and a Favorites shortcut to it.
#pragma once

#include <string>
#include <windows.h>

INT_PTR CALLBACK ResultsPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);

// The vendor's web site, opened by "btnGo" and named by the shortcut.
std::string vendorWebSite();

// Creates "Kestrova.url" in `folder` pointing at the vendor's web site, only
// when no such file exists; an existing one is left untouched. True when the
// file was created.
bool createWebShortcut(const std::string &folder);
// The same in the user's Favorites folder (created when missing).
bool addFavoritesShortcut();
