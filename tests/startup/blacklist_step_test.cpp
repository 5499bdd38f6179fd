// The startup step against the vendor service: which blacklist it uses after
// a good, short, empty or pattern-less download or with no server at all, and
// what becomes of the cached copy beside the program.
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <windows.h>

#include "base/globals.h"
#include "startup_test_support.h"
#include "support/test_paths.h"
#include "support/vendor_service.h"

namespace {

class BlacklistStep : public StartupPlaces {
  protected:
    void SetUp() override {
        StartupPlaces::SetUp();
        server = TestServer();
        ASSERT_FALSE(server.empty()) << "run through with-service.sh (tools/test.sh does)";
        strcpy(ModuleDirectory, programFolder.path().c_str());
        // The served list names both programs, the cached copy only one: the
        // entries found tell which list was used.
        user.setString(RunKey, "Agent", "C:\\Tools\\agent.exe");
        user.setString(RunKey, "Quick", "C:\\Quick Launcher.exe -tray");
    }
    std::string cache() const { return ReadFileBytes(cachedBlacklistPath()); }
    std::vector<std::string> foundNames() const {
        std::vector<std::string> result;
        for (const StartupEntry &entry : found.CURun)
            result.push_back(entry.name);
        return result;
    }

    std::string server;
    ScratchFolder programFolder;
};

const char CachedList[] = "\"Quick Launcher.exe\"\r\n";
const std::string ServedList = ReadFileBytes(SourcePath("tests/startup/data/startup.txt"));

TEST_F(BlacklistStep, AGoodDownloadIsUsedAndReplacesTheCachedCopy) {
    ASSERT_FALSE(ServedList.empty());
    programFolder.write("startup.txt", CachedList);
    // A read-only copy is replaced all the same.
    SetFileAttributesA(cachedBlacklistPath().c_str(), FILE_ATTRIBUTE_READONLY);
    findStartupProgramsFrom(found, server + "/utilities/startup.txt");
    EXPECT_EQ(foundNames(), (std::vector<std::string>{"Agent", "Quick"}));
    EXPECT_EQ(cache(), ServedList);
}

TEST_F(BlacklistStep, TheStepAsksTheConfiguredServer) {
    machine.setString("Software\\Kestrova\\Vantrel", "VendorServer", server.c_str());
    findStartupPrograms(found);
    EXPECT_EQ(foundNames(), (std::vector<std::string>{"Agent", "Quick"}));
    EXPECT_EQ(cache(), ServedList);
}

TEST_F(BlacklistStep, BadDownloadsFallBackToTheCachedCopyAndLeaveIt) {
    struct Case {
        const char *what;
        std::string url;
    };
    const Case cases[] = {
        {"shorter than announced", server + "/misbehave/short"},
        {"zero bytes", server + "/misbehave/empty"},
        {"an error page", server + "/no/such/list.txt"},
        {"no server", "http://127.0.0.1:9/utilities/startup.txt"},
    };
    for (const Case &c : cases) {
        programFolder.write("startup.txt", CachedList);
        found = StartupLists();
        findStartupProgramsFrom(found, c.url);
        EXPECT_EQ(foundNames(), (std::vector<std::string>{"Quick"})) << c.what;
        EXPECT_EQ(cache(), CachedList) << c.what;
    }
}

TEST_F(BlacklistStep, APatternlessDownloadStillReplacesTheCopyAndFindsNothing) {
    programFolder.write("startup.txt", CachedList);
    findStartupProgramsFrom(found, server + "/misbehave/blank-lines");
    EXPECT_TRUE(foundNames().empty());
    EXPECT_EQ(cache(), "\r\n   \r\n\t\n\n");
    EXPECT_EQ(log.take(), "");
}

TEST_F(BlacklistStep, NoServerAndNoCachedCopyFindsNothingSilently) {
    findStartupProgramsFrom(found, "http://127.0.0.1:9/utilities/startup.txt");
    EXPECT_TRUE(foundNames().empty());
    EXPECT_FALSE(FileExists(cachedBlacklistPath()));
    EXPECT_EQ(log.take(), "");
}

TEST_F(BlacklistStep, CollectsEveryPlaceInListOrder) {
    machine.setString(RunServicesKey, "Bell", "C:\\tkbell.exe");
    winIni.write("[windows]\r\nrun=C:\\agent.exe\r\nload=tkbell.exe\r\n");
    std::string link = shortcut(false, "Agent", "agent.exe");
    findStartupProgramsFrom(found, server + "/utilities/startup.txt");
    EXPECT_EQ(found.LMRunServices.size(), 1u);
    EXPECT_EQ(found.WinIniRunEntries.size(), 1u);
    EXPECT_EQ(found.WinIniLoadEntries.size(), 1u);
    ASSERT_EQ(found.LocalSMEntries.size(), 1u);
    EXPECT_EQ(found.LocalSMEntries[0].name, link);
    std::string text = log.take();
    size_t run = text.find("\\Run\\Agent)"), services = text.find("RunServices\\Bell)"),
           winIniRun = text.find("(win.ini,run)"), winIniLoad = text.find("(win.ini,load)"),
           folder = text.find("(Startup Menu)");
    EXPECT_LT(run, services);
    EXPECT_LT(services, winIniRun);
    EXPECT_LT(winIniRun, winIniLoad);
    EXPECT_LT(winIniLoad, folder);
    EXPECT_NE(folder, std::string::npos);
}

std::vector<std::string> namesIn(const ScratchFolder &folder) {
    std::vector<std::string> names;
    WIN32_FIND_DATAA file;
    HANDLE search = FindFirstFileA((folder / "*").c_str(), &file);
    if (search == INVALID_HANDLE_VALUE)
        return names;
    do
        if (file.cFileName[0] != '.')
            names.push_back(file.cFileName);
    while (FindNextFileA(search, &file));
    FindClose(search);
    return names;
}

// The copy is never read past 1 MiB: a cached file of any size cannot make
// the analysis ask for more memory than that.
TEST_F(BlacklistStep, ACachedCopyOverOneMebibyteIsNotRead) {
    struct Case {
        size_t size;
        std::vector<std::string> found;
    } cases[] = {
        {1024 * 1024, {"Quick"}},
        {1024 * 1024 + 1, {}},
    };
    for (const Case &c : cases) {
        std::string copy = CachedList;
        copy.resize(c.size, ' ');
        programFolder.write("startup.txt", copy);
        found = StartupLists();
        findStartupProgramsFrom(found, "http://127.0.0.1:9/utilities/startup.txt");
        EXPECT_EQ(foundNames(), c.found) << c.size;
        EXPECT_EQ(cache().size(), c.size);
    }
}

// The new copy is written beside the old one and swapped in: nothing is left
// beside it, neither after a swap nor when the old copy cannot be replaced
// because another program has it open.
TEST_F(BlacklistStep, TheNewCopyIsSwappedInAndNothingStaysBeside) {
    programFolder.write("startup.txt", CachedList);
    findStartupProgramsFrom(found, server + "/misbehave/huge");
    EXPECT_EQ(cache().size(), 1000000u) << "a large list is written whole";
    EXPECT_EQ(namesIn(programFolder), std::vector<std::string>{"startup.txt"});

    programFolder.write("startup.txt", CachedList);
    HANDLE reader = CreateFileA(cachedBlacklistPath().c_str(), GENERIC_READ, FILE_SHARE_READ,
                                nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(reader, INVALID_HANDLE_VALUE);
    findStartupProgramsFrom(found, server + "/utilities/startup.txt");
    CloseHandle(reader);
    EXPECT_EQ(cache(), CachedList);
    EXPECT_EQ(namesIn(programFolder), std::vector<std::string>{"startup.txt"});
}

// Run by the test "startup_cut_write" only, where with-file-limit.sh lets no
// file of this process grow past 500,000 bytes, as a disk that fills up: the
// served list of 1,000,000 bytes, which a good download writes whole
// (above), is cut halfway.
class BlacklistCutWrite : public BlacklistStep {};

TEST_F(BlacklistCutWrite, AWriteCutHalfwayLeavesTheEarlierCopyWhole) {
    ASSERT_STREQ("500000", std::getenv("VANTREL_FILE_SIZE_LIMIT"))
        << "run through with-file-limit.sh 500000";
    // The limit is in force: a file cannot take the whole list.
    std::string probe = programFolder / "probe.bin";
    HANDLE file = CreateFileA(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    std::string bytes(1000000, 'x');
    DWORD written = 0;
    BOOL wrote = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(file);
    DeleteFileA(probe.c_str());
    ASSERT_FALSE(wrote && written == bytes.size()) << "the file size limit is not in force";

    programFolder.write("startup.txt", CachedList);
    findStartupProgramsFrom(found, server + "/misbehave/huge");
    // Compared as a whole, told by its size: a cut copy is long.
    std::string copy = cache();
    EXPECT_TRUE(copy == CachedList) << "the copy holds " << copy.size() << " bytes";
    EXPECT_EQ(namesIn(programFolder), std::vector<std::string>{"startup.txt"})
        << "the cut file is removed";
}

} // namespace
