/*
 * Makes fresh per-test folders under the temporary folder and offers file helpers around them. A
 * ScratchFolder builds its path from the process id and a per-process counter, clears whatever is
 * there and creates each level; its destructor removes the whole tree through DeleteTree. write,
 * makeFolder and copyTree all rely on makeFolders to create missing parents one level at a time.
 * Under Wine, UnixPath maps a Windows path to the host path, so CreateUnixSymlink and
 * RemoveUnixSymlink can run the host's ln and rm and then poll until the entry appears or goes.
 */
#include "support/scratch_folder.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <windows.h>

#include "base/handles.h"

namespace {

// Numbers the folders made by this process, so two objects alive at once get different paths.
int folderCounter;

void makeFolders(const std::string &path) {
    // Starting at index 3 skips the drive: for "C:\a\b" it creates "C:\a" and then the whole path.
    // A failing CreateDirectoryA on an existing folder is ignored.
    for (size_t i = 3; i < path.size(); ++i)
        if (path[i] == '\\')
            CreateDirectoryA(path.substr(0, i).c_str(), nullptr);
    CreateDirectoryA(path.c_str(), nullptr);
}

} // namespace

ScratchFolder::ScratchFolder() {
    char temp[MAX_PATH];
    GetTempPathA(sizeof temp, temp);
    char name[MAX_PATH + 64];
    // GetTempPathA ends with a backslash, so process 1234's first folder is
    // "<temp>vantrel-tests\1234-1\".
    snprintf(name, sizeof name, "%svantrel-tests\\%lu-%d\\", temp, GetCurrentProcessId(),
             ++folderCounter);
    path_ = name;
    // Clears whatever an earlier process with the same id left at this path, so the folder starts
    // empty.
    DeleteTree(path_);
    // The trailing backslash is dropped so that the last CreateDirectoryA names the folder itself.
    makeFolders(path_.substr(0, path_.size() - 1));
    EXPECT_NE(GetFileAttributesA(path_.c_str()), INVALID_FILE_ATTRIBUTES)
        << "cannot create " << path_;
}

ScratchFolder::~ScratchFolder() { DeleteTree(path_); }

std::string ScratchFolder::write(const std::string &relative, const std::string &content) const {
    std::string file = path_ + relative;
    // For "a\b.txt" this creates path_ + "a". With no backslash in `relative`, the folder created
    // is the scratch folder itself, which already exists.
    size_t slash = file.rfind('\\');
    makeFolders(file.substr(0, slash));
    // Binary mode writes the bytes unchanged, with no "\n" to "\r\n" translation.
    FILE *out = fopen(file.c_str(), "wb");
    EXPECT_TRUE(out) << "cannot write " << file;
    if (out) {
        fwrite(content.data(), 1, content.size(), out);
        fclose(out);
    }
    return file;
}

std::string ScratchFolder::makeFolder(const std::string &relative) const {
    std::string folder = path_ + relative;
    makeFolders(folder);
    return folder;
}

