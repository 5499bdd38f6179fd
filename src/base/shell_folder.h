// The shell's special folders (CSIDL_*), for every shell the program runs on.
#pragma once

#include <string>
#include <windows.h>

// The folder's path as the shell gives it; "" when the shell does not know
// the folder. `create` makes a folder that does not exist yet.
std::string ShellFolderPath(int csidl, bool create = false);

// How ShellFolderPath finds the shell's functions (FindSystemFunction by
// default). Tests put a lookup in its place that hides some, as the first
// Windows 95 and NT 4 shells lack SHGetSpecialFolderPathA.
using ShellFunctionLookup = FARPROC (*)(const char *library, const char *name);
extern ShellFunctionLookup FindShellFunction;
