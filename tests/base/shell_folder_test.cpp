// The special folders on every shell: the first Windows 95 and NT 4 shells
// lack SHGetSpecialFolderPathA, and the folders must come out all the same.
#include <gtest/gtest.h>
#include <set>
#include <shlobj.h>
#include <string>
#include <windows.h>

#include "base/handles.h"
#include "base/shell_folder.h"
#include "support/scratch_folder.h"
#include "support/windows_version_runner.h"

namespace {

// The functions the lookup hid, and every name asked for.
std::set<std::string> Hidden;
std::set<std::string> Asked;

FARPROC lookupWithout(const char *library, const char *name) {
    Asked.insert(name);
    if (Hidden.count(name))
        return nullptr;
    return FindSystemFunction(library, name);
}

class ShellFolder : public ::testing::Test {
  protected:
    void TearDown() override {
        FindShellFunction = FindSystemFunction;
        Hidden.clear();
        Asked.clear();
    }
    void hide(std::set<std::string> names) {
        Hidden = std::move(names);
        Asked.clear();
        FindShellFunction = lookupWithout;
    }
    // What the whole shell answers for the folder, asked directly.
    static std::string expected(int csidl) {
        char folder[MAX_PATH] = "";
        EXPECT_TRUE(SHGetSpecialFolderPathA(nullptr, folder, csidl, FALSE)) << csidl;
        return folder;
    }
    void expectEveryFolderWithoutTheNewCall();
};

const struct {
    int csidl;
    const char *name;
} Folders[] = {
    {CSIDL_WINDOWS, "Windows"},
    {CSIDL_STARTUP, "Startup"},
    {CSIDL_COMMON_STARTUP, "Common Startup"},
    {CSIDL_APPDATA, "Application Data"},
    {CSIDL_INTERNET_CACHE, "Internet cache"},
    {CSIDL_FAVORITES, "Favorites"},
};

void ShellFolder::expectEveryFolderWithoutTheNewCall() {
    hide({"SHGetSpecialFolderPathA"});
    for (const auto &folder : Folders) {
        std::string want = expected(folder.csidl);
        ASSERT_FALSE(want.empty()) << folder.name;
        EXPECT_EQ(ShellFolderPath(folder.csidl), want) << folder.name;
    }
    EXPECT_TRUE(Asked.count("SHGetSpecialFolderLocation")) << "the fallback was not taken";
}

TEST_F(ShellFolder, WithoutSHGetSpecialFolderPathTheItemListGivesEveryFolder) {
    expectEveryFolderWithoutTheNewCall();
}

TEST_F(ShellFolder, WithoutSHGetSpecialFolderPathOnWindows95) {
    if (UnderWindowsVersion("win95"))
        expectEveryFolderWithoutTheNewCall();
}

TEST_F(ShellFolder, WithoutSHGetSpecialFolderPathOnNt4) {
    if (UnderWindowsVersion("nt40"))
        expectEveryFolderWithoutTheNewCall();
}

// The first Windows 95 shell names it without the A.
TEST_F(ShellFolder, TheUnsuffixedPathCallServesTheFirstShell) {
    hide({"SHGetSpecialFolderPathA", "SHGetPathFromIDListA"});
    EXPECT_EQ(ShellFolderPath(CSIDL_WINDOWS), expected(CSIDL_WINDOWS));
    EXPECT_TRUE(Asked.count("SHGetPathFromIDList"));
}

// The test prefix's own Favorites folder, gone as on a machine where the
// user deleted it; the results page asks for it to be made.
TEST_F(ShellFolder, TheFallbackCreatesAFolderWhenAsked) {
    const std::string favorites = expected(CSIDL_FAVORITES);
    ASSERT_FALSE(favorites.empty());
    DeleteTree(favorites);
    ASSERT_FALSE(FileExists(favorites));

    hide({"SHGetSpecialFolderPathA"});
    std::string got = ShellFolderPath(CSIDL_FAVORITES, true);

    EXPECT_EQ(got, favorites);
    DWORD attributes = GetFileAttributesA(favorites.c_str());
    EXPECT_TRUE(attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
        << favorites;
    CreateDirectoryA(favorites.c_str(), nullptr);
}

TEST_F(ShellFolder, AShellWithoutEitherRouteGivesNothing) {
    hide({"SHGetSpecialFolderPathA", "SHGetSpecialFolderLocation"});
    EXPECT_EQ(ShellFolderPath(CSIDL_WINDOWS), "");
}

} // namespace
