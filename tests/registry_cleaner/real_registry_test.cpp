// The scans over the test prefix's own registry: a fresh Windows holds only
// healthy registrations, so every finding there would be a false one.
#include <gtest/gtest.h>
#include <shlwapi.h>
#include <windows.h>

#include "base/wow64.h"
#include "changes/session_files.h"
#include "support/logged_test.h"
#include "registry_cleaner/broken_installations.h"
#include "registry_cleaner/com_scanner.h"
#include "support/scratch_folder.h"
#include "support/windows_version_runner.h"

namespace {

// The fixture clears the global Findings and CurrentRollback after LoggedTest::SetUp has opened
// the log, and again before the log closes. This stops scan results leaking between tests that
// share these globals.
class RealRegistry : public LoggedTest {
  protected:
    void SetUp() override {
        LoggedTest::SetUp();
        Findings.reset();
        CurrentRollback = RollbackSession();
    }
    void TearDown() override {
        Findings.reset();
        CurrentRollback = RollbackSession();
        LoggedTest::TearDown();
    }
    // The order of the scans fixes the order of the log lines, and expectExactlyThePlanted
    // compares that log as one string.
    void scanAll() {
        scanClsids();
        scanProgIds();
        scanTypeLibs();
        scanInterfaces();
        scanBrokenInstallations(Findings.BrokenPrograms);
    }
    void expectNoFindings();
};

TEST_F(RealRegistry, AFreshPrefixHasNoFindings) {
    expectNoFindings();
}

// Windows 98 and NT 4 see the same registry through their own paths of the
// registry and file calls.
TEST_F(RealRegistry, AFreshPrefixHasNoFindingsOnWindows98) {
    if (UnderWindowsVersion("win98"))
        expectNoFindings();
}

TEST_F(RealRegistry, AFreshPrefixHasNoFindingsOnNt4) {
    if (UnderWindowsVersion("nt40"))
        expectNoFindings();
}

// The lower bounds prove that the scans walked a populated registry, so the empty invalid lists
// and the empty log carry meaning. An empty log also means no "assumed valid" line was written for
// any healthy entry.
void RealRegistry::expectNoFindings() {
    scanAll();
    EXPECT_GT(Findings.AllClsids.size(), 100u) << "the scan saw the real registry";
    EXPECT_GT(Findings.AllTypeLibs.size(), 10u);
    EXPECT_TRUE(Findings.InvalidClsids.empty());
    EXPECT_TRUE(Findings.InvalidProgIds.empty());
    EXPECT_TRUE(Findings.InvalidTypeLibs.empty());
    EXPECT_TRUE(Findings.InvalidInterfaces.empty());
    // The display name is printed for each program judged invalid, to show which registration was
    // flagged.
    for (const InstalledProgram &program : Findings.BrokenPrograms.programs)
        EXPECT_TRUE(program.valid) << program.displayName;
    EXPECT_EQ(takeLog(), "");
}

// Registrations broken as they are found on real machines, planted beside
// the prefix's own: the scans report exactly these.
class PlantedRegistry : public RealRegistry {
  protected:
    // 5 is never registered; 6 a type library, 7 an interface, 8 a product.
    static std::string cls(int n) {
        // n must be 1 to 8. cls(6), for example, gives "{7A11C0DE-0000-4000-8000-000000000011}".
        // Every planted key therefore shares one prefix and differs only in its last two digits.
        static const char *const last[] = {"", "01", "02", "03", "04", "FF", "11", "21", "31"};
        return std::string("{7A11C0DE-0000-4000-8000-0000000000") + last[n] + "}";
    }
    void SetUp() override {
        RealRegistry::SetUp();
        programFiles = "C:\\Program Files";
        appFolder = programFiles + "\\Vantrel Planted App";
        productFolder = programFiles + "\\Vantrel Planted Product";
        plantedFolder = programFiles + "\\Vantrel Planted";
        // CreateDirectoryA fails harmlessly if a folder is already there.
        for (const std::string &folder : {appFolder, productFolder, plantedFolder})
            CreateDirectoryA(folder.c_str(), nullptr);
        // Installed, then deleted by hand.
        writeFile(plantedFolder + "\\gone.dll");
        DeleteFileA((plantedFolder + "\\gone.dll").c_str());
        // Removing appFolder leaves the planted app's uninstaller and install location pointing at
        // nothing.
        RemoveDirectoryA(appFolder.c_str());
        // product.exe exists but engine.dll does not, so of the product's two components only
        // ComponentB is missing.
        writeFile(productFolder + "\\product.exe");

        set(HKEY_CLASSES_ROOT, "CLSID\\" + cls(1), "", "Planted Deleted Dll");
        set(HKEY_CLASSES_ROOT, "CLSID\\" + cls(1) + "\\InprocServer32", "",
            plantedFolder + "\\gone.dll");
        set(HKEY_CLASSES_ROOT, "CLSID\\" + cls(1) + "\\InprocServer32", "ThreadingModel", "Both");
        set(HKEY_CLASSES_ROOT, "CLSID\\" + cls(2), "", "Planted Server");
        set(HKEY_CLASSES_ROOT, "CLSID\\" + cls(2) + "\\LocalServer32", "",
            plantedFolder + "\\server.exe /automation");
        set(HKEY_CLASSES_ROOT, "CLSID\\" + cls(3), "", "Planted On CD");
        set(HKEY_CLASSES_ROOT, "CLSID\\" + cls(3) + "\\InprocServer32", "", "D:\\Planted\\cd.dll");
        set(HKEY_CLASSES_ROOT, "CLSID\\" + cls(4), "", "Planted On Missing Drive");
        set(HKEY_CLASSES_ROOT, "CLSID\\" + cls(4) + "\\InprocServer32", "", "Q:\\Planted\\q.dll");
        set(HKEY_CLASSES_ROOT, "Vantrel.Planted.1\\CLSID", "", cls(5));
        set(HKEY_CLASSES_ROOT, "TypeLib\\" + cls(6) + "\\1.0\\0\\win64", "",
            plantedFolder + "\\lib64.tlb");
        set(HKEY_CLASSES_ROOT, "Interface\\" + cls(7), "", "IPlanted");
        set(HKEY_CLASSES_ROOT, "Interface\\" + cls(7) + "\\TypeLib", "", cls(6));

        const std::string uninstall = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
        set(HKEY_LOCAL_MACHINE, uninstall + "VantrelPlantedApp", "DisplayName",
            "Vantrel Planted App");
        set(HKEY_LOCAL_MACHINE, uninstall + "VantrelPlantedApp", "UninstallString",
            appFolder + "\\unins000.exe");
        set(HKEY_LOCAL_MACHINE, uninstall + "VantrelPlantedApp", "InstallLocation", appFolder);
        // The product's uninstall key is named by cls(8), and its WindowsInstaller value is a
        // 4-byte REG_DWORD of 1.
        const std::string product = uninstall + cls(8);
        set(HKEY_LOCAL_MACHINE, product, "DisplayName", "Vantrel Planted Product");
        set(HKEY_LOCAL_MACHINE, product, "UninstallString", "MsiExec.exe /X" + cls(8));
        set(HKEY_LOCAL_MACHINE, product, "InstallLocation", productFolder + "\\");
        DWORD one = 1;
        setBytes(HKEY_LOCAL_MACHINE, product, "WindowsInstaller", &one, 4, REG_DWORD);
        const std::string userData =
            "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Installer\\UserData\\S-1-5-18\\";
        set(HKEY_LOCAL_MACHINE, userData + "Products\\" + PackedCode + "\\InstallProperties",
            "DisplayName", "Vantrel Planted Product");
        set(HKEY_LOCAL_MACHINE, userData + "Components\\" + ComponentA, PackedCode,
            productFolder + "\\product.exe");
        set(HKEY_LOCAL_MACHINE, userData + "Components\\" + ComponentB, PackedCode,
            productFolder + "\\engine.dll");
    }
    // Keys are removed first, then files, then folders. RemoveDirectoryA removes only empty
    // folders, so product.exe is deleted before its folder. RealRegistry::TearDown runs last,
    // while the log is still open.
    void TearDown() override {
        for (int n : {1, 2, 3, 4})
            SHDeleteKeyA(HKEY_CLASSES_ROOT, ("CLSID\\" + cls(n)).c_str());
        SHDeleteKeyA(HKEY_CLASSES_ROOT, "Vantrel.Planted.1");
        SHDeleteKeyA(HKEY_CLASSES_ROOT, ("TypeLib\\" + cls(6)).c_str());
        SHDeleteKeyA(HKEY_CLASSES_ROOT, ("Interface\\" + cls(7)).c_str());
        const std::string uninstall = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
        SHDeleteKeyA(HKEY_LOCAL_MACHINE, (uninstall + "VantrelPlantedApp").c_str());
        SHDeleteKeyA(HKEY_LOCAL_MACHINE, (uninstall + cls(8)).c_str());
        const std::string userData =
            "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Installer\\UserData\\S-1-5-18\\";
        SHDeleteKeyA(HKEY_LOCAL_MACHINE, (userData + "Products\\" + PackedCode).c_str());
        SHDeleteKeyA(HKEY_LOCAL_MACHINE, (userData + "Components\\" + ComponentA).c_str());
        SHDeleteKeyA(HKEY_LOCAL_MACHINE, (userData + "Components\\" + ComponentB).c_str());
        DeleteFileA((productFolder + "\\product.exe").c_str());
        for (const std::string &folder : {appFolder, productFolder, plantedFolder})
            RemoveDirectoryA(folder.c_str());
        RealRegistry::TearDown();
    }
    // RegCreateKeyExA opens the key or creates it. A failed ASSERT returns from this helper only,
    // so the value is then not written.
    static void setBytes(HKEY root, const std::string &path, const char *name, const void *data,
                         DWORD size, DWORD type) {
        HKEY key;
        ASSERT_EQ(RegCreateKeyExA(root, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                                  nullptr),
                  ERROR_SUCCESS);
        RegSetValueExA(key, name, 0, type, static_cast<const BYTE *>(data), size);
        RegCloseKey(key);
    }
    static void set(HKEY root, const std::string &path, const char *name, const std::string &text) {
        // The size counts the terminating null along with the text. An empty name sets the key's
        // default value.
        setBytes(root, path, name, text.c_str(), DWORD(text.size() + 1), REG_SZ);
    }
    static void writeFile(const std::string &path) {
        HANDLE file =
            CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        ASSERT_NE(file, INVALID_HANDLE_VALUE) << path;
        CloseHandle(file);
    }
    // cls(8) packed as the installer names its product key.
    static constexpr const char *PackedCode = "ED0C11A7000000040800000000000013";
    static constexpr const char *ComponentA = "ED0C11A700000400080000000000A01";
    static constexpr const char *ComponentB = "ED0C11A700000400080000000000B01";
    void expectExactlyThePlanted();
    std::string programFiles, appFolder, productFolder, plantedFolder;
};

TEST_F(PlantedRegistry, ExactlyThePlantedRegistrationsAreFound) {
    expectExactlyThePlanted();
}

TEST_F(PlantedRegistry, ExactlyThePlantedRegistrationsAreFoundOnWindows98) {
    if (UnderWindowsVersion("win98"))
        expectExactlyThePlanted();
}

TEST_F(PlantedRegistry, ExactlyThePlantedRegistrationsAreFoundOnNt4) {
    if (UnderWindowsVersion("nt40"))
        expectExactlyThePlanted();
}

// The scanners' own key paths are compared. TypeLib and Interface findings are stored upper-case
// with a trailing backslash. cls(3) is absent because removable media is assumed valid.
void PlantedRegistry::expectExactlyThePlanted() {
    scanAll();
    auto paths = [](const std::vector<RegistryCommand> &list) {
        std::vector<std::string> result;
        for (const RegistryCommand &c : list)
            result.push_back(c.keyPath);
        return result;
    };
    EXPECT_EQ(paths(Findings.InvalidClsids),
              (std::vector<std::string>{"CLSID\\" + cls(1) + "\\InprocServer32",
                                        "CLSID\\" + cls(2) + "\\LocalServer32",
                                        "CLSID\\" + cls(4) + "\\InprocServer32"}));
    EXPECT_EQ(paths(Findings.InvalidProgIds), (std::vector<std::string>{"Vantrel.Planted.1"}));
    EXPECT_EQ(paths(Findings.InvalidTypeLibs),
              (std::vector<std::string>{"TYPELIB\\" + cls(6) + "\\"}));
    EXPECT_EQ(paths(Findings.InvalidInterfaces),
              (std::vector<std::string>{"INTERFACE\\" + cls(7) + "\\TYPELIB\\"}));
    std::vector<std::string> broken;
    for (const InstalledProgram &program : Findings.BrokenPrograms.programs)
        if (!program.valid)
            broken.push_back(program.displayName);
    EXPECT_EQ(broken, (std::vector<std::string>{"Vantrel Planted App", "Vantrel Planted Product"}));

    // 32-bit Windows has no use for a 64-bit path; 64-bit Windows looks.
    const std::string win64Line =
        IsWow64() ? "* Invalid file: '" + plantedFolder + "\\lib64.tlb'\n" : "";

    // For each CLSID the file line comes before its "Invalid CLSID" line. The CD-ROM entry writes
    // only its removable-media line. The ProgID writes two lines. The product's missing component
    // follows its program line as "file not found". The space before each CLSID line's end is part
    // of the expected text.
    EXPECT_EQ(takeLog(),
              "* Invalid file: '" + plantedFolder +
                  "\\gone.dll'\n"
                  "* Invalid CLSID " +
                  cls(1) +
                  ", Name Planted Deleted Dll \n"
                  "* Invalid file: '" +
                  plantedFolder +
                  "\\server.exe /automation'\n"
                  "* Invalid CLSID " +
                  cls(2) +
                  ", Name Planted Server \n"
                  "* Removable media assumed valid: 'D:\\Planted\\cd.dll'\n"
                  "* Unknown drive assumed invalid: 'Q:\\Planted\\q.dll'\n"
                  "* Invalid CLSID " +
                  cls(4) +
                  ", Name Planted On Missing Drive \n"
                  "* Invalid ProgID: Vantrel.Planted.1\n"
                  "* Invalid ProgID: Vantrel.Planted.1, Name " +
                  cls(5) + "\n" + win64Line +
                  "* Invalid TypeLib: " +
                  cls(6) +
                  "\n"
                  "* Invalid Interface: " +
                  cls(7) + ", Name " + cls(6) +
                  "\n"
                  "* Invalid installed program:\"Vantrel Planted App\" from \"" +
                  appFolder +
                  "\\unins000.exe\"\n"
                  "* Invalid installed program:\"Vantrel Planted Product\" from \"MsiExec.exe /X" +
                  cls(8) +
                  "\"\n"
                  "file not found: \"" +
                  productFolder + "\\engine.dll\"\n");
}

} // namespace
