// The change operations against the real registry and files of the test
// prefix: outcomes, exact log lines, and undo data that puts things back
// exactly as they were.
#include <functional>
#include <gtest/gtest.h>
#include <shlwapi.h>
#include <windows.h>

#include "base/ini_file.h"
#include "support/captured_log.h"
#include "changes/change_operations.h"
#include "changes/pending_renames.h"
#include "support/registry_command.h"
#include "support/registry_fixture.h"
#include "support/recording_views.h"
#include "support/scratch_folder.h"
#include "support/win_ini_guard.h"
#include "support/windows_version_runner.h"

namespace {

// Returns the four bytes of a DWORD in memory order, the same form the registry hands back for
// REG_DWORD data. On little-endian Windows dword(512) is the bytes 00 02 00 00 and
// dword(0xFFFFFFFF) is four FF bytes.
std::string dword(DWORD value) {
    return std::string(reinterpret_cast<const char *>(&value), 4);
}

// The cases run in table order against the same hives, and later cases rely on earlier ones.
// "delete an existing value" removes the Size written by "number". "delete a tree" removes the key
// created by the first case. The command 0 and 4 cases expect Path to still hold what "expandable
// text" wrote. Reordering the table changes what each case sees.
TEST(ExecuteCommand, EachCommandActsAndLogsItsOutcome) {
    // One command with its expected return, its exact log text (empty when nothing is logged), and
    // the value expected at key and name once it has run.
    struct Case {
        const char *what;
        RegistryCommand command;
        bool ok;
        const char *log;
        // The value afterwards: its type and bytes, or type 0 when it is gone.
        const char *key;
        const char *name;
        DWORD type;
        std::string bytes;
    };
    // Text values are stored with their terminator, so "abc" becomes 4 bytes and "" becomes 1.
    // Number text is read from leading blanks and an optional sign and stops at the first letter:
    // "yes" gives 0 and "  -1x" gives -1, stored as 0xFFFFFFFF. The log line repeats the text as
    // given, not the parsed number. Hives appear in the log as the hex of the predefined handle.
    const Case cases[] = {
        {"text, creating missing parent keys",
         MakeCommand(1, HiveLocalMachine, "Software\\New\\Deep\\Key", "Name", REG_SZ, "abc"), true,
         "+ Create registry value 80000002\\Software\\New\\Deep\\Key Name='abc'\n",
         "Software\\New\\Deep\\Key", "Name", REG_SZ, std::string("abc\0", 4)},
        {"empty text is just the terminator",
         MakeCommand(1, HiveLocalMachine, "Software\\Set", "Empty", REG_SZ, ""), true,
         "+ Create registry value 80000002\\Software\\Set Empty=''\n", "Software\\Set", "Empty",
         REG_SZ, std::string("\0", 1)},
        {"expandable text keeps its type",
         MakeCommand(1, HiveLocalMachine, "Software\\Set", "Path", REG_EXPAND_SZ, "%windir%\\x"), true,
         "+ Create registry value 80000002\\Software\\Set Path='%windir%\\x'\n", "Software\\Set",
         "Path", REG_EXPAND_SZ, std::string("%windir%\\x\0", 11)},
        {"number", MakeCommand(1, HiveLocalMachine, "Software\\Set", "Size", REG_DWORD, "512"), true,
         "+ Create registry value 80000002\\Software\\Set Size='512'\n", "Software\\Set", "Size",
         REG_DWORD, dword(512)},
        {"letters give 0", MakeCommand(1, HiveLocalMachine, "Software\\Set", "Zero", REG_DWORD, "yes"),
         true, "+ Create registry value 80000002\\Software\\Set Zero='yes'\n", "Software\\Set",
         "Zero", REG_DWORD, dword(0)},
        {"blanks, a sign and trailing letters",
         MakeCommand(1, HiveLocalMachine, "Software\\Set", "Minus", REG_DWORD, "  -1x"), true,
         "+ Create registry value 80000002\\Software\\Set Minus='  -1x'\n", "Software\\Set",
         "Minus", REG_DWORD, dword(0xFFFFFFFF)},
        {"delete an existing value",
         MakeCommand(2, HiveLocalMachine, "Software\\Set", "Size", REG_DWORD, ""), true,
         "+ Delete registry value 80000002\\Software\\Set\\Size\n", "Software\\Set", "Size", 0, ""},
        {"delete a value of a missing key",
         MakeCommand(2, HiveLocalMachine, "Software\\Missing", "Name", REG_SZ, ""), false,
         "+ COULD NOT Delete registry value 80000002\\Software\\Missing\\Name\n",
         "Software\\Missing", "Name", 0, ""},
        {"delete a tree", MakeCommand(3, HiveLocalMachine, "Software\\New", "", 0, ""), true,
         "+ Delete registry tree 80000002\\Software\\New\n", "Software\\New\\Deep\\Key", "Name", 0,
         ""},
        {"delete a missing tree", MakeCommand(3, HiveCurrentUser, "Software\\Nothing", "", 0, ""),
         false, "+ COULD NOT Delete registry tree 80000001\\Software\\Nothing\n",
         "Software\\Nothing", "", 0, ""},
        {"command 0 does nothing", MakeCommand(0, HiveLocalMachine, "Software\\Set", "Path", 1, "x"),
         false, "", "Software\\Set", "Path", REG_EXPAND_SZ, std::string("%windir%\\x\0", 11)},
        {"command 4 does nothing", MakeCommand(4, HiveLocalMachine, "Software\\Set", "Path", 1, "x"),
         false, "", "Software\\Set", "Path", REG_EXPAND_SZ, std::string("%windir%\\x\0", 11)},
    };
    // Both hives must be overridden, because the last cases act on HKEY_CURRENT_USER while the
    // rest act on HKEY_LOCAL_MACHINE.
    RegistryOverride machine(HKEY_LOCAL_MACHINE);
    RegistryOverride user(HKEY_CURRENT_USER);
    // Each case compares the whole captured text, so take() must hand over only what was logged
    // since the previous call.
    CapturedLog log;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(executeCommand(c.command), c.ok);
        EXPECT_EQ(log.take(), c.log);
        std::string bytes;
        DWORD type = 0;
        // Only the two hives used in the table are told apart, and any command not for
        // HKEY_LOCAL_MACHINE is read through the user override.
        RegistryOverride &root = c.command.hive == HiveLocalMachine ? machine : user;
        // A type of 0 means the value must be absent. Otherwise ASSERT stops here, because
        // comparing type and bytes of a value that could not be read would only add noise.
        if (c.type == 0) {
            EXPECT_FALSE(root.read(c.key, c.name, bytes, &type));
        } else {
            ASSERT_TRUE(root.read(c.key, c.name, bytes, &type));
            EXPECT_EQ(type, c.type);
            EXPECT_EQ(bytes, c.bytes);
        }
    }
}

