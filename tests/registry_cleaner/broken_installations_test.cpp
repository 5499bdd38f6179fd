// The broken installations scanner and remover over a HKEY_LOCAL_MACHINE of
// the test's own, with real folders and the prefix's drive letters (D:
// CD-ROM, F: network).
#include <gtest/gtest.h>
#include <windows.h>

#include "support/logged_test.h"
#include "registry_cleaner/broken_installations.h"
#include "support/recording_views.h"
#include "support/registry_fixture.h"

namespace {

// The scanner reads uninstall entries under this key. Product and component registrations sit
// under the UserData key of S-1-5-18.
const std::string Uninstall = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
const std::string UserData = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Installer\\UserData\\";
const std::string Products = UserData + "S-1-5-18\\Products\\";
const std::string Components = UserData + "S-1-5-18\\Components\\";

class BrokenInstallations : public LoggedTest {
  protected:
    void SetUp() override {
        LoggedTest::SetUp();
        broken = BrokenProgramList();
        files.write("App\\app.exe", "x");
        files.write("App\\unins000.exe", "x");
    }
    // Always writes DisplayName and UninstallString, even when empty. InstallLocation is written
    // only when given, and WindowsInstaller=1 only for installer products.
    void entry(const std::string &key, const char *name, const std::string &uninstall,
               const std::string &location = "", bool installer = false) {
        std::string path = Uninstall + key;
        machine.setString(path.c_str(), "DisplayName", name);
        machine.setString(path.c_str(), "UninstallString", uninstall.c_str());
        if (!location.empty())
            machine.setString(path.c_str(), "InstallLocation", location.c_str());
        if (installer)
            machine.setDword(path.c_str(), "WindowsInstaller", 1);
    }
    // Adds a value named after the product code, holding the file path, under Components\key.
    // Several products can register in one component key by using different value names.
    void component(const std::string &key, const char *product, const std::string &path) {
        machine.setString((Components + key).c_str(), product, path.c_str());
    }
    // Looks a program up by its uninstall key name. Null means the scanner did not list that entry
    // as a candidate.
    const InstalledProgram *program(const char *keyName) {
        for (const InstalledProgram &p : broken.programs)
            if (p.keyName == keyName)
                return &p;
        return nullptr;
    }
    ScratchFolder files;
    RegistryOverride machine{HKEY_LOCAL_MACHINE};
    BrokenProgramList broken;
};

TEST_F(BrokenInstallations, OrdinaryEntriesByFolderAndUninstallCommand) {
    const std::string app = files / "App", gone = files / "Gone";
    struct {
        const char *key, *name;
        std::string uninstall, location;
        bool candidate, valid;
        const char *why;
    } cases[] = {
        {"A", "Folder Gone", app + "\\unins000.exe", gone, true, false,
         "a missing folder on a fixed drive, whatever the command"},
        {"B", "Quoted Folder", "\"" + app + "\\unins000.exe\" /silent", "\"" + app + "\"", true,
         true, "quotes around the folder are removed"},
        {"C", "On A CD", gone + "\\unins000.exe", "D:\\Program", true, false,
         "folder on a CD-ROM: the missing command decides"},
        {"D", "On The Network", app + "\\unins000.exe", "F:\\vantrel-none", true, true,
         "folder on a network drive is not judged missing"},
        {"E", "Relative Folder", app + "\\unins000.exe", "Program\\App", true, true,
         "a folder without a drive is on no fixed drive"},
        {"F", "Search Path", "rundll32.exe setupapi,InstallHinfSection x 132 y.inf", "", true, true,
         "a command found on the search path"},
        {"G", "No Command", "", "", false, true, "no uninstall command: no candidate"},
        {"H", "", app + "\\unins000.exe", "", false, true, "no display name: no candidate"},
    };
    // Writes all the entries first, so one scan sees every case together.
    for (auto &c : cases)
        entry(c.key, c.name, c.uninstall, c.location);

    scanBrokenInstallations(broken);
    for (auto &c : cases) {
        const InstalledProgram *p = program(c.key);
        // An ASSERT, because the checks below read *p.
        ASSERT_EQ(p != nullptr, c.candidate) << c.why;
        if (!p)
            continue;
        EXPECT_EQ(p->valid, c.valid) << c.why;
        // The scanner selects exactly the entries it judged invalid.
        EXPECT_EQ(p->selected, !c.valid) << c.why;
    }
    // The folder of B had quotes around it, but it is stored without them.
    EXPECT_EQ(program("B")->installLocation, app);
    // A is logged with its uninstall command, though the command exists, because its missing
    // folder decides. For C the missing command is logged as an invalid file before the program
    // line. Entries judged valid log nothing.
    EXPECT_EQ(takeLog(), "* Invalid file: '" + gone +
                             "\\unins000.exe'\n"
                             "* Invalid installed program:\"Folder Gone\" from \"" +
                             app +
                             "\\unins000.exe\"\n"
                             "* Invalid installed program:\"On A CD\" from \"" +
                             gone + "\\unins000.exe\"\n");
    // Uses the overridden hive, so this shows the scan deleted nothing there.
    EXPECT_TRUE(machine.keyExists((Uninstall + "A").c_str())) << "the scan only reads";
}

TEST_F(BrokenInstallations, InstallerProductsByTheirComponentFiles) {
    const std::string app = files / "App";
    // C3's file is placed inside the Windows folder.
    char windows[MAX_PATH];
    GetWindowsDirectoryA(windows, MAX_PATH);
    entry("{P1}", "Product One", "MsiExec.exe /X{P1}", app, true);
    entry("{P2}", "Product Two", "MsiExec.exe /X{P2}", app, true);
    entry("{T1}", "Twin", "MsiExec.exe /X{T1}", app, true);
    entry("{T2}", "Twin", "MsiExec.exe /X{T2}", app, true);
    entry("{G1}", "Gone Without Product", "MsiExec.exe /X{G1}", files / "Gone", true);
    machine.setDword((Uninstall + "{P1}").c_str(), "WindowsInstaller", 1);
    machine.setString((Products + "1P").c_str(), "", "");
    machine.setString((Products + "1P\\InstallProperties").c_str(), "DisplayName", "Product One");
    machine.setString((Products + "2P\\InstallProperties").c_str(), "DisplayName", "Product Two");
    // There is one product named "Twin" but two uninstall entries of that name, so neither entry
    // can be matched to it.
    machine.setString((Products + "1T\\InstallProperties").c_str(), "DisplayName", "Twin");
    // Of the ten registrations for 1P, the scan keeps only C1, C2 and CA. The text file, the
    // folder path, the file in the Windows folder, the D: path and the registry-style path are not
    // listed. C8 belongs to no installed product.
    component("C1", "1P", app + "\\app.exe");
    component("C2", "1P", app + "\\lib.dll");
    component("C2", "2P", app + "\\lib.dll");
    component("C3", "1P", std::string(windows) + "\\system32\\vantrel-gone.dll");
    component("C4", "1P", app + "\\readme.txt");
    component("C5", "1P", app + "\\Data\\");
    component("C6", "1P", "D:\\setup\\gone.dll");
    component("C7", "1P", "02:\\SOFTWARE\\Vendor\\Key");
    component("C8", "9Z", app + "\\other.dll");
    component("C9", "2P", app + "\\app.exe");
    component("CA", "1P", app + "\\tool.OCX");

    scanBrokenInstallations(broken);
    const InstalledProgram *one = program("{P1}"), *two = program("{P2}");
    ASSERT_TRUE(one && two);
    EXPECT_EQ(one->productCode, "1P");
    EXPECT_EQ(one->userDataKeyPath, Products + "1P");
    EXPECT_FALSE(one->valid);
    // Two fails through its own registration, C2, of the lib.dll it shares with One.
    EXPECT_FALSE(two->valid) << "its own registration of the shared missing DLL";
    EXPECT_EQ(program("{T1}")->productCode, "") << "two records of one name: neither is sure";
    EXPECT_EQ(program("{T2}")->productCode, "");
    // Without a product code no components are checked, and its folder exists, so it stays valid.
    EXPECT_TRUE(program("{T1}")->valid);
    EXPECT_FALSE(program("{G1}")->valid) << "its folder is gone";
    EXPECT_EQ(program("{G1}")->productCode, "");

    // operator[] would insert an empty list for an unknown code, so only codes known to be present
    // are read through it; 9Z is checked with count.
    const std::vector<ComponentEntry> &list = broken.InstallerComponents["1P"];
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].componentKeyPath, Components + "C1");
    EXPECT_TRUE(list[0].fileExists);
    EXPECT_EQ(list[1].filePath, app + "\\lib.dll");
    EXPECT_FALSE(list[1].fileExists);
    EXPECT_EQ(list[2].filePath, app + "\\tool.OCX");
    EXPECT_EQ(broken.InstallerComponents["2P"].size(), 2u);
    EXPECT_EQ(broken.InstallerComponents.count("9Z"), 0u) << "no installed product";

    // The warning about the two Twin entries comes before any program line. Each invalid program
    // is followed by its missing component files, and lib.dll is listed again under Product Two.
    EXPECT_EQ(takeLog(),
              "! Installer product 1T \"Twin\" matches no single uninstall entry: its "
              "installer keys are not proposed for removal\n"
              "* Invalid installed program:\"Gone Without Product\" from "
              "\"MsiExec.exe /X{G1}\"\n"
              "* Invalid installed program:\"Product One\" from \"MsiExec.exe /X{P1}\"\n"
              "file not found: \"" +
                  app +
                  "\\lib.dll\"\n"
                  "file not found: \"" +
                  app +
                  "\\tool.OCX\"\n"
                  "* Invalid installed program:\"Product Two\" from \"MsiExec.exe /X{P2}\"\n"
                  "file not found: \"" +
                  app + "\\lib.dll\"\n");
}

