// The whole start-up, run as a user would: vantrel.exe from a copy of its
// program folder, with the real settings key of the test prefix.
#include <gtest/gtest.h>
#include <regex>
#include <shlwapi.h>

#include "base/schedule.h"
#include "support/program_runner.h"
#include "support/scratch_folder.h"
#include "support/test_paths.h"

namespace {

const char SettingsKey[] = "Software\\Kestrova\\Vantrel";
const DWORD Wait = 60000;

DWORD readDword(const char *name, DWORD missing = 0xDEADBEEF) {
    DWORD value = missing, size = sizeof value;
    HKEY key;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, SettingsKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return missing;
    if (RegQueryValueExA(key, name, nullptr, nullptr, reinterpret_cast<BYTE *>(&value), &size) !=
        ERROR_SUCCESS)
        value = missing;
    RegCloseKey(key);
    return value;
}

void setDword(const char *name, DWORD value) {
    HKEY key;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, SettingsKey, 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE *>(&value), sizeof value);
    RegCloseKey(key);
}

class ProgramStart : public ::testing::Test {
  protected:
    void SetUp() override {
        SHDeleteKeyA(HKEY_LOCAL_MACHINE, SettingsKey);
        folder.copyTree(ProgramFolder(), "Vantrel");
        exe = folder / "Vantrel\\vantrel.exe";
        log = folder / "Vantrel\\vantrel_log.txt";
    }
    void TearDown() override { SHDeleteKeyA(HKEY_LOCAL_MACHINE, SettingsKey); }

    // Starts the program, closes its main window once it shows, and waits.
    void runToTheEnd(const std::string &arguments = "") {
        RunningProgram program(exe, arguments);
        ASSERT_TRUE(program.started());
        HWND frame = program.waitForWindow("Kestrova Vantrel", Wait);
        ASSERT_TRUE(frame) << "no window";
        PostMessageA(frame, WM_CLOSE, 0, 0);
        DWORD code = 1;
        ASSERT_TRUE(program.waitForExit(Wait, &code));
        EXPECT_EQ(code, 0u);
    }

    ScratchFolder folder;
    std::string exe, log;
};

TEST_F(ProgramStart, NormalRunWritesHeaderAndClosingBanner) {
    runToTheEnd();
    std::string text = ReadFileBytes(log);
    std::regex run("\r\n====== Kestrova Vantrel 1\\.5\\.10\\.0 ======\r\n"
                   "Started: [A-Z][a-z]{2} [A-Z][a-z]{2} [ 0-9]\\d \\d\\d:\\d\\d:\\d\\d \\d{4}\r\n"
                   "Windows \\d+\\.\\d+\\.\\d+ [^\r\n]*; \\d+MB RAM\r\n"
                   "\r\n"
                   "(.*\r\n)*"
                   "====== Done ======\r\n");
    EXPECT_TRUE(std::regex_match(text, run)) << text;
}

TEST_F(ProgramStart, BootWithoutScheduleEndsSilently) {
    RunningProgram program(exe, "-boot");
    DWORD code = 1;
    ASSERT_TRUE(program.waitForExit(Wait, &code)) << "a window must not open";
    EXPECT_EQ(code, 0u);
    EXPECT_FALSE(FileExists(log)) << "nothing is logged";
    EXPECT_EQ(readDword("Schedule"), 0u) << "written back by the value object";
    EXPECT_EQ(readDword("ScheduleTime"), 0xDEADBEEFu);
}

TEST_F(ProgramStart, BootRunsOnlyWhenTheScheduleIsDue) {
    DWORD now = MinuteNumber(CurrentTimeSeconds());
    setDword("Schedule", ScheduleDaily);
    setDword("ScheduleTime", now - 1000);
    {
        RunningProgram program(exe, "-boot");
        ASSERT_TRUE(program.waitForExit(Wait)) << "not due: no window";
    }
    EXPECT_EQ(readDword("ScheduleTime"), now - 1000);
    EXPECT_FALSE(FileExists(log));

    setDword("ScheduleTime", now - 1500);
    runToTheEnd("-boot");
    DWORD moved = readDword("ScheduleTime");
    EXPECT_GE(moved, now);
    EXPECT_LE(moved, now + 5);
    EXPECT_NE(ReadFileBytes(log).find("====== Done ======"), std::string::npos);
}

TEST_F(ProgramStart, WithoutLanguageFilesTheFixedMessageShows) {
    DeleteTree(folder / "Vantrel\\Languages");
    RunningProgram program(exe, "");
    HWND box = program.waitForWindow("Kestrova Vantrel", Wait);
    ASSERT_TRUE(box);
    EXPECT_EQ(MessageBoxText(box), "Cannot load language file!");
    CloseMessageBox(box);
    DWORD code = 0;
    ASSERT_TRUE(program.waitForExit(Wait, &code));
    EXPECT_EQ(code, 1u);
    std::string text = ReadFileBytes(log);
    EXPECT_NE(text.find("====== Kestrova Vantrel"), std::string::npos);
    EXPECT_EQ(text.find("====== Done ======"), std::string::npos);
}

TEST_F(ProgramStart, SecondInstanceSaysSoAndEnds) {
    RunningProgram first(exe, "");
    HWND frame = first.waitForWindow("Kestrova Vantrel", Wait);
    ASSERT_TRUE(frame);

    {
        RunningProgram second(exe, "");
        HWND box = second.waitForWindow("Kestrova Vantrel", Wait);
        ASSERT_TRUE(box);
        std::string message = MessageBoxText(box);
        EXPECT_EQ(message.rfind("Kestrova Vantrel ", 0), 0u) << message;
        EXPECT_EQ(message.back(), '.');
        CloseMessageBox(box);
        EXPECT_TRUE(second.waitForExit(Wait));
    }
    {
        RunningProgram scheduled(exe, "-boot");
        EXPECT_TRUE(scheduled.waitForExit(Wait)) << "a scheduled second start ends silently";
    }
    EXPECT_EQ(readDword("Schedule"), 0xDEADBEEFu) << "and reads no setting";

    PostMessageA(frame, WM_CLOSE, 0, 0);
    ASSERT_TRUE(first.waitForExit(Wait));
    std::string text = ReadFileBytes(log);
    size_t banners = 0;
    for (size_t at = text.find("====== Kestrova"); at != std::string::npos;
         at = text.find("====== Kestrova", at + 1))
        ++banners;
    EXPECT_EQ(banners, 2u);
    EXPECT_EQ(text.find("====== Done ======"), text.rfind("====== Done ======"));
}

} // namespace