// The selected field is both input and result. Unselected commands are not run, and a command that
// fails has selected reset to 0. Commands that succeed keep 1.
TEST(ExecuteCommand, ListRunsTheSelectedCommandsAndKeepsTheirOutcomes) {
    RegistryOverride machine(HKEY_LOCAL_MACHINE);
    CapturedLog log;
    std::vector<RegistryCommand> list = {
        MakeCommand(1, HiveLocalMachine, "Software\\List", "One", REG_SZ, "1"),
        MakeCommand(1, HiveLocalMachine, "Software\\List", "Skipped", REG_SZ, "2"),
        MakeCommand(2, HiveLocalMachine, "Software\\List", "Absent", REG_SZ, ""),
        MakeCommand(1, HiveLocalMachine, "Software\\List", "Three", REG_DWORD, "3")};
    // Deselecting the second command must keep its value from ever being written.
    list[1].selected = 0;
    RecordingProgress progress;
    executeCommandList(list, &progress);
    EXPECT_EQ(list[0].selected, 1);
    EXPECT_EQ(list[1].selected, 0);
    // Deleting a value that does not exist fails, so its command is deselected.
    EXPECT_EQ(list[2].selected, 0) << "failed";
    EXPECT_EQ(list[3].selected, 1);
    EXPECT_FALSE(machine.valueExists("Software\\List", "Skipped"));
    // The range is the count of selected commands, 3 of 4. Then the position is reported once
    // before any command runs and once after each selected one, from 0 up to 3.
    EXPECT_EQ(progress.calls, (std::vector<std::string>{"range 3", "0", "1", "2", "3"}));

    // On this second run list[2] is already 0 from its failure, so it is skipped. list[0] writes
    // the same value again and stays selected.
    executeCommandList(list, nullptr); // without a progress bar, the same rules
    EXPECT_EQ(list[0].selected, 1);
    EXPECT_EQ(list[2].selected, 0);
}