// Two installer products of one name (as runtime redistributables are), one
// healthy and one with a file gone: each uninstall record carries its own
// product, found by its key name, and the removal of the broken one leaves
// the healthy one's registrations alone.
TEST_F(BrokenInstallations, SameNamedProductsKeepTheirOwnRecords) {
    // HKEY_CLASSES_ROOT is overridden too, because removal deletes Installer\Products entries
    // there.
    RegistryOverride classes(HKEY_CLASSES_ROOT);
    const std::string app = files / "App";
    const char *healthyKey = "{0123ABC1-5678-9ABC-DEF0-123456789ABC}",
               *brokenKey = "{2345bcd9-4321-fedc-0a1b-2c3d4e5f6071}",
               *orphanKey = "{3456CDE2-1111-2222-3333-444455556666}";
    const std::string healthy = "1CBA32108765CBA9ED0F21436587A9CB",
                      brokenCode = "9DCB54321234CDEFA0B1C2D3E4F50617";
    entry(healthyKey, "Runtime", std::string("MsiExec.exe /X") + healthyKey, app, true);
    entry(brokenKey, "Runtime", std::string("MsiExec.exe /X") + brokenKey, app, true);
    // No product is registered for this key, and its folder is missing.
    entry(orphanKey, "Runtime", std::string("MsiExec.exe /X") + orphanKey, files / "Gone", true);
    for (const std::string &code : {healthy, brokenCode}) {
        machine.setString((Products + code + "\\InstallProperties").c_str(), "DisplayName",
                          "Runtime");
        classes.setString(("Installer\\Products\\" + code).c_str(), "ProductName", "Runtime");
    }
    component("Own", healthy.c_str(), app + "\\app.exe");
    component("Gone", brokenCode.c_str(), app + "\\gone.dll");
    // Shared carries values for both products, so the removal must delete one value and leave the
    // key.
    component("Shared", healthy.c_str(), app + "\\app.exe");
    component("Shared", brokenCode.c_str(), app + "\\app.exe");

    scanBrokenInstallations(broken);
    const InstalledProgram *good = program(healthyKey), *bad = program(brokenKey),
                           *orphan = program(orphanKey);
    ASSERT_TRUE(good && bad && orphan);
    EXPECT_EQ(good->productCode, healthy);
    EXPECT_EQ(good->userDataKeyPath, Products + healthy);
    EXPECT_TRUE(good->valid);
    EXPECT_FALSE(good->selected);
    EXPECT_EQ(bad->productCode, brokenCode) << "found by its key name, whatever the letter case";
    EXPECT_EQ(bad->userDataKeyPath, Products + brokenCode);
    EXPECT_FALSE(bad->valid);
    EXPECT_TRUE(bad->selected);
    EXPECT_EQ(orphan->productCode, "") << "a product code of no registered product";
    EXPECT_FALSE(orphan->valid) << "its folder is gone";
    takeLog();

    // Removal runs with no progress object.
    removeBrokenInstallations(broken, nullptr);
    EXPECT_TRUE(machine.keyExists((Uninstall + healthyKey).c_str()));
    EXPECT_TRUE(machine.keyExists((Products + healthy).c_str()));
    EXPECT_TRUE(classes.keyExists(("Installer\\Products\\" + healthy).c_str()));
    EXPECT_TRUE(machine.keyExists((Components + "Own").c_str()));
    // The healthy product's value in Shared survives, while the broken one's value goes. The Gone
    // key held only the broken product, so the whole key is removed.
    EXPECT_EQ(machine.readString((Components + "Shared").c_str(), healthy.c_str()),
              app + "\\app.exe");
    EXPECT_FALSE(machine.keyExists((Uninstall + brokenKey).c_str()));
    EXPECT_FALSE(machine.keyExists((Uninstall + orphanKey).c_str()));
    EXPECT_FALSE(machine.keyExists((Products + brokenCode).c_str()));
    EXPECT_FALSE(classes.keyExists(("Installer\\Products\\" + brokenCode).c_str()));
    EXPECT_FALSE(machine.keyExists((Components + "Gone").c_str()));
    EXPECT_FALSE(machine.valueExists((Components + "Shared").c_str(), brokenCode.c_str()));
}

