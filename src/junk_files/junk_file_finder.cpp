/*
 * Collects the junk of the temporary folders, the Internet cache and the recycle bins into the
 * lists of a FindingsRecord. findTempFiles and findInternetCache gather candidate folders from the
 * environment, the Windows directory, the shell and every profile folder, and for the cache also
 * each HKEY_USERS entry's Shell Folders value. They put each folder in canonical form so that
 * addOnce can drop duplicates, and searchFolder then walks each folder recursively. A list is
 * selected whole only when its walk finished; a set CancelRequested stops the walk and skips that
 * selecting. findRecycleBins adds one selected record per fixed drive whose bin holds items.
 */
#include "junk_files/junk_file_finder.h"

#include <cstdio>
#include <cstring>
#include <windows.h>

#include <shlobj.h>

#include "base/globals.h"
#include "base/handles.h"
#include "base/log.h"
#include "base/registry_value.h"
#include "base/windows_version.h"
#include "junk_files/recycle_bin.h"

namespace {

bool cancelled() { return CancelRequested; }

// A shell folder's path through the calls every shell has; false when the
// shell does not know the folder.
bool specialFolderPath(int folder, std::string &path) {
    LPITEMIDLIST items = nullptr;
    // The ID list the shell allocates is freed with CoTaskMemFree once its path has been read.
    if (FAILED(SHGetSpecialFolderLocation(nullptr, folder, &items)) || !items)
        return false;
    char buffer[MAX_PATH] = "";
    bool found = SHGetPathFromIDListA(items, buffer) != FALSE;
    CoTaskMemFree(items);
    // The buffer is copied even on failure; callers use the path only when the result is true.
    path = buffer;
    return found && !path.empty();
}

void addOnce(std::vector<std::string> &folders, const std::string &folder) {
    for (const std::string &known : folders)
        if (known == folder) // byte for byte: the canonical forms make it meaningful
            return;
    folders.push_back(folder);
}

bool hasWildcard(const std::string &component) {
    return component.find_first_of("*?") != std::string::npos;
}

// Splits at "\" and "/", stepping over double-byte characters whose second
// byte may look like a backslash.
std::vector<std::string> splitPath(const std::string &path) {
    // This starts with one empty component, so "C:\Win\Temp" gives "C:", "Win", "Temp"; a trailing
    // separator adds an empty last component.
    std::vector<std::string> components(1);
    for (size_t i = 0; i < path.size(); ++i) {
        char c = path[i];
        // The bound check keeps a lone lead byte at the end from reading past the string.
        if (IsDBCSLeadByte(static_cast<BYTE>(c)) && i + 1 < path.size()) {
            components.back() += c;
            components.back() += path[++i];
        } else if (c == '\\' || c == '/') {
            components.emplace_back();
        } else {
            components.back() += c;
        }
    }
    return components;
}

// False when the analysis was cancelled on the way.
bool searchFolders(const std::vector<std::string> &folders, std::vector<JunkFile> &list) {
    for (const std::string &folder : folders) {
        // This works on a copy, because searchFolder appends a backslash to the string it is
        // given.
        std::string path = folder;
        if (!searchFolder(path, list))
            return false;
    }
    return true;
}

void selectAll(std::vector<JunkFile> &list) {
    for (JunkFile &file : list)
        file.selected = 1;
}

} // namespace

// Rebuilds the path one component at a time from the names FindFirstFile reports, so a short name
// such as "PROGRA~1" comes back as its long name. If any component has a wildcard or is not found,
// the input is returned unchanged. The first component, the drive, is kept as given.
std::string canonicalPath(const std::string &path) {
    if (path.empty())
        return path;
    std::vector<std::string> components = splitPath(path);
    std::string built = components[0];
    for (size_t i = 1; i < components.size(); ++i) {
        if (hasWildcard(components[i]))
            return path;
        std::string candidate = built + "\\" + components[i];
        WIN32_FIND_DATAA found;
        if (!FindHandle().first(candidate.c_str(), found))
            return path;
        built += "\\";
        built += found.cFileName;
    }
    return built;
}

