// The COM scans as the 32-bit program runs on 64-bit Windows: the type
// libraries are one key for both views, each view has its own System32, and
// its classes are its own. Run in the 64-bit prefix (registry_cleaner_tests_win64);
// skipped in a 32-bit one, where the rules for 32-bit Windows hold.
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <shlwapi.h>
#include <windows.h>

#include "changes/session_files.h"
#include "support/logged_test.h"
#include "registry_cleaner/com_scanner.h"

namespace {

// The test's own view of the file system, without the code under test:
// while one lives, this thread sees the 64-bit System32.
class SixtyFourBitFiles {
  public:
    SixtyFourBitFiles() {
        auto disable = reinterpret_cast<BOOL(WINAPI *)(PVOID *)>(reinterpret_cast<void *>(
            GetProcAddress(GetModuleHandleA("kernel32.dll"), "Wow64DisableWow64FsRedirection")));
        on_ = disable && disable(&old_);
    }
    ~SixtyFourBitFiles() {
        auto revert = reinterpret_cast<BOOL(WINAPI *)(PVOID)>(reinterpret_cast<void *>(
            GetProcAddress(GetModuleHandleA("kernel32.dll"), "Wow64RevertWow64FsRedirection")));
        if (on_ && revert)
            revert(old_);
    }
    bool on() const { return on_; }

  private:
    PVOID old_ = nullptr;
    bool on_ = false;
};

bool runsUnderWow64() {
    BOOL wow64 = FALSE;
    return IsWow64Process(GetCurrentProcess(), &wow64) && wow64;
}

std::string systemFolder() {
    char folder[MAX_PATH];
    GetSystemDirectoryA(folder, sizeof folder);
    return folder;
}

void writeFile(const std::string &path) {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << path;
    CloseHandle(file);
}

bool fileThere(const std::string &path) {
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Writes a key's default value in the chosen registry view.
void setDefault(const std::string &path, const std::string &text, REGSAM view = 0) {
    HKEY key;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CLASSES_ROOT, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS | view,
                              nullptr, &key, nullptr),
              ERROR_SUCCESS)
        << path;
    RegSetValueExA(key, "", 0, REG_SZ, reinterpret_cast<const BYTE *>(text.c_str()),
                   DWORD(text.size() + 1));
    RegCloseKey(key);
}

// Deletes a key below HKEY_CLASSES_ROOT, with its subkeys, in the chosen view.
void deleteTree(const std::string &path, REGSAM view = 0) {
    std::string::size_type slash = path.rfind('\\');
    std::string parentPath = slash == std::string::npos ? "" : path.substr(0, slash);
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    HKEY parent;
    if (RegOpenKeyExA(HKEY_CLASSES_ROOT, parentPath.c_str(), 0, KEY_ALL_ACCESS | view, &parent) !=
        ERROR_SUCCESS)
        return;
    SHDeleteKeyA(parent, name.c_str());
    RegCloseKey(parent);
}

std::string library(int n) {
    char guid[64];
    sprintf(guid, "{7A11C0DE-6464-4000-8000-0000000000%02d}", n);
    return guid;
}

class Wow64Scans : public LoggedTest {
  protected:
    void SetUp() override {
        if (!runsUnderWow64()) {
            // The 64-bit suite must really run in a 64-bit prefix.
            const char *arch = getenv("WINEARCH");
            ASSERT_FALSE(arch && strcmp(arch, "win64") == 0)
                << "not under WOW64 in a 64-bit prefix";
            GTEST_SKIP() << "32-bit Windows";
        }
        LoggedTest::SetUp();
        Findings.reset();
        CurrentRollback = RollbackSession();
        system32 = systemFolder();
        ASSERT_EQ(lstrcmpiA(system32.c_str(), "C:\\windows\\system32"), 0) << system32;
        // In System32 as the 32-bit program sees it (SysWOW64), and as
        // 64-bit programs see it.
        writeFile(system32 + "\\vantrel32.tlb");
        SixtyFourBitFiles native;
        ASSERT_TRUE(native.on());
        writeFile(system32 + "\\vantrel64.tlb");
        ASSERT_FALSE(fileThere(system32 + "\\vantrel32.tlb")) << "the views share System32";
    }
    void TearDown() override {
        if (!runsUnderWow64())
            return;
        for (int n = 1; n <= 9; ++n)
            deleteTree("TypeLib\\" + library(n));
        deleteTree("Vantrel.Native.1");
        deleteTree("Vantrel.Nowhere.1");
        deleteTree("CLSID\\" + library(9), KEY_WOW64_64KEY);
        for (int n = 10; n <= 12; ++n)
            deleteTree("CLSID\\" + library(n));
        DeleteFileA((system32 + "\\vantrel32.tlb").c_str());
        {
            SixtyFourBitFiles native;
            DeleteFileA((system32 + "\\vantrel64.tlb").c_str());
        }
        Findings.reset();
        CurrentRollback = RollbackSession();
        LoggedTest::TearDown();
    }
    std::vector<std::string> invalidTypeLibs() const {
        std::vector<std::string> names;
        for (const RegistryCommand &c : Findings.InvalidTypeLibs)
            names.push_back(c.valueName);
        return names;
    }
    std::string system32;
};