TEST_F(BrokenInstallations, RemovalDeletesTheRegistrationsAndSparesOtherProducts) {
    RegistryOverride classes(HKEY_CLASSES_ROOT);
    entry("Plain", "Plain", "C:\\gone\\unins.exe");
    entry("{P1}", "Product", "MsiExec.exe /X{P1}", "", true);
    entry("Kept", "Kept", "C:\\gone\\unins.exe");
    machine.setString((Products + "1P\\InstallProperties").c_str(), "DisplayName", "Product");
    classes.setString("Installer\\Products\\1P", "ProductName", "Product");
    classes.setString("Installer\\Products\\2P", "ProductName", "Other");
    machine.setString("SOFTWARE\\Classes\\Installer\\Products\\1P", "ProductName", "Product");
    component("Own", "1P", "C:\\gone\\a.dll");
    component("Shared", "1P", "C:\\gone\\b.dll");
    component("Shared", "2P", "C:\\other\\b.dll");
    component("Nested", "1P", "C:\\gone\\c.dll");
    machine.setString((Components + "Nested\\Sub").c_str(), "x", "y");

    // Records are built by hand rather than scanned, so only the fields set here drive the
    // removal. Kept is not selected.
    InstalledProgram plain, product, kept;
    plain.keyName = "Plain";
    plain.selected = true;
    product.keyName = "{P1}";
    product.isWindowsInstaller = true;
    product.productCode = "1P";
    product.userDataKeyPath = Products + "1P";
    product.selected = true;
    kept.keyName = "Kept";
    kept.valid = false; // broken, but the user unticked it
    broken.programs = {plain, product, kept};
    broken.InstallerComponents["1P"] = {{Components + "Own", "C:\\gone\\a.dll", false},
                                        {Components + "Shared", "C:\\gone\\b.dll", false},
                                        {Components + "Nested", "C:\\gone\\c.dll", false}};

    // Progress first gets the range from countRemovalSteps, then one position per step from 0 up
    // to the range: seven positions for six steps.
    EXPECT_EQ(countRemovalSteps(broken), 1 + 5);
    RecordingProgress progress;
    removeBrokenInstallations(broken, &progress);
    EXPECT_EQ(progress.calls,
              (std::vector<std::string>{"range 6", "0", "1", "2", "3", "4", "5", "6"}));

    EXPECT_FALSE(machine.keyExists((Uninstall + "Plain").c_str()));
    EXPECT_FALSE(machine.keyExists((Uninstall + "{P1}").c_str()));
    // Kept is not selected, so it stays, though it is broken.
    EXPECT_TRUE(machine.keyExists((Uninstall + "Kept").c_str()));
    EXPECT_FALSE(machine.keyExists((Products + "1P").c_str()));
    EXPECT_FALSE(classes.keyExists("Installer\\Products\\1P"));
    EXPECT_TRUE(classes.keyExists("Installer\\Products\\2P"));
    // The copy under HKLM\SOFTWARE\Classes goes as well as the HKEY_CLASSES_ROOT one.
    EXPECT_FALSE(machine.keyExists("SOFTWARE\\Classes\\Installer\\Products\\1P"));
    EXPECT_FALSE(machine.keyExists((Components + "Own").c_str()));
    EXPECT_FALSE(machine.valueExists((Components + "Shared").c_str(), "1P"));
    EXPECT_EQ(machine.readString((Components + "Shared").c_str(), "2P"), "C:\\other\\b.dll")
        << "another product's registration survives";
    // Nested loses only the product's value, because the key still holds a subkey.
    EXPECT_FALSE(machine.valueExists((Components + "Nested").c_str(), "1P"));
    EXPECT_TRUE(machine.keyExists((Components + "Nested\\Sub").c_str()))
        << "a key with more in it stays";
    // Only whole-key deletions are logged, in order: the uninstall keys, the product key, both
    // class keys, then Own. Removing a value from Shared or Nested adds no line.
    EXPECT_EQ(takeLog(),
              "+ Deleted registry key \"HKLM\\" + Uninstall +
                  "Plain\\\"\n"
                  "+ Deleted registry key \"HKLM\\" +
                  Uninstall +
                  "{P1}\\\"\n"
                  "+ Deleted registry key \"HKLM\\" +
                  Products +
                  "1P\\\"\n"
                  "+ Deleted registry key \"HKCR\\Installer\\Products\\1P\\\"\n"
                  "+ Deleted registry key \"HKLM\\SOFTWARE\\Classes\\Installer\\Products\\1P\\\"\n"
                  "+ Deleted registry key \"HKLM\\" +
                  Components + "Own\\\"\n");
}

