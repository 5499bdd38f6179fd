#include "base/shell_folder.h"

#include <windows.h>

#include "base/handles.h"

std::string ShellFolderPath(int csidl, bool create) {
    // Through GetProcAddress: the first Windows 95 shell lacks the function,
    // and an import of it would keep the program from loading there.
    static auto folderPath = SystemFunction<BOOL(WINAPI *)(HWND, LPSTR, int, BOOL)>(
        "shell32.dll", "SHGetSpecialFolderPathA");
    char folder[MAX_PATH] = "";
    if (!folderPath || !folderPath(nullptr, folder, csidl, create ? TRUE : FALSE))
        return "";
    return folder;
}
