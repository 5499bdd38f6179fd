// The file calls as the junk file search, the session files and the
// restores use them.
#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include <windows.h>

#include "base/handles.h"
#include "support/scratch_folder.h"

namespace {

// The names a search lists, in its order; `error` gets GetLastError() when
// nothing is listed.
std::vector<std::string> listing(const std::string &pattern, DWORD *error = nullptr) {
    std::vector<std::string> names;
    WIN32_FIND_DATAA found;
    FindHandle search;
    SetLastError(0xdeadbeef);
    if (!search.first(pattern.c_str(), found)) {
        if (error)
            *error = GetLastError();
        return names;
    }
    do
        names.push_back(found.cFileName);
    while (search.next(found));
    return names;
}

TEST(FileSearch, FoldersListTheirDotEntriesAndMissingOnesFail) {
    // The junk search skips "." and ".." and takes a failed start as an
    // empty or missing folder.
    ScratchFolder folder;
    folder.makeFolder("empty");
    EXPECT_EQ(listing(folder / "empty\\*.*"), (std::vector<std::string>{".", ".."}));

    folder.write("full\\noextension", "x");
    folder.write("full\\name.tmp", "x");
    std::vector<std::string> names = listing(folder / "full\\*.*");
    EXPECT_EQ(names.size(), 4u) << "\"*.*\" takes names without a dot too";
    for (const char *name : {".", "..", "noextension", "name.tmp"})
        EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name;

    DWORD error = 0;
    EXPECT_TRUE(listing(folder / "missing\\*.*", &error).empty());
    EXPECT_EQ(error, DWORD(ERROR_PATH_NOT_FOUND));
    EXPECT_TRUE(listing(folder / "full\\*.none", &error).empty());
    EXPECT_EQ(error, DWORD(ERROR_FILE_NOT_FOUND));
}

TEST(FileSearch, ANameWithoutWildcardsGivesItsNameAsStored) {
    // The canonical path of the junk search takes each part's stored name.
    ScratchFolder folder;
    folder.write("Mixed Case Name.TXT", "x");
    EXPECT_EQ(listing(folder / "mixed case name.txt"),
              (std::vector<std::string>{"Mixed Case Name.TXT"}));
}

TEST(FileOpening, AFolderCannotBeOpenedAsAFile) {
    // Restoring a saved file over a folder of the same name fails, and so
    // does appending a session to a folder.
    ScratchFolder folder;
    std::string path = folder.makeFolder("in the way");
    FileHandle file;
    SetLastError(0xdeadbeef);
    EXPECT_FALSE(file.open(path.c_str(), GENERIC_WRITE, 0, CREATE_ALWAYS));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
    EXPECT_FALSE(
        file.open(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, OPEN_ALWAYS));
}

TEST(FileOpening, OpenAlwaysKeepsTheContentAndReadsFromTheStart) {
    // The session append reads the header, then moves to the end.
    ScratchFolder folder;
    std::string path = folder.write("session.dat", "Version 1.5.1.0record");
    FileHandle file;
    ASSERT_TRUE(
        file.open(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, OPEN_ALWAYS));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ALREADY_EXISTS));
    char header[15];
    DWORD read = 0;
    ASSERT_TRUE(ReadFile(file.get(), header, sizeof header, &read, nullptr));
    EXPECT_EQ(std::string(header, read), "Version 1.5.1.0");
    EXPECT_EQ(SetFilePointer(file.get(), 0, nullptr, FILE_END), 21u);
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(file.get(), "more", 4, &written, nullptr));
    EXPECT_EQ(written, 4u);
    file.close();
    EXPECT_EQ(ReadFileBytes(path), "Version 1.5.1.0recordmore");
}

} // namespace