// A key snapshot keeps values of any type as raw bytes; executing the
// snapshot after the key was deleted must put back every value exactly.
TEST(ExecuteCommand, RawSnapshotsRestoreValuesByteForByte) {
    // The snapshot is taken and restored under HKEY_CLASSES_ROOT, whose hive code is logged as
    // 80000000.
    RegistryOverride classes(HKEY_CLASSES_ROOT);
    const char *key = "CLSID\\{00000000-1111-2222-3333-444444444444}\\InprocServer32";
    std::string binary;
    // The 260 bytes cover every byte value and run past 255, so no length or value limit can pass
    // unnoticed.
    for (int i = 0; i < 260; ++i)
        binary += char(i);
    struct Value {
        const char *name;
        DWORD type;
        std::string bytes;
    } values[] = {
        {"", REG_SZ, std::string("c:\\gone\\x.dll\0", 14)},
        {"ThreadingModel", REG_SZ, "Both"}, // written without its terminator
        {"Flags", REG_DWORD, dword(0x80000010)},
        {"Blob", REG_BINARY, binary},
        {"List", REG_MULTI_SZ, std::string("a\0bc\0\0", 6)},
        {"Big", 11 /* REG_QWORD */, std::string("\1\2\3\4\5\6\7\x80", 8)},
        {"None", REG_NONE, ""},
    };
    // The snapshot holds each value as the registry returns it.
    std::vector<RegistryCommand> snapshot;
    // Each value is written raw, then read back into v.bytes. The expected bytes are therefore
    // what the registry actually returned, which matters for "Both", stored without a terminator.
    // The text given to MakeCommand is left empty because setRawData supplies the data.
    for (Value &v : values) {
        classes.setBinary(key, v.name, v.bytes.data(), DWORD(v.bytes.size()), v.type);
        ASSERT_TRUE(classes.read(key, v.name, v.bytes));
        RegistryCommand c = MakeCommand(1, HiveClassesRoot, key, v.name, v.type, "");
        ASSERT_TRUE(setRawData(c, v.bytes.data(), v.bytes.size()));
        snapshot.push_back(c);
    }
    // A subkey without values is kept as a command that only creates it.
    std::string empty = std::string(key) + "\\Empty";
    // The subkey is created directly so that it exists with no values at all.
    HKEY created;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CLASSES_ROOT, empty.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &created, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(created);
    RegistryCommand keyOnly = MakeCommand(1, HiveClassesRoot, empty.c_str(), "", REG_SZ, "");
    setKeyOnly(keyOnly);
    snapshot.push_back(keyOnly);
    // Deleting all of CLSID means the restore must recreate every parent key above InprocServer32
    // as well.
    ASSERT_EQ(SHDeleteKeyA(HKEY_CLASSES_ROOT, "CLSID"), ERROR_SUCCESS);

    CapturedLog log;
    executeCommandList(snapshot, nullptr);
    for (const Value &v : values) {
        std::string bytes;
        DWORD type = 0;
        ASSERT_TRUE(classes.read(key, v.name, bytes, &type)) << v.name;
        EXPECT_EQ(type, v.type) << v.name;
        EXPECT_EQ(bytes, v.bytes) << v.name;
    }
    EXPECT_TRUE(classes.keyExists(empty.c_str()));
    EXPECT_FALSE(classes.valueExists(empty.c_str(), "")) << "nothing but the key";
    // Every snapshot command succeeded, so none was deselected.
    for (const RegistryCommand &c : snapshot)
        EXPECT_EQ(c.selected, 1);
    std::string lines = log.take();
    // A key-only command logs "Create registry key" instead of a value line.
    EXPECT_NE(lines.find("+ Create registry key 80000000\\" + empty + "\n"), std::string::npos)
        << lines;
    // 0x80000010 is logged as unsigned decimal, 2147483648 + 16 = 2147483664, never as a negative
    // number.
    EXPECT_NE(lines.find("InprocServer32 Flags='2147483664'\n"), std::string::npos) << lines;
    // Multi-string data is logged as hex bytes: "a\0bc\0\0" gives 61 00 62 63 00 00.
    EXPECT_NE(lines.find("InprocServer32 List='61 00 62 63 00 00'\n"), std::string::npos) << lines;
}

