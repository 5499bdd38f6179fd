/*
 * Gives the startup tests a fixture whose SetUp initialises COM, resolves and creates the current
 * user's and all users' Startup folders, and resets the win.ini load and run lines to empty.
 * shortcut and folderFile drop files into one of those folders and add each path to made_, which
 * TearDown deletes after uninitialising COM. The key constants are paths relative to a hive that
 * tests pair with either hive.
 */
#include "startup_test_support.h"

#include <objbase.h>
#include <shlobj.h>

#include "support/shortcut.h"

const char RunKey[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
const char RunOnceKey[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce";
const char RunOnceExKey[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnceEx";
const char RunServicesKey[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunServices";

namespace {

void makeFolders(const std::string &path) {
    // The search starts at index 3 to pass over a drive root such as "C:\". Each parent is then
    // created in turn, and a failure on a parent that already exists does no harm.
    for (size_t slash = path.find('\\', 3); slash != std::string::npos;
         slash = path.find('\\', slash + 1))
        CreateDirectoryA(path.substr(0, slash).c_str(), nullptr);
    CreateDirectoryA(path.c_str(), nullptr);
}

} // namespace

void StartupPlaces::SetUp() {
    // As the analysis step does around the collectors.
    comInitialised_ = SUCCEEDED(CoInitialize(nullptr));
    localFolder = specialFolderPath(CSIDL_STARTUP);
    commonFolder = specialFolderPath(CSIDL_COMMON_STARTUP);
    ASSERT_FALSE(localFolder.empty());
    ASSERT_FALSE(commonFolder.empty());
    makeFolders(localFolder);
    makeFolders(commonFolder);
    winIni.write("[windows]\r\nload=\r\nrun=\r\n");
}

void StartupPlaces::TearDown() {
    if (comInitialised_)
        CoUninitialize();
    for (const std::string &path : made_) {
        // Attributes are reset first so that a read-only file cannot stop DeleteFileA; the folders
        // themselves are left in place.
        SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileA(path.c_str());
    }
}

std::string StartupPlaces::shortcut(bool allUsers, const std::string &title,
                                    const std::string &program) {
    // The target program file is written before the link is made to point at it.
    programs.write(program, "MZ program " + program);
    std::string path = (allUsers ? commonFolder : localFolder) + "\\" + title + ".lnk";
    made_.push_back(path);
    EXPECT_TRUE(CreateShortcut(path, programPath(program))) << path;
    return path;
}

std::string StartupPlaces::folderFile(bool allUsers, const std::string &name,
                                      const std::string &content) {
    std::string path = (allUsers ? commonFolder : localFolder) + "\\" + name;
    made_.push_back(path);
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD written;
    WriteFile(file, content.data(), DWORD(content.size()), &written, nullptr);
    CloseHandle(file);
    return path;
}