void formatKilobytes(char *buffer, size_t size, unsigned long long bytes) {
    if (!buffer || size == 0)
        return;
    memset(buffer, 0, size);
    snprintf(buffer, size, "%u KB", static_cast<unsigned>(bytes / 1024));
}

bool searchFolder(std::string &folder, std::vector<JunkFile> &list) {
    if (cancelled())
        return false;
    LogWrite("* Searching path '%s' %s\n", folder.c_str(), "ALL");
    // The trailing backslash lets names be appended directly; it also changes the caller's string.
    if (folder.empty() || folder.back() != '\\')
        folder += '\\';
    // Drive roots, very short paths and network paths are never searched.
    if (folder.size() < 8 || folder[1] != ':') {
        LogWrite("!-- Ignored search path '%s' %s\n", folder.c_str(), "ALL");
        return true;
    }
    WIN32_FIND_DATAA found;
    FindHandle search;
    // A folder that cannot be listed, or one that is empty, counts as complete.
    if (!search.first((folder + "*.*").c_str(), found))
        return true;
    bool complete = true;
    do {
        if (cancelled()) {
            complete = false;
            break;
        }
        // "." and ".." are skipped, or the walk would recurse into the folder itself and its
        // parent.
        if (!strcmp(found.cFileName, ".") || !strcmp(found.cFileName, ".."))
            continue;
        std::string path = folder + found.cFileName;
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            // A junction or symbolic link may lead anywhere, the user's
            // documents included: nothing behind it is junk of this folder.
            if (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
                continue;
            // A cancel deep in a subfolder ends every level above it too.
            if (!searchFolder(path, list)) {
                complete = false;
                break;
            }
            continue;
        }
        // Files called index.dat, in any letter case, are never listed.
        if (lstrcmpiA(found.cFileName, "index.dat") == 0)
            continue;
        // A path that does not fit the record could not be deleted as itself.
        if (path.size() >= sizeof(JunkFile{}.path))
            continue;
        JunkFile file = emptyJunkFile();
        setField(file.path, path.c_str());
        // The two 32-bit halves are joined: high 1 and low 0 give 4 GiB.
        file.size = (static_cast<unsigned long long>(found.nFileSizeHigh) << 32) |
                    found.nFileSizeLow;
        list.push_back(file);
    } while (search.next(found));
    return complete;
}

void addProfileFolders(const char *subPath, std::vector<std::string> &folders) {
    std::string appData;
    if (!specialFolderPath(CSIDL_APPDATA, appData))
        return;
    // The path is put in canonical form before the marker search, because find compares
    // case-sensitively.
    appData = canonicalPath(appData);
    const char *marker = IsWin9x() ? "Profiles\\" : "Documents and Settings\\";
    size_t at = appData.find(marker);
    if (at == std::string::npos)
        return;
    // "C:\Documents and Settings\User\Application Data" gives the root "C:\Documents and
    // Settings\".
    std::string root = appData.substr(0, at + strlen(marker));

    WIN32_FIND_DATAA found;
    FindHandle search;
    if (!search.first((root + "*").c_str(), found))
        return;
    do {
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ||
            !strcmp(found.cFileName, ".") || !strcmp(found.cFileName, ".."))
            continue;
        // A profile without subPath is still added unchanged, since canonicalPath then returns its
        // input; searchFolder simply finds nothing there.
        addOnce(folders, canonicalPath(root + found.cFileName + "\\" + subPath));
    } while (search.next(found));
}

void addUserCacheFolders(const char *valueName, std::vector<std::string> &folders) {
    std::vector<std::string> users;
    char name[MAX_PATH];
    // Subkeys are enumerated by index until a call fails, normally when no items remain.
    for (DWORD index = 0;; ++index) {
        DWORD length = sizeof name;
        LONG result = RegEnumKeyExA(HKEY_USERS, index, name, &length, nullptr, nullptr, nullptr,
                                    nullptr);
        if (result == ERROR_MORE_DATA)
            continue; // a name that long is no user's
        if (result != ERROR_SUCCESS)
            break;
        users.push_back(name);
    }
    for (const std::string &user : users) {
        std::string key = user + "\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
        RegStringValue folder(HKEY_USERS, key.c_str(), valueName, "");
        folder.noWriteBack = true;
        std::string canonical = canonicalPath(folder.value);
        // A user without the value yields the default "", which is not added.
        if (!canonical.empty())
            addOnce(folders, canonical);
    }
}

