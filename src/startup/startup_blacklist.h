// The startup step of the analysis: fetch the blacklist, then collect the
// blacklisted entries of the eleven startup places.
#pragma once

#include <string>
#include <vector>

#include "analysis/findings.h"

// The step on the vendor server's blacklist ("/utilities/startup.txt").
void findStartupPrograms(StartupLists &startup);
// The same with the blacklist fetched from `url`. A download counts only when
// the server answered with success and all its announced bytes, more than
// none, arrived; it then replaces
// the cached copy "startup.txt" beside the program. Without a good download,
// or when it names no pattern, the cached copy is used; without any pattern
// nothing is collected.
void findStartupProgramsFrom(StartupLists &startup, const std::string &url);

// True when at least one pattern occurs in the command, letters compared
// without regard to case in the current code page.
bool isBlacklisted(const std::string &command, const std::vector<std::string> &blacklist);

// A cached copy larger than this (1 MiB) is not read: no blacklist is that
// large, and reading it would only cost memory the analysis may not have.
const unsigned long MaxCachedBlacklistSize = 1024 * 1024;

// The path of the cached copy.
std::string cachedBlacklistPath();
