// The COM scans over a HKEY_CLASSES_ROOT of the test's own, with real files
// and the prefix's drive letters (D: CD-ROM).
#include <gtest/gtest.h>
#include <windows.h>

#include "changes/change_operations.h"
#include "changes/session_files.h"
#include "support/logged_test.h"
#include "registry_cleaner/com_scanner.h"
#include "support/registry_fixture.h"

namespace {

// Collects each command's keyPath in list order, so the comparisons below check the order of
// findings as well as their contents.
std::vector<std::string> keyPaths(const std::vector<RegistryCommand> &list) {
    std::vector<std::string> result;
    for (const RegistryCommand &c : list)
        result.push_back(c.keyPath);
    return result;
}

// Collects each command's valueName in list order; for CLSID findings this is the class GUID, and
// for ProgID findings it is the ProgID itself.
std::vector<std::string> valueNames(const std::vector<RegistryCommand> &list) {
    std::vector<std::string> result;
    for (const RegistryCommand &c : list)
        result.push_back(c.valueName);
    return result;
}

// The scans append into the global Findings and CurrentRollback, so each test starts and ends with
// both emptied. The three files written here exist, so paths that point at them count as present;
// every other path under files is missing.
class ComScanner : public LoggedTest {
  protected:
    // The base setup runs first, then the globals are cleared before any scan can add to them.
    void SetUp() override {
        LoggedTest::SetUp();
        Findings.reset();
        CurrentRollback = RollbackSession();
        files.write("present.dll", "x");
        files.write("server.exe", "x");
        files.write("lib.tlb", "x");
    }
    // Clears the globals before the base teardown, so one test's findings and snapshots never
    // reach the next test.
    void TearDown() override {
        Findings.reset();
        CurrentRollback = RollbackSession();
        LoggedTest::TearDown();
    }
    // Sets the default value of CLSID\guid\kind; for example, server("{A1}", "InprocServer32", p)
    // makes p the path that key's check reads.
    void server(const char *guid, const char *kind, const std::string &path) {
        classes.setString((std::string("CLSID\\") + guid + "\\" + kind).c_str(), "", path.c_str());
    }
    // Sets the default value of TypeLib\guid\sub; here sub is "version\locale\platform", such as
    // "1.0\0\win32", or a version entry such as "1.0\FLAGS".
    void library(const std::string &guid, const std::string &sub, const std::string &path) {
        classes.setString(("TypeLib\\" + guid + "\\" + sub).c_str(), "", path.c_str());
    }
    ScratchFolder files;
    RegistryOverride classes{HKEY_CLASSES_ROOT};
};

// Traces each case. A1 has one missing server, so it is invalid. A2's LocalServer32 file exists
// once " /automation" is cut off, so it stays valid. A3's two missing servers give two findings.
// A4 has no path value. A5 sits on D:. A6 has a present server. The long GUID is reported and then
// skipped.
TEST_F(ComScanner, ClassesAreInvalidOnlyWhenEveryServerFileIsMissing) {
    // Neither file is ever written, so both count as missing.
    const std::string gone = files / "gone.dll", goneExe = files / "gone.exe";
    classes.setString("CLSID\\{A1}", "", "Missing Class");
    server("{A1}", "InprocServer32", gone);
    classes.setString("CLSID\\{A1}\\InprocServer32", "ThreadingModel", "Both");
    classes.setString("CLSID\\{A2}", "", "Half Present");
    server("{A2}", "InprocServer32", gone);
    server("{A2}", "LocalServer32", files / "server.exe /automation");
    classes.setString("CLSID\\{A3}", "", "Both Missing");
    // The subkey is written in lower case with arguments after the path; the finding below names
    // it LocalServer32, and the log keeps " /embedding" on the reported path.
    server("{A3}", "localserver32", goneExe + " /embedding");
    server("{A3}", "InprocServer32", gone);
    classes.setString("CLSID\\{A3}\\ProgID", "", "Both.Missing.1");
    // Holds only ThreadingModel and no path, so it appears in AllClsids but adds no log line and
    // no finding.
    classes.setString("CLSID\\{A4}\\InprocServer32", "ThreadingModel", "Apartment");
    classes.setString("CLSID\\{A5}", "", "On A CD");
    server("{A5}", "InprocServer32", "D:\\setup\\gone.dll");
    // This class is reported invalid and then skipped, so it gives no finding. Its server subkey
    // is named InprocServer, without 32, and is still checked.
    classes.setString("CLSID\\{64AA1D7A-2D19-48F5-B075-25F09F072758}", "", "Skipped");
    server("{64AA1D7A-2D19-48F5-B075-25F09F072758}", "InprocServer", gone);
    classes.setString("CLSID\\{A6}", "", "Present");
    server("{A6}", "InprocHandler32", "ole32.dll");
    server("{A6}", "InprocServer32", files / "present.dll");

    scanClsids();

    // There is one finding per server subkey whose file is missing, and only for classes where
    // every server is missing.
    EXPECT_EQ(
        keyPaths(Findings.InvalidClsids),
        (std::vector<std::string>{"CLSID\\{A1}\\InprocServer32", "CLSID\\{A3}\\InprocServer32",
                                  "CLSID\\{A3}\\LocalServer32"}));
    EXPECT_EQ(valueNames(Findings.InvalidClsids),
              (std::vector<std::string>{"{A1}", "{A3}", "{A3}"}));
    // Every finding deletes a whole key tree under classes root and starts selected, because these
    // snapshots fit completely.
    for (const RegistryCommand &c : Findings.InvalidClsids) {
        EXPECT_EQ(c.command, CommandDeleteKeyTree);
        EXPECT_EQ(c.hive, HiveClassesRoot);
        EXPECT_EQ(c.selected, 1);
    }
    // Lists every CLSID subkey in ascending order, including valid and skipped ones.
    EXPECT_EQ(Findings.AllClsids,
              (std::vector<std::string>{"{64AA1D7A-2D19-48F5-B075-25F09F072758}", "{A1}", "{A2}",
                                        "{A3}", "{A4}", "{A5}", "{A6}"}));
    // A file is logged as invalid before the skip check, so the skipped class still shows its
    // invalid-file line first. A class name is followed by one trailing space.
    EXPECT_EQ(takeLog(),
              "* Invalid file: '" + gone +
                  "'\n"
                  "! SKIPPING invalid CLSID {64AA1D7A-2D19-48F5-B075-25F09F072758}, name Skipped, "
                  "matched {64AA1D7A-2D19-48F5-B075-25F09F072758}\n"
                  "* Invalid file: '" +
                  gone +
                  "'\n"
                  "* Invalid CLSID {A1}, Name Missing Class \n"
                  "* Invalid file: '" +
                  gone +
                  "'\n"
                  "* Invalid file: '" +
                  gone +
                  "'\n"
                  "* Invalid file: '" +
                  goneExe +
                  " /embedding'\n"
                  "* Invalid CLSID {A3}, Name Both Missing \n"
                  "* Removable media assumed valid: 'D:\\setup\\gone.dll'\n");
    // The scan only records deletions; nothing is removed until the command lists are executed.
    EXPECT_TRUE(classes.keyExists("CLSID\\{A1}\\InprocServer32")) << "the analysis only reads";
}

// The snapshots bring back exactly what the findings delete.
TEST_F(ComScanner, FindingsAndSnapshotsUndoEachOther) {
    // Builds one invalid entry of each kind with nested contents, deletes them through the
    // findings, and then restores them from the snapshots.
    const std::string gone = files / "gone.dll";
    classes.setString("CLSID\\{B1}", "", "Class");
    server("{B1}", "InprocServer32", gone);
    classes.setString("CLSID\\{B1}\\InprocServer32", "ThreadingModel", "Both");
    // A DWORD is stored with REG_DWORD type, so the round trip can be checked on its raw bytes.
    DWORD flags = 0x12345678;
    classes.setBinary("CLSID\\{B1}\\InprocServer32\\Extra\\Deeper", "Flags", &flags, 4, REG_DWORD);
    classes.setString("CLSID\\{B1}\\InprocServer32\\Empty\\Leaf", "x", "y");
    // Hollow is created with no values and no subkeys; only a key-only record can bring it back.
    HKEY hollow;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CLASSES_ROOT, "CLSID\\{B1}\\InprocServer32\\Hollow", 0, nullptr,
                              0, KEY_ALL_ACCESS, nullptr, &hollow, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(hollow);
    // The ProgID points to an unregistered class. Its Empty subkey holds an empty REG_SZ default,
    // which must come back as an existing value.
    classes.setString("Gone.Prog.1\\CLSID", "", "{B9}");
    classes.setString("Gone.Prog.1\\Empty", "", "", REG_SZ);
    // The library's only platform path is missing, so the library is invalid; FLAGS is not a
    // platform path.
    library("{C1}", "1.0", "My Library");
    library("{C1}", "1.0\\0\\win32", files / "gone.tlb");
    library("{C1}", "1.0\\FLAGS", "0");
    // The interface names the invalid library, so its TypeLib default value becomes a finding.
    classes.setString("Interface\\{D1}", "", "IThing");
    classes.setString("Interface\\{D1}\\TypeLib", "", "{C1}");
    classes.setString("Interface\\{D1}\\TypeLib", "Version", "1.0");
    classes.setString("Interface\\{D1}\\ProxyStubClsid32", "",
                      "{00020424-0000-0000-C000-000000000046}");

    // The scans run in the order the other tests use: ProgIDs after classes, and interfaces after
    // type libraries, whose results they are judged against.
    scanClsids();
    scanProgIds();
    scanTypeLibs();
    scanInterfaces();
    ASSERT_EQ(Findings.InvalidClsids.size(), 1u);
    ASSERT_EQ(Findings.InvalidProgIds.size(), 1u);
    ASSERT_EQ(Findings.InvalidTypeLibs.size(), 1u);
    ASSERT_EQ(Findings.InvalidInterfaces.size(), 1u);
    // These findings use upper-case paths with a trailing backslash. The interface finding deletes
    // only the TypeLib default value, so Version survives.
    EXPECT_EQ(Findings.InvalidTypeLibs[0].keyPath, std::string("TYPELIB\\{C1}\\"));
    EXPECT_EQ(Findings.InvalidInterfaces[0].keyPath, std::string("INTERFACE\\{D1}\\TYPELIB\\"));
    EXPECT_EQ(Findings.InvalidInterfaces[0].command, CommandDeleteValue);
    EXPECT_EQ(Findings.InvalidInterfaces[0].valueName, std::string(""));
    // Values come first, two for InprocServer32, then the subkeys in order. Empty and Extra get no
    // record of their own, since their leaves recreate them.
    EXPECT_EQ(
        keyPaths(CurrentRollback.clsidRestore),
        (std::vector<std::string>{"CLSID\\{B1}\\InprocServer32", "CLSID\\{B1}\\InprocServer32",
                                  "CLSID\\{B1}\\InprocServer32\\Empty\\Leaf",
                                  "CLSID\\{B1}\\InprocServer32\\Extra\\Deeper",
                                  "CLSID\\{B1}\\InprocServer32\\Hollow"}))
        << "keys that only hold subkeys come back with them";
    EXPECT_TRUE(isKeyOnly(CurrentRollback.clsidRestore[4])) << "an empty key of its own";
    // Index 3 is the Extra\Deeper record, after InprocServer32's two values and Empty\Leaf.
    const RegistryCommand &dword = CurrentRollback.clsidRestore[3];
    EXPECT_EQ(dword.valueType, (uint32_t)REG_DWORD);
    EXPECT_EQ(rawDataLength(dword), 4);
    EXPECT_EQ(memcmp(dword.data, &flags, 4), 0) << "raw bytes, not text";

    // Applies every deletion; after this, each restore below must rebuild what was removed.
    for (auto *list : {&Findings.InvalidClsids, &Findings.InvalidProgIds, &Findings.InvalidTypeLibs,
                       &Findings.InvalidInterfaces})
        executeCommandList(*list, nullptr);
    EXPECT_FALSE(classes.keyExists("CLSID\\{B1}\\InprocServer32"));
    EXPECT_TRUE(classes.keyExists("CLSID\\{B1}")) << "only the server subkey goes";
    EXPECT_FALSE(classes.keyExists("Gone.Prog.1"));
    EXPECT_FALSE(classes.keyExists("TypeLib\\{C1}"));
    EXPECT_FALSE(classes.valueExists("Interface\\{D1}\\TypeLib", ""));
    EXPECT_TRUE(classes.valueExists("Interface\\{D1}\\TypeLib", "Version"));

    // Replaying the snapshot lists brings back each value with its type and data, including the
    // hollow key and the empty default value.
    for (auto *list : {&CurrentRollback.clsidRestore, &CurrentRollback.progIdRestore,
                       &CurrentRollback.typeLibRestore, &CurrentRollback.interfaceRestore})
        executeCommandList(*list, nullptr);
    EXPECT_EQ(classes.readString("CLSID\\{B1}\\InprocServer32", ""), gone);
    EXPECT_EQ(classes.readString("CLSID\\{B1}\\InprocServer32", "ThreadingModel"), "Both");
    EXPECT_EQ(classes.readDword("CLSID\\{B1}\\InprocServer32\\Extra\\Deeper", "Flags"), flags);
    EXPECT_EQ(classes.readString("CLSID\\{B1}\\InprocServer32\\Empty\\Leaf", "x"), "y");
    EXPECT_TRUE(classes.keyExists("CLSID\\{B1}\\InprocServer32\\Hollow"));
    EXPECT_EQ(classes.readString("Gone.Prog.1\\CLSID", ""), "{B9}");
    EXPECT_TRUE(classes.valueExists("Gone.Prog.1\\Empty", ""));
    EXPECT_EQ(classes.readString("TypeLib\\{C1}\\1.0\\0\\win32", ""), files / "gone.tlb");
    EXPECT_EQ(classes.readString("TypeLib\\{C1}\\1.0\\FLAGS", ""), "0");
    EXPECT_EQ(classes.readString("Interface\\{D1}\\TypeLib", ""), "{C1}");
}

// The scans save a finding's keys through the handles their checks opened;
// the records are the same, byte for byte, as those of a walk that opens
// every key afresh, also around the subkey the ProgID check had open.
TEST_F(ComScanner, SnapshotsThroughTheCheckedKeysEqualAFreshWalk) {
    // Both F1 servers are missing, so F1 gives two findings, and LocalServer32 has a subkey for
    // its snapshot to descend into. The ProgID's lower-case clsid subkey sits between siblings and
    // has its own values and child.
    const std::string gone = files / "gone.dll";
    server("{F1}", "InprocServer32", gone);
    server("{F1}", "LocalServer32", files / "gone.exe");
    classes.setString("CLSID\\{F1}\\LocalServer32\\Sub", "Data", "1");
    classes.setString("Gone.Prog.2", "", "Before its subkeys");
    classes.setString("Gone.Prog.2\\Alpha", "", "first");
    classes.setString("Gone.Prog.2\\clsid", "", "{F9}");
    classes.setString("Gone.Prog.2\\clsid", "Extra", "kept");
    classes.setString("Gone.Prog.2\\clsid\\Inner", "", "deeper");
    classes.setString("Gone.Prog.2\\Zulu", "", "last");
    // Both versions of F2 point at missing files, and the interface below names F2.
    library("{F2}", "1.0\\0\\win32", files / "gone.tlb");
    library("{F2}", "2.0\\409\\win16", files / "gone16.tlb");
    classes.setString("Interface\\{F3}\\TypeLib", "", "{F2}");
    classes.setString("Interface\\{F3}\\TypeLib", "Version", "1.0");

    scanClsids();
    scanProgIds();
    scanTypeLibs();
    scanInterfaces();
    // Pairs each list of findings with the rollback list filled while those findings were made.
    struct {
        const std::vector<RegistryCommand> &findings, &saved;
    } kinds[] = {{Findings.InvalidClsids, CurrentRollback.clsidRestore},
                 {Findings.InvalidProgIds, CurrentRollback.progIdRestore},
                 {Findings.InvalidTypeLibs, CurrentRollback.typeLibRestore},
                 {Findings.InvalidInterfaces, CurrentRollback.interfaceRestore}};
    for (auto &kind : kinds) {
        ASSERT_FALSE(kind.findings.empty());
        std::vector<RegistryCommand> fresh;
        // Re-walks every finding's key from classes root into one list, in the same order the scan
        // saved them.
        for (const RegistryCommand &finding : kind.findings)
            EXPECT_TRUE(snapshotKey(HKEY_CLASSES_ROOT, finding.keyPath, fresh));
        ASSERT_EQ(keyPaths(kind.saved), keyPaths(fresh));
        // Compares whole records bytewise, so any byte that differs, not just the visible fields,
        // makes the records unequal.
        for (size_t i = 0; i < fresh.size(); ++i)
            EXPECT_EQ(memcmp(&kind.saved[i], &fresh[i], sizeof fresh[i]), 0) << fresh[i].keyPath;
    }
    // F1's two missing servers give two findings that share one rollback list.
    EXPECT_EQ(Findings.InvalidClsids.size(), 2u);
    // The saved list takes the key's own default first, then each subkey in turn; clsid's two
    // values come before its Inner child.
    EXPECT_EQ(CurrentRollback.progIdRestore.size(), 6u) << "the key, Alpha, CLSID twice, Inner, Zulu";
}

// A record holds 260 bytes of data and a value name of up to 259
// characters: a finding whose keys hold more, or cannot be read at all,
// could not be brought back whole, so it is listed unselected.
TEST_F(ComScanner, FindingsThatCannotBeSavedWholeAreNotSelected) {
    // The sizes sit around the record limits: 300 goes over them, while a 260-byte value and a
    // 259-character name exactly fit.
    const std::string gone = files / "gone.dll";
    const std::string big(300, 'b'), full(260, 'f'), longName(300, 'n'), longestName(259, 'm');
    struct {
        const char *guid;
        bool saved;
        const char *why;
    } cases[] = {
        {"{K1}", false, "a 300-byte binary value"},
        {"{K2}", false, "a value name of 300 characters"},
        {"{K3}", false, "a subkey that cannot be read"},
        {"{K4}", true, "260 bytes and a 259-character name still fit"},
    };
    for (auto &c : cases)
        server(c.guid, "InprocServer32", gone);
    // The oversized value is two levels down, so the whole subtree must be walked for the check to
    // catch it.
    classes.setBinary("CLSID\\{K1}\\InprocServer32\\Deeper", "Big", big.data(), 300);
    classes.setString("CLSID\\{K2}\\InprocServer32", longName.c_str(), "x");
    // K3's server key holds a subkey that cannot be read, so its snapshot cannot be complete.
    classes.lockKey("CLSID\\{K3}\\InprocServer32\\Locked");
    classes.setBinary("CLSID\\{K4}\\InprocServer32", "Full", full.data(), 260);
    classes.setString("CLSID\\{K4}\\InprocServer32", longestName.c_str(), "x");
    // The ProgID's class is unregistered and its own key holds a 300-byte value, so its finding is
    // also left unselected.
    classes.setString("Big.Prog.1\\CLSID", "", "{K9}");
    classes.setBinary("Big.Prog.1", "Big", big.data(), 300);

    scanClsids();
    scanProgIds();
    ASSERT_EQ(Findings.InvalidClsids.size(), 4u);
    std::string expected;
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(Findings.InvalidClsids[i].valueName, std::string(cases[i].guid));
        EXPECT_EQ(Findings.InvalidClsids[i].selected, cases[i].saved ? 1 : 0) << cases[i].why;
        // None of these classes has a name, so "Name " is followed by an empty name and then the
        // trailing space.
        expected += "* Invalid file: '" + gone + "'\n* Invalid CLSID " + cases[i].guid +
                    ", Name  \n";
        if (!cases[i].saved)
            expected += std::string("! Registry key \"HKCR\\CLSID\\") + cases[i].guid +
                        "\\InprocServer32\" not selected: its undo would be incomplete\n";
    }
    ASSERT_EQ(Findings.InvalidProgIds.size(), 1u);
    EXPECT_EQ(Findings.InvalidProgIds[0].selected, 0);
    expected += "* Invalid ProgID: Big.Prog.1\n* Invalid ProgID: Big.Prog.1, Name {K9}\n"
                "! Registry key \"HKCR\\Big.Prog.1\" not selected: its undo would be "
                "incomplete\n";
    EXPECT_EQ(takeLog(), expected);