// Only selected files are deleted. A read-only hidden file is still removed. Each failure is
// logged with its path and the Windows error code, here 2 for a file that is not found.
TEST(DeleteJunkFiles, DeletesTheSelectedFilesAndLogsFailures) {
    ScratchFolder folder;
    CapturedLog log;
    std::string readOnly = folder.write("a.tmp", "x");
    SetFileAttributesA(readOnly.c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN);
    std::string kept = folder.write("kept.tmp", "x");
    std::string missing = folder / "missing.tmp";
    // The three entries start from emptyJunkFile(), so only path and selected are set by the test,
    // and deleted starts at 0.
    std::vector<JunkFile> files(3, emptyJunkFile());
    setField(files[0].path, readOnly.c_str());
    setField(files[1].path, kept.c_str());
    setField(files[2].path, missing.c_str());
    files[0].selected = files[2].selected = 1;
    RecordingProgress progress;
    deleteJunkFiles(files, &progress);

    EXPECT_EQ(files[0].deleted, 1);
    EXPECT_FALSE(FileExists(readOnly));
    EXPECT_EQ(files[1].deleted, 0);
    EXPECT_TRUE(FileExists(kept));
    EXPECT_EQ(files[2].deleted, 0);
    EXPECT_EQ(log.take(), "+ COULD NOT Delete '" + missing + "' 2\n");
    // As with command lists, the range is the selected count, followed by the position before and
    // after each selected file.
    EXPECT_EQ(progress.calls, (std::vector<std::string>{"range 2", "0", "1", "2"}));
}