namespace {

// A temporary folder setting is trusted only when one of its folders is
// called "temp" or "tmp": "D:\Templates" is not a place to empty.
bool namesTempFolder(const std::string &lowerPath) {
    // The last component is taken whole when no separator remains: "c:\windows\temp" matches,
    // "d:\templates" does not.
    size_t start = 0;
    for (;;) {
        size_t end = lowerPath.find_first_of("\\/", start);
        std::string component = lowerPath.substr(start, end - start);
        if (component == "temp" || component == "tmp")
            return true;
        if (end == std::string::npos)
            return false;
        start = end + 1;
    }
}

} // namespace

void findTempFiles(FindingsRecord &findings) {
    std::vector<std::string> folders;
    char expanded[1024] = "";
    DWORD length = ExpandEnvironmentStringsA("%tmp%", expanded, sizeof expanded);
    if (length == 0)
        length = ExpandEnvironmentStringsA("%temp%", expanded, sizeof expanded);
    // A longer expansion did not fit the buffer: too doubtful to search.
    if (length != 0 && length <= sizeof expanded) {
        std::string lower = expanded;
        // The lowercase copy serves only the check; the folder added is the canonical form of the
        // original text.
        CharLowerA(&lower[0]);
        if (namesTempFolder(lower))
            folders.push_back(canonicalPath(expanded));
        else
            LogWrite("* Suspicious temp path, skipped '%s'\n", lower.c_str());
    }

    char windows[MAX_PATH] = "";
    UINT windowsLength = GetWindowsDirectoryA(windows, sizeof windows);
    // GetWindowsDirectoryA returns the size it needs when the buffer is too small, so the result
    // must be below the buffer size.
    if (windowsLength > 0 && windowsLength < sizeof windows) {
        std::string temp = windows;
        if (temp.back() != '\\')
            temp += '\\';
        addOnce(folders, canonicalPath(temp + "Temp"));
    }
    // Per-profile temporary folders are searched on NT-family systems only.
    if (IsWinNT())
        addProfileFolders("Local Settings\\Temp", folders);

    if (searchFolders(folders, findings.JunkFileFindings.temp))
        selectAll(findings.JunkFileFindings.temp);
}

void findRecycleBins(FindingsRecord &findings) {
    // Drives C through Z are tried, and only fixed disks are kept.
    for (char drive = 'C'; drive <= 'Z'; ++drive) {
        char root[4] = {drive, ':', '\\', '\0'};
        if (GetDriveTypeA(root) != DRIVE_FIXED)
            continue;
        RecycleBinInfo bin = {};
        RecycleBin.query(root, bin);
        // Empty bins get no record.
        if (bin.items == 0)
            continue;
        JunkFile record = emptyJunkFile();
        record.selected = 1;
        // A recycle-bin record names the drive root, so it stands for that drive's whole bin, with
        // the bin's byte total as its size.
        setField(record.path, root);
        record.size = bin.bytes;
        findings.JunkFileFindings.recbin.push_back(record);
    }
}

void findInternetCache(FindingsRecord &findings) {
    std::string cache;
    bool found = specialFolderPath(CSIDL_INTERNET_CACHE, cache);
    // A path under four characters, such as "C:\", would be a drive root and is rejected.
    if (!found || cache.size() < 4) {
        LogWrite("* Invalid IE cache path '%s'\n", found ? cache.c_str() : "");
        return;
    }
    std::vector<std::string> folders;
    // The shell's own cache folder goes first; the users' and profiles' folders are added only
    // when they differ from those already listed.
    folders.push_back(canonicalPath(cache));
    addUserCacheFolders("Cache", folders);
    addProfileFolders(IsWin9x() ? "Temporary Internet Files"
                                : "Local Settings\\Temporary Internet Files",
                      folders);
    if (searchFolders(folders, findings.JunkFileFindings.cache))
        selectAll(findings.JunkFileFindings.cache);
}