    // What the snapshot does hold still comes back as it was.
    std::string data;
    for (const RegistryCommand &c : CurrentRollback.clsidRestore)
        if (std::string(c.valueName) == "Full")
            data.assign(c.data, rawDataLength(c));
    EXPECT_EQ(data, full);
}

// {e2} is registered in lower case with a missing file; OtherCase.1's {E2} still counts as
// registered, which shows a class being registered is enough. NoBraces.1 names its class without
// braces and still matches {E1}.
TEST_F(ComScanner, ProgIdsAreInvalidWhenTheirClassIsNotRegistered) {
    classes.setString("CLSID\\{E1}", "", "Registered");
    server("{E1}", "InprocServer32", files / "present.dll");
    classes.setString("CLSID\\{e2}\\InprocServer32", "", (files / "gone.dll").c_str());
    classes.setString("Good.1\\CLSID", "", "{E1}");
    classes.setString("NoBraces.1\\CLSID", "", "E1");
    classes.setString("OtherCase.1\\CLSID", "", "{E2}");
    classes.setString("Missing.1\\CLSID", "", "{E9}");
    classes.setString("Missing.1", "", "A missing class");
    classes.setString("MissingBare.1\\CLSID", "", "E9");
    // Neither .txt nor NoClass.1 has a CLSID subkey, so neither is judged.
    classes.setString(".txt", "", "txtfile");
    classes.setString("NoClass.1\\CurVer", "", "NoClass.2");
    // HKCRADCS.Thing is skipped because of a match on HKCRADCS, while plain ADCS is not matched
    // and stays a finding.
    classes.setString("HKCRADCS.Thing\\CLSID", "", "{E9}");
    classes.setString("ADCS\\CLSID", "", "{E9}");

    scanClsids();
    // Discards the CLSID scan's log, which reports {e2}'s missing file.
    takeLog();
    scanProgIds();
    // Findings come in ascending order, and MissingBare.1's bare E9 is logged with its braces
    // added.
    EXPECT_EQ(keyPaths(Findings.InvalidProgIds),
              (std::vector<std::string>{"ADCS", "Missing.1", "MissingBare.1"}));
    EXPECT_EQ(valueNames(Findings.InvalidProgIds), keyPaths(Findings.InvalidProgIds));
    EXPECT_EQ(takeLog(), "* Invalid ProgID: ADCS\n"
                         "* Invalid ProgID: ADCS, Name {E9}\n"
                         "! SKIPPING invalid ProgID: HKCRADCS.Thing, matched HKCRADCS\n"
                         "* Invalid ProgID: Missing.1\n"
                         "* Invalid ProgID: Missing.1, Name {E9}\n"
                         "* Invalid ProgID: MissingBare.1\n"
                         "* Invalid ProgID: MissingBare.1, Name {E9}\n");
    // ADCS has no values of its own, so only its CLSID subkey is saved, while Missing.1 saves its
    // default value first.
    EXPECT_EQ(keyPaths(CurrentRollback.progIdRestore),
              (std::vector<std::string>{"ADCS\\CLSID", "Missing.1", "Missing.1\\CLSID",
                                        "MissingBare.1\\CLSID"}));
}