// Key deletions log both success and failure with a "!" or "+" prefix and the path wrapped in
// quotes plus a trailing backslash. Value deletions are silent on success.
TEST(DeleteLogged, KeysAndValuesWithTheirLogLines) {
    RegistryOverride machine(HKEY_LOCAL_MACHINE);
    RegistryOverride user(HKEY_CURRENT_USER);
    machine.setString("Short\\Key", "v", "1");
    machine.setString("Software\\Uninstall\\Gone\\Sub", "v", "1");
    user.setString("Software\\Run", "agent", "c:\\agent.exe");
    CapturedLog log;

    // Fewer than 10 characters is refused, whatever the key.
    EXPECT_EQ(deleteKeyLogged(HKEY_LOCAL_MACHINE, "Short\\Key"), -1);
    EXPECT_TRUE(machine.keyExists("Short\\Key"));
    EXPECT_EQ(log.take(), "! Error while deleting registry key \"HKLM\\Short\\Key\\\"\n");

    // A path that ends with a separator names the parent of the key meant.
    for (const char *parent : {"Software\\Uninstall\\", "Software\\Uninstall/"}) {
        // Both a trailing backslash and a trailing slash are refused with -1. The log repeats the
        // path as given and adds its own backslash.
        EXPECT_EQ(deleteKeyLogged(HKEY_LOCAL_MACHINE, parent), -1) << parent;
        EXPECT_EQ(log.take(), std::string("! Error while deleting registry key \"HKLM\\") +
                                  parent + "\\\"\n");
    }
    // Neither refused call may touch anything below Software\Uninstall.
    EXPECT_TRUE(machine.keyExists("Software\\Uninstall\\Gone\\Sub"));

    // A successful deletion returns 0 and removes the subkey Sub along with the key.
    EXPECT_EQ(deleteKeyLogged(HKEY_LOCAL_MACHINE, "Software\\Uninstall\\Gone"), 0);
    EXPECT_FALSE(machine.keyExists("Software\\Uninstall\\Gone"));
    EXPECT_EQ(log.take(), "+ Deleted registry key \"HKLM\\Software\\Uninstall\\Gone\\\"\n");

    // Deleting again returns the Windows error code instead of -1, and logs the same error line as
    // a refusal.
    EXPECT_EQ(deleteKeyLogged(HKEY_LOCAL_MACHINE, "Software\\Uninstall\\Gone"),
              ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(log.take(),
              "! Error while deleting registry key \"HKLM\\Software\\Uninstall\\Gone\\\"\n");

    EXPECT_EQ(deleteValueLogged(HKEY_CURRENT_USER, "Software\\Run", "agent"), 0);
    EXPECT_FALSE(user.valueExists("Software\\Run", "agent"));
    EXPECT_EQ(log.take(), "");
    EXPECT_EQ(deleteValueLogged(HKEY_CURRENT_USER, "Software\\Run", "agent"), ERROR_FILE_NOT_FOUND);
    // A failed value deletion is logged with "+", unlike key failures, which use "!".
    EXPECT_EQ(log.take(), "+ Error while deleting registry value \"HKCU\\Software\\Run\\agent\"\n");
}

// Windows without the shell utility library deletes trees with plain calls.
TEST(DeleteLogged, TreesGoByHandAsWithTheShellLibrary) {
    RegistryOverride machine(HKEY_LOCAL_MACHINE);
    machine.setString("Software\\Tree\\A\\A1", "v", "1");
    machine.setString("Software\\Tree\\A\\A2\\Deep", "v", "1");
    machine.setString("Software\\Tree\\B", "v", "1");
    machine.setString("Software\\Tree", "v", "1");
    machine.setString("Software\\Treetop", "v", "1");
    // The tree has nested subkeys at several depths and a value on its top key, and all of it must
    // go.
    EXPECT_EQ(deleteTreeByHand(HKEY_LOCAL_MACHINE, "Software\\Tree"), ERROR_SUCCESS);
    EXPECT_FALSE(machine.keyExists("Software\\Tree"));
    // Treetop starts with the same letters as Tree and must survive, so subkeys are matched by
    // whole name.
    EXPECT_TRUE(machine.keyExists("Software\\Treetop"));
    EXPECT_EQ(deleteTreeByHand(HKEY_LOCAL_MACHINE, "Software\\Tree"), ERROR_FILE_NOT_FOUND);
}

// The counter starts at 5 and goes up by one for each selected entry, whatever the outcome, ending
// at 9 after four. No range is reported, only each new counter value.
TEST(DeleteStartupFolderFiles, DeletesSelectedFilesAndCountsOn) {
    ScratchFolder folder;
    CapturedLog log;
    std::string shortcut = folder.write("Startup\\agent.lnk", "L");
    SetFileAttributesA(shortcut.c_str(), FILE_ATTRIBUTE_READONLY);
    std::string kept = folder.write("Startup\\kept.lnk", "L");
    // A folder named like a shortcut makes the file deletion fail for a reason other than a
    // missing file.
    std::string blocked = folder.makeFolder("Startup\\folder.lnk"); // cannot be deleted as a file
    // Open elsewhere without delete sharing: it stays, with its attributes.
    std::string held = folder.write("Startup\\held.lnk", "L");
    SetFileAttributesA(held.c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN);
    const DWORD heldAttributes = GetFileAttributesA(held.c_str());
    ASSERT_TRUE(heldAttributes & FILE_ATTRIBUTE_HIDDEN);
    // Sharing read only, without delete sharing, makes any deletion attempt fail while the handle
    // is open.
    HANDLE open = CreateFileA(held.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              0, nullptr);
    ASSERT_NE(open, INVALID_HANDLE_VALUE);
    std::vector<StartupEntry> entries = {{true, shortcut, "c:\\agent.exe"},
                                         {false, kept, "c:\\kept.exe"},
                                         {true, folder / "Startup\\gone.lnk", "c:\\gone.exe"},
                                         {true, blocked, "c:\\x.exe"},
                                         {true, held, "c:\\held.exe"}};
    RecordingProgress progress;
    int counter = 5;
    deleteStartupFolderFiles(entries, &progress, counter);
    // The handle stays open through the whole call, so held.lnk is locked during the deletion
    // attempt.
    CloseHandle(open);
    EXPECT_FALSE(FileExists(shortcut));
    EXPECT_TRUE(FileExists(kept));
    EXPECT_TRUE(FileExists(held));
    EXPECT_EQ(GetFileAttributesA(held.c_str()), heldAttributes);
    EXPECT_EQ(counter, 9);
    EXPECT_EQ(progress.calls, (std::vector<std::string>{"6", "7", "8", "9"}));
    // A file that is already gone is not worth a line; other failures are.
    EXPECT_EQ(log.take(), "+ Error while deleting file: \"" + blocked +
                              "\"\n+ Error while deleting file: \"" + held + "\"\n");
    // Drops read-only and hidden from the held file once the checks are done.
    SetFileAttributesA(held.c_str(), FILE_ATTRIBUTE_NORMAL);
}

// Entries come out depth-first: each key, then its values, then each subkey in turn. A key with no
// values, such as A\A1, still gets its own key entry.
TEST(BackupKeyTree, SavesParentsBeforeChildrenAndRestoresTheTree) {
    RegistryOverride machine(HKEY_LOCAL_MACHINE);
    const char *root = "Software\\Uninstall\\Gone";
    // 10000 bytes forces the backup to read a value larger than any small fixed buffer.
    std::string large(10000, 'z'); // beyond the local buffers
    machine.setString(root, "DisplayName", "Gone Program");
    machine.setDword(root, "WindowsInstaller", 1);
    machine.setBinary("Software\\Uninstall\\Gone\\A", "Big", large.data(), DWORD(large.size()));
    HKEY empty; // a key without values
    RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software\\Uninstall\\Gone\\A\\A1", 0, nullptr, 0,
                    KEY_ALL_ACCESS, nullptr, &empty, nullptr);
    RegCloseKey(empty);
    machine.setString("Software\\Uninstall\\Gone\\B", "Path", "%ProgramFiles%", REG_EXPAND_SZ);

    std::vector<RegistryBackupEntry> saved;
    ASSERT_TRUE(backupKeyTree(HKEY_LOCAL_MACHINE, root, saved));
    std::vector<std::string> order;
    for (const RegistryBackupEntry &e : saved)
        order.push_back((e.isKey ? "key " : "value ") + e.keyPath +
                        (e.isKey ? "" : " " + e.valueName));
    EXPECT_EQ(order, (std::vector<std::string>{
                         "key Software\\Uninstall\\Gone",
                         "value Software\\Uninstall\\Gone DisplayName",
                         "value Software\\Uninstall\\Gone WindowsInstaller",
                         "key Software\\Uninstall\\Gone\\A",
                         "value Software\\Uninstall\\Gone\\A Big",
                         "key Software\\Uninstall\\Gone\\A\\A1",
                         "key Software\\Uninstall\\Gone\\B",
                         "value Software\\Uninstall\\Gone\\B Path",
                     }));
    // Indexes follow the order checked above: 4 is A's Big, 2 is WindowsInstaller, 7 is B's Path.
    EXPECT_EQ(saved[4].data, large);
    EXPECT_EQ(saved[2].valueType, DWORD(REG_DWORD));
    // Expandable text keeps its terminator: 14 characters plus the NUL make 15 bytes.
    EXPECT_EQ(saved[7].data, std::string("%ProgramFiles%\0", 15));

    ASSERT_EQ(deleteKeyLogged(HKEY_LOCAL_MACHINE, root), 0);
    // Restoring after the whole tree was deleted must rebuild keys before their values. Backing up
    // again must give the same entries, field by field.
    restoreBackupEntries(saved);
    std::vector<RegistryBackupEntry> again;
    ASSERT_TRUE(backupKeyTree(HKEY_LOCAL_MACHINE, root, again));
    ASSERT_EQ(again.size(), saved.size());
    for (size_t i = 0; i < saved.size(); ++i) {
        EXPECT_EQ(again[i].keyPath, saved[i].keyPath);
        EXPECT_EQ(again[i].valueName, saved[i].valueName);
        EXPECT_EQ(again[i].valueType, saved[i].valueType);
        EXPECT_EQ(again[i].data, saved[i].data);
    }

    // A missing key makes the backup return false, yet one key entry with its hive is still
    // appended.
    std::vector<RegistryBackupEntry> missing;
    EXPECT_FALSE(backupKeyTree(HKEY_LOCAL_MACHINE, "Software\\Not\\There", missing));
    ASSERT_EQ(missing.size(), 1u);
    EXPECT_TRUE(missing[0].isKey);
    EXPECT_EQ(missing[0].hive, HiveLocalMachine);
}

