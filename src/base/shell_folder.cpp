#include "base/shell_folder.h"

#include <shlobj.h>

#include "base/handles.h"

ShellFunctionLookup FindShellFunction = FindSystemFunction;

namespace {

template <typename Function> Function shellFunction(const char *name) {
    return reinterpret_cast<Function>(
        reinterpret_cast<void *>(FindShellFunction("shell32.dll", name)));
}

// Where the first shells keep the path of a folder they were asked for
// before it existed, for the folders the program asks to be made.
struct RegisteredFolder {
    int csidl;
    HKEY root;
    const char *name;
};
const RegisteredFolder RegisteredFolders[] = {
    {CSIDL_FAVORITES, HKEY_CURRENT_USER, "Favorites"},
    {CSIDL_STARTUP, HKEY_CURRENT_USER, "Startup"},
    {CSIDL_APPDATA, HKEY_CURRENT_USER, "AppData"},
    {CSIDL_INTERNET_CACHE, HKEY_CURRENT_USER, "Cache"},
    {CSIDL_COMMON_STARTUP, HKEY_LOCAL_MACHINE, "Common Startup"},
};

// The folder's registered path (the user's own choice first), expanded;
// "" when none is registered.
std::string registeredFolder(int csidl) {
    for (const RegisteredFolder &folder : RegisteredFolders) {
        if (folder.csidl != csidl)
            continue;
        for (const char *key : {"User Shell Folders", "Shell Folders"}) {
            std::string path =
                std::string("Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\") + key;
            RegKey opened;
            if (opened.open(folder.root, path.c_str()) != ERROR_SUCCESS)
                continue;
            char value[MAX_PATH], expanded[MAX_PATH];
            DWORD size = sizeof value - 1, type = 0;
            if (RegQueryValueExA(opened, folder.name, nullptr, &type,
                                 reinterpret_cast<BYTE *>(value), &size) != ERROR_SUCCESS ||
                (type != REG_SZ && type != REG_EXPAND_SZ))
                continue;
            value[size] = '\0';
            DWORD needed = ExpandEnvironmentStringsA(value, expanded, sizeof expanded);
            if (needed == 0 || needed > sizeof expanded || !expanded[0])
                continue;
            return expanded;
        }
    }
    return "";
}

// The route of the first shells, which have no SHGetSpecialFolderPathA: the
// folder's item list, turned into a path. A folder that does not exist has
// no item list; when it is to be made, its registered path says where.
std::string pathFromItemList(int csidl, bool create) {
    auto location =
        shellFunction<HRESULT(WINAPI *)(HWND, int, LPITEMIDLIST *)>("SHGetSpecialFolderLocation");
    // Exported without the A on the first Windows 95 shell.
    auto toPath = shellFunction<BOOL(WINAPI *)(LPCITEMIDLIST, LPSTR)>("SHGetPathFromIDListA");
    if (!toPath)
        toPath = shellFunction<BOOL(WINAPI *)(LPCITEMIDLIST, LPSTR)>("SHGetPathFromIDList");
    auto shellMalloc = shellFunction<HRESULT(WINAPI *)(IMalloc **)>("SHGetMalloc");
    if (!location || !toPath || !shellMalloc)
        return "";
    LPITEMIDLIST items = nullptr;
    if (FAILED(location(nullptr, csidl, &items)) || !items) {
        if (!create)
            return "";
        std::string folder = registeredFolder(csidl);
        if (folder.empty() || !CreateDirectoryA(folder.c_str(), nullptr))
            return "";
        return folder;
    }
    char folder[MAX_PATH] = "";
    BOOL found = toPath(items, folder);
    // The list belongs to the shell's allocator.
    IMalloc *allocator = nullptr;
    if (SUCCEEDED(shellMalloc(&allocator)) && allocator) {
        allocator->Free(items);
        allocator->Release();
    }
    if (!found || !folder[0])
        return "";
    if (create)
        CreateDirectoryA(folder, nullptr);
    return folder;
}

} // namespace

std::string ShellFolderPath(int csidl, bool create) {
    // Looked up, not imported: an import of a function the first shells lack
    // would keep the program from loading there.
    auto folderPath =
        shellFunction<BOOL(WINAPI *)(HWND, LPSTR, int, BOOL)>("SHGetSpecialFolderPathA");
    if (!folderPath)
        return pathFromItemList(csidl, create);
    char folder[MAX_PATH] = "";
    if (!folderPath(nullptr, folder, csidl, create ? TRUE : FALSE))
        return "";
    return folder;
}