// 64-bit Windows keeps the other view's registrations under a node of this
// name in every shared key; the node is no registration, wherever it stands
// and however it is spelt.
TEST_F(ComScanner, TheRegistryViewNodeIsNeverACandidate) {
    // The node appears at the top, under CLSID, in upper case under TypeLib, and in lower case
    // under Interface.
    const std::string gone = files / "gone.dll";
    classes.setString("Wow6432Node\\CLSID", "", "{ClassMoniker}");
    classes.setString("Wow6432Node\\CLSID\\{B1}\\InprocServer32", "", gone.c_str());
    classes.setString("CLSID\\Wow6432Node\\InprocServer32", "", gone.c_str());
    classes.setString("TypeLib\\WOW6432NODE\\1.0\\0\\win32", "", (files / "gone.tlb").c_str());
    classes.setString("Interface\\wow6432node\\TypeLib", "", "{Unregistered}");
    // Wow6464Node\CLSID also yields no finding and no log line in this setup.
    classes.setString("Wow6464Node\\CLSID", "", "{ClassMoniker}");

    scanClsids();
    scanProgIds();
    scanTypeLibs();
    scanInterfaces();

    EXPECT_TRUE(Findings.InvalidClsids.empty());
    EXPECT_TRUE(Findings.InvalidProgIds.empty());
    EXPECT_TRUE(Findings.InvalidTypeLibs.empty());
    EXPECT_TRUE(Findings.InvalidInterfaces.empty());
    // The node under CLSID and TypeLib is not even listed among all classes or libraries.
    EXPECT_TRUE(Findings.AllClsids.empty());
    EXPECT_TRUE(Findings.AllTypeLibs.empty());
    EXPECT_EQ(takeLog(), "");
}