TEST(BackupValue, SavesOneValueForItsRestore) {
    RegistryOverride user(HKEY_CURRENT_USER);
    const char *run = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
    user.setString(run, "agent", "%ProgramFiles%\\agent.exe -q", REG_EXPAND_SZ);
    RegistryBackupEntry entry;
    // A single value is saved as a value entry with its type and raw data.
    ASSERT_TRUE(backupValue(entry, HKEY_CURRENT_USER, run, "agent"));
    EXPECT_EQ(entry.isKey, 0);
    EXPECT_EQ(entry.valueType, DWORD(REG_EXPAND_SZ));
    // 27 characters plus the terminator give 28 bytes.
    EXPECT_EQ(entry.data, std::string("%ProgramFiles%\\agent.exe -q\0", 28));

    ASSERT_EQ(deleteValueLogged(HKEY_CURRENT_USER, run, "agent"), 0);
    // Restoring puts the value back with the same type and bytes it had before deletion.
    restoreBackupEntries({entry});
    std::string bytes;
    DWORD type;
    ASSERT_TRUE(user.read(run, "agent", bytes, &type));
    EXPECT_EQ(type, DWORD(REG_EXPAND_SZ));
    EXPECT_EQ(bytes, entry.data);

    RegistryBackupEntry absent;
    // A failed backup still records the value name and leaves data empty.
    EXPECT_FALSE(backupValue(absent, HKEY_CURRENT_USER, run, "nothing"));
    EXPECT_TRUE(absent.data.empty());
    EXPECT_EQ(absent.valueName, "nothing");
    // A missing key fails the same way a missing value does.
    EXPECT_FALSE(backupValue(absent, HKEY_CURRENT_USER, "Software\\None", "x"));
}

