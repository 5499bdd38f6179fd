// The junk file finder: temporary files, Internet cache files and non-empty
// recycle bins. It only looks; the apply pass deletes what stays selected.
#pragma once

#include <string>
#include <vector>

#include "analysis/findings.h"

// Each appends to its list of `findings.JunkFileFindings`. When the analysis
// is cancelled they stop at once and add nothing more.
void findTempFiles(FindingsRecord &findings);
void findRecycleBins(FindingsRecord &findings);
void findInternetCache(FindingsRecord &findings);

// Appends every file below `folder` (any depth) to `list`. A trailing
// backslash is added to `folder` in place. Returns false when the analysis was
// cancelled: the caller then stops at once, recording nothing more.
bool searchFolder(std::string &folder, std::vector<JunkFile> &list);

// The path with every component in the long form and letter case stored on
// disk; the input unchanged when a component cannot be found.
std::string canonicalPath(const std::string &path);

// Appends the sub-path joined to every user profile folder (canonical, once).
void addProfileFolders(const char *subPath, std::vector<std::string> &folders);
// Appends the folder that each user's Shell Folders value `valueName` names.
void addUserCacheFolders(const char *valueName, std::vector<std::string> &folders);

// "%u KB" of a byte count, into a zeroed buffer.
void formatKilobytes(char *buffer, size_t size, unsigned long long bytes);