// F1's path carries a trailing "\2" and still counts as present. F2 has only a win64 path, which
// is not judged, so F2 is invalid without any invalid-file line. F3 stays valid through its win16
// path.
TEST_F(ComScanner, TypeLibrariesNeedOneValidWin16OrWin32Path) {
    const std::string present = files / "lib.tlb", gone = files / "gone.tlb";
    library("{F1}", "1.0\\0\\win32", present + "\\2");
    library("{F2}", "1.0\\0\\win64", present);
    library("{F3}", "1.0\\0\\win16", present);
    library("{F3}", "1.0\\0\\win32", gone);
    library("{F4}", "2.0\\409\\win32", gone); // a later version is still judged
    library("{F4}", "1.0\\0\\win32", present);
    library("{F4}", "1.0\\9\\win32", gone); // skipped: the version is already valid
    library("{F5}", "1.0\\FLAGS", "0");
    library("{F5}", "1.0\\HELPDIR", files.path());
    // This library is reported and then skipped, so it gives no finding but is still listed in
    // AllTypeLibs.
    library("{D27CDB6B-AE6D-11CF-96B8-444553540000}", "1.0\\0\\win32", gone);

    scanTypeLibs();
    EXPECT_EQ(valueNames(Findings.InvalidTypeLibs), (std::vector<std::string>{"{F2}", "{F5}"}));
    EXPECT_EQ(Findings.AllTypeLibs,
              (std::vector<std::string>{"{D27CDB6B-AE6D-11CF-96B8-444553540000}", "{F1}", "{F2}",
                                        "{F3}", "{F4}", "{F5}"}));
    // The two invalid-file lines after F2 come from F3's win32 path and F4's 2.0 path; F4's second
    // 1.0 locale adds none.
    EXPECT_EQ(takeLog(), "* Invalid file: '" + gone +
                             "'\n"
                             "! SKIPPING invalid Typelib: {D27CDB6B-AE6D-11CF-96B8-444553540000}, "
                             "matched {D27CDB6B-AE6D-11CF-96B8-444553540000}\n"
                             "* Invalid TypeLib: {F2}\n"
                             "* Invalid file: '" +
                             gone +
                             "'\n"
                             "* Invalid file: '" +
                             gone +
                             "'\n"
                             "* Invalid TypeLib: {F5}\n");
}