TEST_F(Wow64Scans, TypeLibrariesAreJudgedInTheViewTheyWereRegisteredFor) {
    struct Case {
        const char *what;
        const char *win32; // file name in System32, or null for no such path
        const char *win64;
        bool invalid;
    } cases[] = {
        {"64-bit only, file in the 64-bit System32", nullptr, "vantrel64.tlb", false},
        {"both views, each file in its own System32", "vantrel32.tlb", "vantrel64.tlb", false},
        {"both views, the 32-bit file missing", "gone32.tlb", "vantrel64.tlb", false},
        {"64-bit only, file truly missing", nullptr, "gone64.tlb", true},
        {"64-bit only, file only in the 32-bit System32", nullptr, "vantrel32.tlb", true},
        {"32-bit only, file only in the 64-bit System32", "vantrel64.tlb", nullptr, true},
        {"32-bit only, file in the 32-bit System32", "vantrel32.tlb", nullptr, false},
    };
    std::vector<std::string> expected;
    int n = 1;
    for (const Case &c : cases) {
        std::string base = "TypeLib\\" + library(n) + "\\1.0\\0\\";
        if (c.win32)
            setDefault(base + "win32", system32 + "\\" + c.win32);
        if (c.win64)
            setDefault(base + "win64", system32 + "\\" + c.win64);
        if (c.invalid)
            expected.push_back(library(n));
        ++n;
    }

    scanTypeLibs();

    EXPECT_EQ(invalidTypeLibs(), expected);
    std::string log = takeLog();
    n = 1;
    for (const Case &c : cases) {
        bool logged = log.find("* Invalid TypeLib: " + library(n)) != std::string::npos;
        EXPECT_EQ(logged, c.invalid) << c.what << "\n" << log;
        ++n;
    }
    EXPECT_NE(log.find("* Invalid file: '" + system32 + "\\gone64.tlb'"), std::string::npos) << log;
}

// A 32-bit program loads only 32-bit libraries, but starts servers of
// either kind in processes of their own.
TEST_F(Wow64Scans, ALocalServerMayLiveInThe64BitSystem32) {
    struct Case {
        int n;
        const char *kind;
        const char *file;
        bool invalid;
    } cases[] = {
        {10, "LocalServer32", "vantrel64.tlb", false},
        {11, "InprocServer32", "vantrel64.tlb", true},
        {12, "LocalServer32", "gone64.exe", true},
    };
    std::vector<std::string> expected;
    for (const Case &c : cases) {
        setDefault("CLSID\\" + library(c.n), "Vantrel Test Class");
        setDefault("CLSID\\" + library(c.n) + "\\" + c.kind, system32 + "\\" + c.file);
        if (c.invalid)
            expected.push_back("CLSID\\" + library(c.n) + "\\" + c.kind);
    }

    scanClsids();

    std::vector<std::string> found;
    for (const RegistryCommand &c : Findings.InvalidClsids)
        found.push_back(c.keyPath);
    EXPECT_EQ(found, expected);
    EXPECT_EQ(takeLog().find(library(10)), std::string::npos);
}

// A ProgID is one key for both views; its class may be registered for
// 64-bit programs only.
TEST_F(Wow64Scans, AProgIdOfA64BitClassIsValid) {
    setDefault("CLSID\\" + library(9), "Vantrel Native Class", KEY_WOW64_64KEY);
    setDefault("CLSID\\" + library(9) + "\\InprocServer32", system32 + "\\vantrel64.tlb",
               KEY_WOW64_64KEY);
    setDefault("Vantrel.Native.1\\CLSID", library(9));
    setDefault("Vantrel.Nowhere.1\\CLSID", library(8));

    scanClsids();
    scanProgIds();

    std::vector<std::string> names;
    for (const RegistryCommand &c : Findings.InvalidProgIds)
        names.push_back(c.valueName);
    EXPECT_EQ(names, std::vector<std::string>{"Vantrel.Nowhere.1"});
}

} // namespace