// A record that holds only a name, as one read back from the history file:
// its removal names no key of its own and must not take the whole list.
TEST_F(BrokenInstallations, ARecordWithoutKeyNameRemovesNothing) {
    // Other is another entry that must survive.
    entry("Other", "Other", "C:\\gone\\unins.exe");
    InstalledProgram nameOnly;
    nameOnly.valid = false;
    nameOnly.selected = true;
    nameOnly.displayName = "Gone Program";
    broken.programs = {nameOnly};
    // keyName is empty, so the attempted path is the Uninstall key itself with a trailing
    // separator. That attempt fails and is logged, and Other stays.
    removeBrokenInstallations(broken, nullptr);
    EXPECT_TRUE(machine.keyExists((Uninstall + "Other").c_str()));
    EXPECT_EQ(takeLog(), "! Error while deleting registry key \"HKLM\\" + Uninstall + "\\\"\n"
                         "! Broken installation \"Gone Program\" could not be removed\n");
    // After a failed removal the record is no longer selected.
    EXPECT_FALSE(broken.programs[0].selected) << "the report and the history must not list it";
}

TEST_F(BrokenInstallations, AnInstallerRecordWithoutProductCodeRemovesOnlyItsUninstallKey) {
    entry("{G1}", "Gone", "MsiExec.exe /X{G1}", "", true);
    machine.setString((Products + "1G\\InstallProperties").c_str(), "DisplayName", "Other Name");
    InstalledProgram gone;
    gone.keyName = "{G1}";
    gone.isWindowsInstaller = true;
    gone.selected = true;
    broken.programs = {gone};
    // A list stored under the empty code must not be taken for a record that has no code: the step
    // count stays 1.
    broken.InstallerComponents[""] = {{Components + "X", "C:\\x.dll", false}};
    EXPECT_EQ(countRemovalSteps(broken), 1);
    removeBrokenInstallations(broken, nullptr);
    EXPECT_FALSE(machine.keyExists((Uninstall + "{G1}").c_str()));
    // A product whose name does not match is left in place.
    EXPECT_TRUE(machine.keyExists((Products + "1G").c_str()));
}

