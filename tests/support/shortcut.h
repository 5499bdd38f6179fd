// Shell links made as the shell makes them (IShellLinkA, saved with
// IPersistFile::Save), for tests and for seeding the demo's Startup folder.
// No test framework here: the seeding tool links this file too.
#pragma once

#include <string>

// Writes a shortcut file at `linkPath` that points to `target`; false when
// the shell could not make it.
bool CreateShortcut(const std::string &linkPath, const std::string &target);
