// The performance settings analysis on a registry of the test's own: which
// settings it examines, what it proposes, the undo of each proposal, and that
// a proposal carried out and undone leaves the value as it was.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "analysis/findings.h"
#include "base/globals.h"
#include "base/language_file.h"
#include "changes/change_operations.h"
#include "changes/session_files.h"
#include "performance/performance_settings.h"
#include "support/captured_log.h"
#include "support/page_host.h"
#include "support/registry_fixture.h"
#include "support/windows_version_runner.h"
#include "wizard/program_start.h"

namespace {

// Key paths below a hive root; which hive each is read from comes separately, from a Stored
// entry's `hive` or from the override it is written through.
const char VisualEffects[] =
    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\VisualEffects";
const char WindowMetrics[] = "Control Panel\\Desktop\\WindowMetrics";
const char Desktop[] = "Control Panel\\Desktop";
const char FileSystem[] = "System\\CurrentControlSet\\Control\\FileSystem";
const char Defrag[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Applets\\Defrag\\Settings";
const char MemoryManagement[] =
    "SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Memory Management";

// One value as a case stores it before the analysis: `bytes` under `type`,
// or, with `type` 0, nothing but the key it would be in.
struct Stored {
    Stored(uint32_t hive, const char *keyPath, const char *valueName, DWORD type, std::string bytes)
        : hive(hive), keyPath(keyPath), valueName(valueName), type(type), bytes(std::move(bytes)) {}
    uint32_t hive;
    const char *keyPath;
    const char *valueName;
    DWORD type;
    // The raw data as stored, so a text value carries its terminating zero only when `text()`
    // built it.
    std::string bytes;
};
// Keeps the terminating zero, as REG_SZ data holds it: "400" gives four bytes.
std::string text(const char *t) {
    return std::string(t, std::strlen(t) + 1);
}
// The DWORD's bytes in the machine's own order, the layout REG_DWORD data has.
std::string number(DWORD n) {
    return std::string(reinterpret_cast<const char *>(&n), sizeof n);
}

// An empty HKEY_CURRENT_USER and HKEY_LOCAL_MACHINE, the English texts and
// empty lists. Built inside a test body, after UnderWindowsVersion.
class Machine {
  public:
    // Clears the process-wide findings and rollback so each case starts with empty lists; the
    // destructor clears them again so no later test sees this one's results.
    Machine() {
        UseEnglishTexts();
        Findings.reset();
        CurrentRollback = RollbackSession();
    }
    ~Machine() {
        Findings.reset();
        CurrentRollback = RollbackSession();
    }
    // Any hive other than HiveCurrentUser goes to the HKEY_LOCAL_MACHINE override.
    RegistryOverride &root(uint32_t hive) { return hive == HiveCurrentUser ? user : machine; }
    // With `type` 0 a sibling DWORD named "Neighbour" is written instead, so the key exists but
    // the value under test does not; that separates an absent value from an absent key.
    void store(const Stored &value) {
        RegistryOverride &in = root(value.hive);
        if (value.type)
            in.setBinary(value.keyPath, value.valueName, value.bytes.data(),
                         DWORD(value.bytes.size()), value.type);
        else
            in.setDword(value.keyPath, "Neighbour", 1);
    }

    RegistryOverride machine{HKEY_LOCAL_MACHINE};
    RegistryOverride user{HKEY_CURRENT_USER};
};

// The process-wide values the table's conditions read, as start-up fills
// them; by default those of the 9x family, which leave rows 5 and 7 out.
struct SystemValues {
    bool nt = false, ntMinorNonZero = false;
    int ramMB = 256;
    SystemValues() = default;
    SystemValues(bool nt, bool minor, int ram) : nt(nt), ntMinorNonZero(minor), ramMB(ram) {}
    // Must run before analyzePerformanceSettings, whose row conditions read these globals.
    void apply() const {
        IsNT = nt;
        IsNtMinorNonZero = ntMinorNonZero;
        TotalRamMB = ramMB;
    }
};

// Linear search for the first command with this value name; `index` is set only on a hit and left
// untouched when nullptr is returned.
const RegistryCommand *find(const std::vector<RegistryCommand> &list, const char *valueName,
                            size_t *index = nullptr) {
    for (size_t i = 0; i < list.size(); ++i)
        if (std::strcmp(list[i].valueName, valueName) == 0) {
            if (index)
                *index = i;
            return &list[i];
        }
    return nullptr;
}

// The value names in list order, so whole lists and their order can be compared at once.
std::vector<std::string> valueNames(const std::vector<RegistryCommand> &list) {
    std::vector<std::string> names;
    for (const RegistryCommand &each : list)
        names.push_back(each.valueName);
    return names;
}

TEST(PerformanceSettings, WhatOneStoredValueLeadsTo) {
    // `examined` asks for a display record and `proposed` for a change with its undo; the defaults
    // expect neither, which is all the shorter cases state.
    struct Case {
        const char *what;
        Stored value;
        bool examined = false;  // a display record
        const char *shown = ""; // its `data`
        bool proposed = false;  // a change and its undo
        const char *recommended = "";
        uint32_t undoCommand = 0;
        const char *undoData = "";
    };
    const uint32_t HKCU = HiveCurrentUser, HKLM = HiveLocalMachine;
    // The cases trace the analysis's thresholds. A menu delay of 250 is left alone while 251 and
    // 400 are proposed as 250, and "  +300ms" is read past its blanks, sign and tail. Nineteen
    // digits plus the zero (20 bytes) are examined, twenty digits (21 bytes) are not. An absent
    // MinAnimate or ContigFileAllocSize shows "(not set)" and is undone by deleting the value,
    // while an absent menu delay or VisualFXSetting is skipped. An allocation of 512 is shown but
    // not proposed, and a two-byte VisualFXSetting is not examined.
    const Case cases[] = {
        {"menu delay 400", Stored(HKCU, Desktop, "MenuShowDelay", REG_SZ, text("400")), true, "400",
         true, "250", CommandSetValue, "400"},
        {"menu delay 250", Stored(HKCU, Desktop, "MenuShowDelay", REG_SZ, text("250")), false},
        {"menu delay 251", Stored(HKCU, Desktop, "MenuShowDelay", REG_SZ, text("251")), true, "251",
         true, "250", CommandSetValue, "251"},
        {"menu delay with blanks, sign and a tail",
         Stored(HKCU, Desktop, "MenuShowDelay", REG_SZ, text("  +300ms")), true, "  +300ms", true,
         "250", CommandSetValue, "  +300ms"},
        {"menu delay without digits", Stored(HKCU, Desktop, "MenuShowDelay", REG_SZ, text("slow")),
         false},
        {"menu delay of 20 bytes",
         Stored(HKCU, Desktop, "MenuShowDelay", REG_SZ, text("0000000000000000400")), true,
         "0000000000000000400", true, "250", CommandSetValue, "0000000000000000400"},
        {"menu delay over 20 bytes",
         Stored(HKCU, Desktop, "MenuShowDelay", REG_SZ, text("00000000000000000400")), false},
        {"menu delay absent", Stored(HKCU, Desktop, "MenuShowDelay", 0, ""), false},
        {"animation absent", Stored(HKCU, WindowMetrics, "MinAnimate", 0, ""), true, "(not set)",
         true, "0", CommandDeleteValue, ""},
        {"animation on", Stored(HKCU, WindowMetrics, "MinAnimate", REG_SZ, text("1")), true, "1",
         true, "0", CommandSetValue, "1"},
        {"animation off", Stored(HKCU, WindowMetrics, "MinAnimate", REG_SZ, text("0")), true, "0",
         false},
        {"allocation 512", Stored(HKLM, FileSystem, "ContigFileAllocSize", REG_DWORD, number(512)),
         true, "512", false},
        {"allocation 64", Stored(HKLM, FileSystem, "ContigFileAllocSize", REG_DWORD, number(64)),
         true, "64", true, "512", CommandSetValue, "64"},
        {"allocation absent", Stored(HKLM, FileSystem, "ContigFileAllocSize", 0, ""), true,
         "(not set)", true, "512", CommandDeleteValue, ""},
        {"visual effects 2", Stored(HKCU, VisualEffects, "VisualFXSetting", REG_DWORD, number(2)),
         false},
        {"visual effects 0", Stored(HKCU, VisualEffects, "VisualFXSetting", REG_DWORD, number(0)),
         true, "0", true, "3", CommandSetValue, "0"},
        {"visual effects of two bytes",
         Stored(HKCU, VisualEffects, "VisualFXSetting", REG_BINARY, std::string(2, '\0')), false},
        {"visual effects absent", Stored(HKCU, VisualEffects, "VisualFXSetting", 0, ""), false},
        {"screen saver during defragmenting",
         Stored(HKCU, Defrag, "DisableScreenSaver", REG_SZ, text("no")), true, "no", true, "yes",
         CommandSetValue, "no"},
    };
    // Each case gets a fresh Machine, whose destructor at the end of the iteration empties the
    // global lists before the next case.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Machine scene;
        // The default values are those of the 9x family, so the two NT-only rows never appear
        // here.
        SystemValues().apply();
        scene.store(c.value);
        analyzePerformanceSettings();

        // Changes and undos are parallel lists: undo i restores what change i writes.
        const std::vector<RegistryCommand> &commands = Findings.PerformanceCommands;
        const std::vector<RegistryCommand> &undos = CurrentRollback.performanceRestore;
        ASSERT_EQ(undos.size(), commands.size()) << "one undo per change";
        const char *valueName = c.value.valueName;
        const RegistryCommand *display = find(Findings.PerformanceDisplay, valueName);
        ASSERT_EQ(display != nullptr, c.examined);
        size_t index = 0;
        const RegistryCommand *change = find(commands, valueName, &index);
        ASSERT_EQ(change != nullptr, c.proposed);
        // A case that is not examined has already been checked to have no change either, since
        // `proposed` is then false.
        if (!c.examined)
            continue;
        EXPECT_STREQ(display->data, c.shown);
        EXPECT_EQ(display->hive, c.value.hive);
        EXPECT_STREQ(display->keyPath, c.value.keyPath);
        if (!c.proposed)
            continue;
        // A change is preselected and always sets the value, even when it was absent; only the
        // undo differs, deleting the value in that case.
        EXPECT_EQ(change->selected, 1);
        EXPECT_EQ(change->command, CommandSetValue);
        EXPECT_EQ(change->hive, c.value.hive);
        EXPECT_STREQ(change->keyPath, c.value.keyPath);
        EXPECT_STREQ(change->data, c.recommended);
        // `currentText` on the change repeats what the display record shows, "(not set)" included.
        EXPECT_STREQ(change->currentText, c.shown);
        EXPECT_STRNE(change->label, "");
        // `index` came from the change list; the parallel undo list is read at that same place.
        const RegistryCommand &undo = undos[index];
        EXPECT_STREQ(undo.valueName, valueName) << "the undo at the change's place";
        EXPECT_EQ(undo.selected, 1);
        EXPECT_EQ(undo.command, c.undoCommand);
        EXPECT_STREQ(undo.data, c.undoData);
    }
}

TEST(PerformanceSettings, EveryRowInOrderWithItsLabelUndoAndLogLine) {
    Machine scene;
    // NT with a nonzero minor version and 2048 MB lets all seven rows in. The three values stored
    // below are below their recommendations, and the other four are absent, so every row is both
    // shown and proposed.
    SystemValues(true, true, 2048).apply();
    scene.user.setDword(VisualEffects, "VisualFXSetting", 0);
    scene.user.setString(Desktop, "MenuShowDelay", "400");
    scene.machine.setDword(MemoryManagement, "DisablePagingExecutive", 0);
    CapturedLog log;
    analyzePerformanceSettings();

    // The fixed order of the analysis's rows, which all three lists must follow.
    const std::vector<std::string> all = {"VisualFXSetting",
                                          "MinAnimate",
                                          "MenuShowDelay",
                                          "ContigFileAllocSize",
                                          "NtfsDisableLastAccessUpdate",
                                          "DisableScreenSaver",
                                          "DisablePagingExecutive"};
    EXPECT_EQ(valueNames(Findings.PerformanceCommands), all);
    EXPECT_EQ(valueNames(CurrentRollback.performanceRestore), all);
    EXPECT_EQ(valueNames(Findings.PerformanceDisplay), all);
    // Keys into the "SysOpt" section of the language texts, one per row in the order of `all`.
    const char *labels[] = {"Customize_visual_effects",
                            "Window_minmax_animation",
                            "Menu_delay",
                            "Non_fragmentation_block_file_size",
                            "Speed_up_NTFS_volumes",
                            "Disable_screen_saver_when_defragmentation_in_progress",
                            "Disable_paging_system_core"};
    for (size_t i = 0; i < all.size(); ++i) {
        EXPECT_STREQ(Findings.PerformanceCommands[i].label, GetText("SysOpt", labels[i]));
        // The rows at 1, 2 and 5 (MinAnimate, MenuShowDelay and DisableScreenSaver) are written as
        // REG_SZ (1); the others are REG_DWORD (4).
        EXPECT_EQ(Findings.PerformanceCommands[i].valueType, i == 1 || i == 2 || i == 5 ? 1u : 4u);
    }
    // One log line per change, naming its hive and key and the value it would write.
    EXPECT_EQ(log.take(),
              "~ Opt RegKey Cmd 1, "
              "HKCU\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\VisualEffects "
              "VisualFXSetting='3'\n"
              "~ Opt RegKey Cmd 1, HKCU\\Control Panel\\Desktop\\WindowMetrics MinAnimate='0'\n"
              "~ Opt RegKey Cmd 1, HKCU\\Control Panel\\Desktop MenuShowDelay='250'\n"
              "~ Opt RegKey Cmd 1, HKLM\\System\\CurrentControlSet\\Control\\FileSystem "
              "ContigFileAllocSize='512'\n"
              "~ Opt RegKey Cmd 1, HKLM\\SYSTEM\\CurrentControlSet\\Control\\FileSystem "
              "NtfsDisableLastAccessUpdate='1'\n"
              "~ Opt RegKey Cmd 1, "
              "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Applets\\Defrag\\Settings "
              "DisableScreenSaver='yes'\n"
              "~ Opt RegKey Cmd 1, HKLM\\SYSTEM\\CurrentControlSet\\Control\\Session "
              "Manager\\Memory Management DisablePagingExecutive='1'\n");

    // Nothing was written while examining.
    EXPECT_FALSE(scene.user.keyExists(WindowMetrics));
    // Proposals are only recorded: the analysis created neither the WindowMetrics key nor the
    // FileSystem key.
    EXPECT_FALSE(scene.machine.keyExists(FileSystem));
    EXPECT_EQ(scene.user.readString(Desktop, "MenuShowDelay"), "400");

    // A second analysis starts its lists afresh, so that undo i still
    // belongs to change i.
    scene.user.setString(Desktop, "MenuShowDelay", "100");
    // A delay of 100 is not examined, so the menu row drops out of every list and each now holds
    // six entries rather than growing to thirteen.
    analyzePerformanceSettings();
    EXPECT_EQ(Findings.PerformanceCommands.size(), all.size() - 1);
    // The undo list is rebuilt in step with the change list, not appended to.
    EXPECT_EQ(valueNames(CurrentRollback.performanceRestore),
              valueNames(Findings.PerformanceCommands));
    EXPECT_EQ(Findings.PerformanceDisplay.size(), all.size() - 1);
}

TEST(PerformanceSettings, ACancelledAnalysisProposesNothing) {
    Machine scene;
    SystemValues().apply();
    // Both lists are filled beforehand to show that a cancelled run still empties them.
    CurrentRollback.performanceRestore.assign(2, emptyCommand()); // from an earlier analysis
    Findings.PerformanceCommands.assign(2, emptyCommand());
    CapturedLog log;
    CancelRequested = true;
    analyzePerformanceSettings(); // returns to the driver rather than ending the thread
    // Reset at once so that later tests are not cancelled too.
    CancelRequested = false;
    EXPECT_TRUE(Findings.PerformanceCommands.empty());
    EXPECT_TRUE(Findings.PerformanceDisplay.empty());
    EXPECT_TRUE(CurrentRollback.performanceRestore.empty());
    // A cancelled run logs no change lines.
    EXPECT_EQ(log.take(), "");
}

// Rows 5 and 7 under the Windows versions and memory sizes that tell them
// apart; the figures are the ones start-up fills.
struct VersionCase {
    const char *wineVersion;
    int ramMB;
    bool ntfsRow;   // "NtfsDisableLastAccessUpdate"
    bool pagingRow; // "DisablePagingExecutive"
};

class PerformanceUnderWindows : public ::testing::TestWithParam<VersionCase> {};

// The same empty registry under each Windows version; only the NT rows may differ.
TEST_P(PerformanceUnderWindows, ExaminesTheNtRowsOnlyWhereTheyApply) {
    const VersionCase &c = GetParam();
    // Where that version cannot be run, the test returns without checking anything.
    if (!UnderWindowsVersion(c.wineVersion))
        return;
    Machine scene;
    // Fills IsNT and the version flags from the running system; the memory size is then overridden
    // with the case's figure.
    InitProcessValues();
    TotalRamMB = c.ramMB;
    analyzePerformanceSettings();
    const std::vector<RegistryCommand> &examined = Findings.PerformanceDisplay;
    EXPECT_EQ(find(examined, "NtfsDisableLastAccessUpdate") != nullptr, c.ntfsRow);
    EXPECT_EQ(find(examined, "DisablePagingExecutive") != nullptr, c.pagingRow);
    // Both are missing in the empty registry: examined means proposed.
    EXPECT_EQ(find(Findings.PerformanceCommands, "DisablePagingExecutive") != nullptr, c.pagingRow);
    // MinAnimate, ContigFileAllocSize and DisableScreenSaver are examined even when absent, which
    // gives three rows under every version.
    EXPECT_EQ(Findings.PerformanceDisplay.size(), 3u + c.ntfsRow + c.pagingRow);
}

// win98 shows neither NT row, nt40 and win2k show only the NTFS row, and winxp shows the paging
// row with 1024 MB but not with 1000 MB.
INSTANTIATE_TEST_SUITE_P(UnderWine, PerformanceUnderWindows,
                         ::testing::Values(VersionCase{"win98", 2048, false, false},
                                           VersionCase{"nt40", 2048, true, false},
                                           VersionCase{"win2k", 2048, true, false},
                                           VersionCase{"winxp", 1024, true, true},
                                           VersionCase{"winxp", 1000, true, false}),
                         [](const ::testing::TestParamInfo<VersionCase> &info) {
                             // Names such as "winxp_1024MB", so that the two winxp cases stay
                             // apart.
                             return std::string(info.param.wineVersion) + "_" +
                                    std::to_string(info.param.ramMB) + "MB";
                         });

// A proposal carried out with the change operations and then undone leaves
// the value exactly as it was: its bytes, its type, or its absence.
TEST(PerformanceSettings, ChangeThenUndoPutsTheValueBack) {
    struct Case {
        const char *what;
        Stored value;
    };
    const uint32_t HKCU = HiveCurrentUser, HKLM = HiveLocalMachine;
    // Stored forms the analysis does not write itself: text with no terminator or with bytes after
    // it, REG_EXPAND_SZ, 0xFFFFFFFF, a number held as text and eight bytes of REG_BINARY. Each
    // must still be proposed, and its undo must put it back byte for byte.
    const Case cases[] = {
        {"text", Stored(HKCU, Desktop, "MenuShowDelay", REG_SZ, text("400"))},
        {"text absent", Stored(HKCU, WindowMetrics, "MinAnimate", 0, "")},
        {"text without its terminator", Stored(HKCU, WindowMetrics, "MinAnimate", REG_SZ, "1")},
        {"text with bytes after it",
         Stored(HKCU, Defrag, "DisableScreenSaver", REG_SZ, std::string("no\0x\0", 5))},
        {"expandable text", Stored(HKCU, Defrag, "DisableScreenSaver", REG_EXPAND_SZ, text("no"))},
        {"number", Stored(HKLM, FileSystem, "ContigFileAllocSize", REG_DWORD, number(64))},
        {"negative number",
         Stored(HKLM, FileSystem, "ContigFileAllocSize", REG_DWORD, number(0xFFFFFFFF))},
        {"number absent", Stored(HKLM, FileSystem, "ContigFileAllocSize", 0, "")},
        {"number stored as text",
         Stored(HKLM, FileSystem, "ContigFileAllocSize", REG_SZ, text("64"))},
        {"number of eight bytes", Stored(HKLM, FileSystem, "ContigFileAllocSize", REG_BINARY,
                                         std::string("\x40\0\0\0\0\0\0\1", 8))},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Machine scene;
        SystemValues().apply();
        const Stored &v = c.value;
        RegistryOverride &root = scene.root(v.hive);
        scene.store(v);
        std::string before;
        DWORD typeBefore = 0;
        // The value as the registry returns it, which is what the undo must reproduce.
        bool existed = root.read(v.keyPath, v.valueName, before, &typeBefore);
        ASSERT_EQ(existed, v.type != 0);
        analyzePerformanceSettings();
        size_t index = 0;
        const RegistryCommand *change = find(Findings.PerformanceCommands, v.valueName, &index);
        ASSERT_NE(change, nullptr);
        ASSERT_TRUE(executeCommand(*change));
        std::string data;
        DWORD type = 0;
        ASSERT_TRUE(root.read(v.keyPath, v.valueName, data, &type));
        // The change writes the type it declares, so after a REG_BINARY or REG_EXPAND_SZ original
        // the type differs from before.
        EXPECT_EQ(type, change->valueType) << "changed";

        // The undo at the change's place, run after the change has overwritten the value.
        ASSERT_TRUE(executeCommand(CurrentRollback.performanceRestore[index]));
        bool present = root.read(v.keyPath, v.valueName, data, &type);
        // An absent value must be gone again; a present one must have its former type and bytes.
        EXPECT_EQ(present, existed);
        if (present) {
            EXPECT_EQ(type, typeBefore);
            EXPECT_EQ(data, before);
        }
    }
}

} // namespace