TEST(BrokenInstallationHelpers, PathsAndKeys) {
    // C: and a lowercase g: count as fixed drives. D:, E:, F:, Q:, a relative path, a UNC path and
    // an empty string do not.
    EXPECT_TRUE(isOnFixedDrive("C:\\Program Files\\App"));
    EXPECT_TRUE(isOnFixedDrive("g:\\App"));
    for (const char *notFixed :
         {"D:\\App", "E:\\", "F:\\App", "Q:\\App", "App\\x", "\\\\server\\share\\x", ""})
        EXPECT_FALSE(isOnFixedDrive(notFixed)) << notFixed;

    // Case and forward slashes are ignored, a trailing separator on the folder is allowed, and the
    // folder itself counts as inside. A sibling such as WindowsApps, which shares the folder's
    // prefix, is not inside, and neither is the parent.
    EXPECT_TRUE(isInsideFolder("C:\\WINDOWS\\System32\\a.dll", "c:\\windows"));
    EXPECT_TRUE(isInsideFolder("C:/Windows/a.dll", "C:\\Windows\\"));
    EXPECT_TRUE(isInsideFolder("C:\\Windows", "C:\\Windows"));
    EXPECT_FALSE(isInsideFolder("C:\\WindowsApps\\a.dll", "C:\\Windows"));
    EXPECT_FALSE(isInsideFolder("C:\\", "C:\\Windows"));

    ScratchFolder folder;
    folder.write("a.txt", "x");
    // True for both a file and a folder.
    EXPECT_TRUE(pathExists((folder / "a.txt").c_str()));
    EXPECT_TRUE(pathExists(folder.path().c_str()));
    EXPECT_FALSE(pathExists((folder / "b.txt").c_str()));

    RegistryOverride machine(HKEY_LOCAL_MACHINE);
    machine.setString("Key", "One", "1");
    // The data of a binary value comes back cut at its first NUL: "ab\0cd" gives "ab".
    machine.setBinary("Key", "Two", "ab\0cd", 6, REG_BINARY);
    machine.setString("Key\\Sub", "", "");
    std::vector<std::string> names, data, subkeys;
    EXPECT_TRUE(enumerateKey(HKEY_LOCAL_MACHINE, "Key", &names, &data, &subkeys));
    EXPECT_EQ(names, (std::vector<std::string>{"One", "Two"}));
    EXPECT_EQ(data, (std::vector<std::string>{"1", "ab"}));
    EXPECT_EQ(subkeys, (std::vector<std::string>{"Sub"}));
    names.clear();
    // A missing key still returns true with no names, and null output lists are accepted.
    EXPECT_TRUE(enumerateKey(HKEY_LOCAL_MACHINE, "Missing", &names, nullptr, nullptr));
    EXPECT_TRUE(names.empty());
}

} // namespace