TEST(RestoreSavedFiles, WritesBackEveryFileWithContent) {
    ScratchFolder folder;
    std::string replaced = folder.write("agent.lnk", "newer");
    // The content holds NULs and CR LF, so a write that stops at a NUL or translates line ends
    // would fail the comparison.
    std::string content("L\0\0\0\x01\x14\x02\r\n", 9);
    // An existing file is overwritten with the saved bytes. An entry with empty content is
    // skipped, so no file is created for it.
    restoreSavedFiles({{replaced, content}, {folder / "empty.lnk", ""}});
    EXPECT_EQ(ReadFileBytes(replaced), content);
    EXPECT_FALSE(FileExists(folder / "empty.lnk"));
}

// The line where the running Windows reads it: the file on 9x, the
// registry on the NT family.
void expectMissingItemsAdded() {
    // For each key, every saved item missing from the semicolon-separated line is appended, and 0
    // is returned. The line is created when the key is absent. Matching is exact, letter case
    // included.
    WinIniGuard winIni;
    struct Case {
        const char *key;
        const char *current; // null: no such key
        std::vector<std::string> saved;
        const char *expected;
    };
    const Case cases[] = {
        {"run", "a.exe;b.exe", {"b.exe", "c.exe"}, "a.exe;b.exe;c.exe"},
        {"run", nullptr, {"x.exe", "y.exe -s"}, "x.exe;y.exe -s"},
        {"load", "A.EXE", {"a.exe"}, "A.EXE;a.exe"}, // letter case counts
        {"load", "a.exe", {"a.exe"}, "a.exe"},
    };
    for (const Case &c : cases) {
        // Each case starts from a fresh [windows] section, holding the key only when current is
        // set.
        winIni.write(c.current ? "[windows]\r\n" + std::string(c.key) + "=" + c.current + "\r\n"
                               : "[windows]\r\n");
        EXPECT_EQ(restoreWinIniEntries(c.saved, c.key), 0);
        EXPECT_EQ(winIni.line(c.key), c.expected) << c.expected;
    }
}

TEST(RestoreWinIniEntries, AddsTheMissingItemsToTheLine) {
    expectMissingItemsAdded();
}

TEST(RestoreWinIniEntries, AddsTheMissingItemsToTheLineOfWindows98) {
    // The body runs only when UnderWindowsVersion("win98") is true.
    if (UnderWindowsVersion("win98"))
        expectMissingItemsAdded();
}

// Only the file of Windows 95, 98 and Me can be in the way.
TEST(RestoreWinIniEntries, CountsTheItemsThatCannotBeWritten) {
    if (!UnderWindowsVersion("win98"))
        return;
    WinIniGuard winIni;
    winIni.write("[windows]\r\nrun=a.exe\r\n");
    // Only b.exe is missing, and adding it succeeds, so the count is 0.
    EXPECT_EQ(restoreWinIniEntries({"a.exe", "b.exe"}, "run"), 0);
    EXPECT_EQ(IniReadValue(winIni.path().c_str(), "windows", "run"), "a.exe;b.exe");
    EXPECT_EQ(restoreWinIniEntries({"a.exe", "b.exe"}, "run"), 0) << "nothing to add";
    // A folder in win.ini's place: nothing can be read or written there.
    ASSERT_TRUE(DeleteFileA(winIni.path().c_str()));
    ASSERT_TRUE(CreateDirectoryA(winIni.path().c_str(), nullptr));
    // With a folder in the file's place, both items fail, so the count is 2.
    EXPECT_EQ(restoreWinIniEntries({"c.exe", "d.exe"}, "run"), 2);
    // An empty list has nothing to write and returns 0 even though the file still cannot be
    // written.
    EXPECT_EQ(restoreWinIniEntries({}, "run"), 0);
    RemoveDirectoryA(winIni.path().c_str());
}

