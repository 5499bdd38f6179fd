#include "performance/performance_settings.h"

#include <cstdlib>

#include "analysis/findings.h"
#include "base/globals.h"
#include "base/handles.h"
#include "base/log.h"
#include "base/registry_value.h"
#include "changes/session_files.h"
#include "internet/setting_change.h"

namespace {

// When a row of the table is examined.
enum Condition {
    Always,
    VisualEffectsAllOff, // VisualFXSetting reads as the number 0
    MenuDelayAbove250,   // MenuShowDelay reads as a text above 250
    NtFamily,
    NtMinorWithMemory, // NT family, minor version above 0, more than 1,000 MB
};

struct SettingRow {
    const char *labelKey; // in [SysOpt]
    HKEY hive;
    const char *keyPath;
    const char *valueName;
    DWORD type;
    const char *recommended;
    Condition when;
};

const SettingRow Settings[] = {
    {"Customize_visual_effects", HKEY_CURRENT_USER,
     "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\VisualEffects", "VisualFXSetting",
     REG_DWORD, "3", VisualEffectsAllOff},
    {"Window_minmax_animation", HKEY_CURRENT_USER, "Control Panel\\Desktop\\WindowMetrics",
     "MinAnimate", REG_SZ, "0", Always},
    {"Menu_delay", HKEY_CURRENT_USER, "Control Panel\\Desktop", "MenuShowDelay", REG_SZ, "250",
     MenuDelayAbove250},
    {"Non_fragmentation_block_file_size", HKEY_LOCAL_MACHINE,
     "System\\CurrentControlSet\\Control\\FileSystem", "ContigFileAllocSize", REG_DWORD, "512",
     Always},
    {"Speed_up_NTFS_volumes", HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Control\\FileSystem",
     "NtfsDisableLastAccessUpdate", REG_DWORD, "1", NtFamily},
    {"Disable_screen_saver_when_defragmentation_in_progress", HKEY_CURRENT_USER,
     "Software\\Microsoft\\Windows\\CurrentVersion\\Applets\\Defrag\\Settings",
     "DisableScreenSaver", REG_SZ, "yes", Always},
    {"Disable_paging_system_core", HKEY_LOCAL_MACHINE,
     "SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Memory Management",
     "DisablePagingExecutive", REG_DWORD, "1", NtMinorWithMemory},
};

// Reads a value into `buffer` of `size` bytes; false when the key does not
// open or the value is missing or longer than the buffer.
bool readValue(const SettingRow &row, void *buffer, DWORD size) {
    RegKey key;
    if (key.open(row.hive, row.keyPath, KEY_QUERY_VALUE) != ERROR_SUCCESS)
        return false;
    return RegQueryValueExA(key, row.valueName, nullptr, nullptr, static_cast<BYTE *>(buffer),
                            &size) == ERROR_SUCCESS;
}

bool examined(const SettingRow &row) {
    switch (row.when) {
    case Always:
        return true;
    case VisualEffectsAllOff: {
        // Primed with a non-zero number, so that a value shorter than four
        // bytes does not pass for 0.
        DWORD number = 0xFFFFFFFF;
        return readValue(row, &number, sizeof number) && number == 0;
    }
    case MenuDelayAbove250: {
        // At most 20 bytes, kept terminated whatever was stored. Leading
        // blanks and a sign are accepted, digits read up to the first other
        // character; no digits count as 0.
        char text[21] = {};
        return readValue(row, text, sizeof text - 1) && std::strtol(text, nullptr, 10) > 250;
    }
    case NtFamily:
        return IsNT;
    case NtMinorWithMemory:
        return IsNtMinorNonZero && TotalRamMB > 1000;
    }
    return false;
}

} // namespace

void analyzePerformanceSettings() {
    std::vector<RegistryCommand> &commands = Findings.PerformanceCommands;
    std::vector<RegistryCommand> &restore = CurrentRollback.performanceRestore;
    commands.clear();
    Findings.PerformanceDisplay.clear();
    restore.clear();
    // A cancelled analysis returns here rather than ending its thread, so
    // that nothing is left half made; the driver stops after the step.
    if (CancelRequested)
        return;
    for (const SettingRow &row : Settings) {
        if (!examined(row))
            continue;
        RegistryCommand change, undo, display;
        if (prepareSettingChange(HiveNumber(row.hive), row.type, row.keyPath, row.valueName,
                                 row.recommended, change, undo, display)) {
            setField(change.label, GetText("SysOpt", row.labelKey));
            commands.push_back(change);
            restore.push_back(undo);
        }
        Findings.PerformanceDisplay.push_back(display);
    }
    for (const RegistryCommand &c : commands) {
        char hive[8] = "";
        HiveAbbreviation(HiveKey(c.hive), hive);
        LogWrite("~ Opt RegKey Cmd %d, %s\\%s %s='%s'\n", static_cast<int>(c.command), hive,
                 c.keyPath, c.valueName, c.data);
    }
}
