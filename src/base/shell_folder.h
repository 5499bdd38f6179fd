// The shell's special folders (CSIDL_*), for every shell the program runs on.
#pragma once

#include <string>

// The folder's path as the shell gives it; "" when the shell lacks the call
// (the first Windows 95 shell) or does not know the folder. `create` makes a
// folder that does not exist yet.
std::string ShellFolderPath(int csidl, bool create = false);