std::string ScratchFolder::copyTree(const std::string &from, const std::string &relative) const {
    std::string to = makeFolder(relative);
    WIN32_FIND_DATAA found;
    // `from` is expected without a trailing backslash. When it cannot be listed, the result is the
    // new, empty folder.
    HANDLE search = FindFirstFileA((from + "\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return to;
    do {
        std::string name = found.cFileName;
        if (name == "." || name == "..")
            continue;
        // Subfolders recurse into relative\name. CopyFileA with FALSE overwrites a file already
        // there.
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            copyTree(from + "\\" + name, relative + "\\" + name);
        else
            EXPECT_TRUE(CopyFileA((from + "\\" + name).c_str(), (to + "\\" + name).c_str(), FALSE))
                << "cannot copy " << name;
    } while (FindNextFileA(search, &found));
    FindClose(search);
    return to;
}

std::string ReadFileBytes(const std::string &path) {
    std::string content;
    FILE *in = fopen(path.c_str(), "rb");
    if (!in)
        return content;
    char buffer[65536];
    size_t got;
    // Reads in 64 KiB chunks until fread returns 0, so a missing file and an empty file both give
    // "".
    while ((got = fread(buffer, 1, sizeof buffer, in)) > 0)
        content.append(buffer, got);
    fclose(in);
    return content;
}

bool FileExists(const std::string &path) {
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

void DeleteTree(const std::string &path) {
    std::string folder = path;
    // Without the trailing backslash, the pattern is "folder\*" and the last RemoveDirectoryA
    // names the folder.
    if (!folder.empty() && folder.back() == '\\')
        folder.pop_back();
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            std::string name = found.cFileName;
            if (name == "." || name == "..")
                continue;
            std::string child = folder + "\\" + name;
            // Clears read-only and similar attributes, which would otherwise make the delete calls
            // fail.
            SetFileAttributesA(child.c_str(), FILE_ATTRIBUTE_NORMAL);
            // A folder that is a reparse point is removed as an entry without descending, so what
            // it points to is left alone.
            if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
                !(found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
                DeleteTree(child);
            else if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                RemoveDirectoryA(child.c_str());
            else
                DeleteFileA(child.c_str());
        } while (FindNextFileA(search, &found));
        FindClose(search);
    }
    // The folder is removed last, once it is empty. For a missing folder, both calls fail
    // silently.
    RemoveDirectoryA(folder.c_str());
}

std::string UnixPath(const std::string &windowsPath) {
    typedef char *(CDECL * UnixFileName)(const WCHAR *);
    // wine_get_unix_file_name is looked up at run time. Outside Wine it is absent, and the result
    // is "".
    HMODULE kernel = GetModuleHandleA("kernel32.dll");
    UnixFileName unixFileName = reinterpret_cast<UnixFileName>(
        reinterpret_cast<void *>(GetProcAddress(kernel, "wine_get_unix_file_name")));
    if (!unixFileName)
        return "";
    WCHAR wide[MAX_PATH * 2];
    if (!MultiByteToWideChar(CP_ACP, 0, windowsPath.c_str(), -1, wide, MAX_PATH * 2))
        return "";
    char *unix = unixFileName(wide);
    if (!unix)
        return "";
    std::string result = unix;
    // The returned buffer is copied into result before it is released on the process heap.
    HeapFree(GetProcessHeap(), 0, unix);
    return result;
}

namespace {

// Starts a Unix program (Wine starts them through CreateProcess as well) and
// waits until the directory entry `path` exists (or is gone): a Unix
// process's handle cannot be waited on. The entry rather than the file's
// attributes, as the link's target may be something that has none (a device).
bool runUnixCommand(const char *program, std::string commandLine, const std::string &path,
                    bool exists) {
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    if (!CreateProcessA(program, &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process))
        return false;
    // Both handles are closed at once because they are never waited on.
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    // Polls up to 100 times, 50 ms apart (about five seconds), then gives up with false.
    for (int i = 0; i < 100; ++i) {
        WIN32_FIND_DATAA found;
        FindHandle entry;
        if (entry.first(path.c_str(), found) == exists)
            return true;
        Sleep(50);
    }
    return false;
}

} // namespace

bool CreateUnixSymlink(const std::string &target, const std::string &link) {
    std::string unixTarget = UnixPath(target), unixLink = UnixPath(link);
    // Fails before any process starts when either path cannot be converted.
    if (unixTarget.empty() || unixLink.empty())
        return false;
    // Both host paths are quoted. Success means `link` shows up as a Windows directory entry.
    return runUnixCommand("Z:\\bin\\ln", "ln -s \"" + unixTarget + "\" \"" + unixLink + "\"",
                          link, true);
}

bool RemoveUnixSymlink(const std::string &link) {
    std::string unixLink = UnixPath(link);
    if (unixLink.empty())
        return false;
    // rm -f succeeds when the link is already missing. The wait then ends once the entry is gone.
    return runUnixCommand("Z:\\bin\\rm", "rm -f \"" + unixLink + "\"", link, false);
}