// Restoring keeps going past each failure and returns how many entries could not be put back.
TEST(RestoreOperations, CountWhatCannotBePutBackAndGoOn) {
    RegistryOverride user(HKEY_CURRENT_USER);
    // A volatile key takes no lasting subkeys.
    HKEY volatileKey;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Volatile", 0, nullptr,
                              REG_OPTION_VOLATILE, KEY_ALL_ACCESS, nullptr, &volatileKey, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(volatileKey);
    // A null valueName makes a key entry. A value entry always holds "back" with its terminator as
    // REG_SZ.
    auto entry = [](uint32_t hive, const char *keyPath, const char *valueName) {
        RegistryBackupEntry e;
        e.isKey = valueName ? 0 : 1;
        e.hive = hive;
        e.keyPath = keyPath;
        if (valueName) {
            e.valueName = valueName;
            e.valueType = REG_SZ;
            e.data = std::string("back\0", 5);
        }
        return e;
    };
    std::vector<RegistryBackupEntry> entries = {
        entry(0, "Software\\NoHive", nullptr),                         // no such hive
        entry(HiveCurrentUser, "Volatile\\Child", nullptr),            // refused key
        entry(HiveCurrentUser, "Volatile\\Child", "agent"),            // its value
        entry(HiveCurrentUser, "Software\\Kept", nullptr),
        entry(HiveCurrentUser, "Software\\Kept", "agent"),
    };
    // Hive 0, the key under the volatile key and that key's value each fail, giving 3. The two
    // entries for Software\Kept still succeed.
    EXPECT_EQ(restoreBackupEntries(entries), 3);
    EXPECT_EQ(user.readString("Software\\Kept", "agent"), "back") << "the rest still went back";
    // Restoring over a key and value that already exist is not counted as a failure.
    EXPECT_EQ(restoreBackupEntries({entries[3], entries[4]}), 0);

    ScratchFolder folder;
    std::string inTheWay = folder.makeFolder("old.lnk"); // a folder where the file goes
    std::string restored = folder / "agent.lnk";
    // A missing parent folder and a folder in the file's place fail, giving 2. The empty entry is
    // skipped without being counted, and agent.lnk is written.
    EXPECT_EQ(restoreSavedFiles({{folder / "no folder\\a.lnk", "L"},
                                 {inTheWay, "L"},
                                 {restored, "L"},
                                 {folder / "empty.lnk", ""}}),
              2);
    EXPECT_EQ(ReadFileBytes(restored), "L");
    // Writing a file that already holds the same content counts nothing.
    EXPECT_EQ(restoreSavedFiles({{restored, "L"}}), 0);
}

TEST(CheckPendingRenames, ReportsQueuedRenames) {
    RegistryOverride machine(HKEY_LOCAL_MACHINE);
    const char *key = "SYSTEM\\CurrentControlSet\\Control\\Session Manager";
    CapturedLog log;
    EXPECT_FALSE(checkPendingRenames()) << "no key";
    // A value present but 0 bytes long counts as no pending renames.
    machine.setBinary(key, "PendingFileRenameOperations", "", 0, REG_MULTI_SZ);
    EXPECT_FALSE(checkPendingRenames()) << "empty";
    EXPECT_EQ(log.take(), "");
    // Passing 12 bytes from the literal includes its closing NUL. The log then reports the stored
    // size, 12 bytes.
    machine.setBinary(key, "PendingFileRenameOperations", "\\??\\c:\\a\0\0\0", 12, REG_MULTI_SZ);
    EXPECT_TRUE(checkPendingRenames());
    EXPECT_EQ(log.take(), "! Pending renames, 12 bytes\n");
}

} // namespace