// Interface checks need the library results, so scanTypeLibs runs first and its log is dropped.
TEST_F(ComScanner, InterfacesAreInvalidWhenTheirLibraryIsUnregisteredOrInvalid) {
    library("{G1}", "1.0\\0\\win32", files / "lib.tlb");
    library("{G2}", "1.0\\0\\win32", files / "gone.tlb");
    const char *interfaces[][2] = {
        {"{H1}", "{g1}"}, // registered and valid, any letter case
        {"{H2}", "{G2}"}, // registered but invalid
        {"{H3}", "{G9}"}, // not registered
        {"{H4}", ""},     // no library named
        {"{14728482-C156-4695-A982-E5E04A7ECFDA}", "{G9}"},
    };
    for (auto &i : interfaces)
        classes.setString((std::string("Interface\\") + i[0] + "\\TypeLib").c_str(), "", i[1]);
    classes.setString("Interface\\{H5}", "", "no TypeLib subkey");

    scanTypeLibs();
    takeLog();
    scanInterfaces();
    // Only the TypeLib subkeys of H2 and H3 are reported, as upper-case paths with a trailing
    // backslash.
    EXPECT_EQ(
        keyPaths(Findings.InvalidInterfaces),
        (std::vector<std::string>{"INTERFACE\\{H2}\\TYPELIB\\", "INTERFACE\\{H3}\\TYPELIB\\"}));
    EXPECT_EQ(takeLog(), "! SKIPPING invalid Interface: {14728482-C156-4695-A982-E5E04A7ECFDA}, "
                         "Name {G9}, matched {14728482-C156-4695-A982-E5E04A7ECFDA}\n"
                         "* Invalid Interface: {H2}, Name {G2}\n"
                         "* Invalid Interface: {H3}, Name {G9}\n");
}

// CancelRequested is a global flag that the scan checks before recording any class, so it must be
// cleared again before the second scan.
TEST_F(ComScanner, ACancelledScanStopsAndKeepsWhatItFound) {
    for (const char *guid : {"{J1}", "{J2}", "{J3}"})
        server(guid, "InprocServer32", files / "gone.dll");
    CancelRequested = true;
    scanClsids();
    EXPECT_TRUE(Findings.AllClsids.empty()) << "cancelled before it began";
    CancelRequested = false;
    scanClsids();
    // Nothing from the cancelled pass remains, so the complete scan finds exactly the three
    // classes.
    EXPECT_EQ(Findings.InvalidClsids.size(), 3u);
}

} // namespace
