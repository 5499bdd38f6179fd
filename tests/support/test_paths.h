// Paths of the source tree and the program folder as the Windows code under
// Wine sees them.
#pragma once

#include <string>

// A path below the source tree, e.g. SourcePath("dist/Languages").
std::string SourcePath(const char *relative);
// The built program folder (vantrel.exe, Languages\, Updates.ini).
std::string ProgramFolder();
// A Unix path as Wine's drive Z: shows it ("/a/b" -> "Z:\a\b").
std::string WinePath(const std::string &unixPath);
