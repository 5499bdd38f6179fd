// The promise of undo, checked on the real registry, files and win.ini of
// the test prefix: a scenario with every kind of change the program makes
// is found by the real scanners, changed by the real apply pass and put back
// by the real rollback, and afterwards nothing a user could observe differs
// from before.
//
// What cannot come back by design, and is therefore left out of the
// comparison:
// - deleted junk files (temporary files, the Internet cache) and emptied
//   recycle bins: their content is not kept;
// - the two side changes that removing a startup entry makes without undo
//   (QuickTime's "QTTaskRunFlags", the RealPlayer message center setting);
//   the scenario's startup entries are not those programs'.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <functional>
#include <set>
#include <string>
#include <vector>
#include <windows.h>

#include <shlobj.h>

#include "analysis/findings.h"
#include "base/globals.h"
#include "base/handles.h"
#include "base/registry_value.h"
#include "changes/apply_pass.h"
#include "changes/rollback.h"
#include "changes/session_files.h"
#include "internet/internet_settings.h"
#include "performance/performance_settings.h"
#include "registry_cleaner/broken_installations.h"
#include "registry_cleaner/com_scanner.h"
#include "startup/startup_entries.h"
#include "support/captured_log.h"
#include "support/page_host.h"
#include "support/recording_views.h"
#include "support/registry_fixture.h"
#include "support/scratch_folder.h"
#include "support/session_files_folder.h"
#include "support/shortcut.h"
#include "support/system_snapshot.h"
#include "support/win_ini_guard.h"

namespace {

const char Uninstall[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
const char UserData[] =
    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Installer\\UserData\\S-1-5-18\\";
const char Product[] = "{7A11C0DE-0000-4000-8000-000000000031}";
const char PackedProduct[] = "ED0C11A7000000040800000000000013";
const char OtherPacked[] = "ED0C11A7000000040800000000000099";
const char ComponentA[] = "ED0C11A700000400080000000000A01";
const char ComponentB[] = "ED0C11A700000400080000000000B01";

bool evil(const std::string &command) {
    std::string lower = command;
    for (char &c : lower)
        c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    return lower.find("evil") != std::string::npos;
}

// A key with neither values nor subkeys.
void makeKey(HKEY root, const std::string &path) {
    RegKey key;
    ASSERT_EQ(key.create(root, path.c_str()), ERROR_SUCCESS) << path;
}

template <class List> void selectAll(List &list) {
    for (auto &item : list)
        item.selected = 1;
}

// A cable connection whose speed test failed: the vendor is not asked.
InternetSettingsInputs internetInputs() {
    InternetSettingsInputs inputs;
    inputs.connectionType = 2;
    inputs.maxRateChoice = 2;
    inputs.connectionFailed = true;
    return inputs;
}

// Everything the analysis finds is selected, as a user who keeps every
// proposal leaves it.
void analyseAndSelectEverything(const std::string &junkFile) {
    scanClsids();
    scanProgIds();
    scanTypeLibs();
    scanInterfaces();
    scanBrokenInstallations(Findings.BrokenPrograms);
    collectStartupEntries(Findings.StartupFindings, evil);
    analyzeInternetSettings(internetInputs(), Findings.InternetCommands, CurrentRollback.internetRestore);
    analyzePerformanceSettings();

    selectAll(Findings.InvalidClsids);
    selectAll(Findings.InvalidProgIds);
    selectAll(Findings.InvalidTypeLibs);
    selectAll(Findings.InvalidInterfaces);
    selectAll(Findings.InternetCommands);
    selectAll(Findings.PerformanceCommands);
    Findings.ApplyInternetSettings = true;
    for (InstalledProgram &program : Findings.BrokenPrograms.programs)
        program.selected = !program.valid;
    Findings.BrokenPrograms.RemoveBrokenPrograms = true;
    // A temporary file too: deleted for good, by design.
    if (!junkFile.empty()) {
        JunkFile temp = emptyJunkFile();
        temp.selected = 1;
        setField(temp.path, junkFile.c_str());
        Findings.JunkFileFindings.temp.push_back(temp);
    }
}

class UndoRoundTrip : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(UseEnglishTexts());
        UseSessionFilesIn(program.path());
        Findings.reset();
        CurrentRollback = RollbackSession();
        CoInitialize(nullptr); // the Startup folder's shortcuts are read through COM
        startupFolder = specialFolderPath(CSIDL_STARTUP);
        CreateDirectoryA(startupFolder.c_str(), nullptr);
        // Wine notes some folders in the registry the first time they are
        // asked for; that is Wine's doing, not a change of the program's.
        StartupLists none;
        collectStartupEntries(none, [](const std::string &) { return false; });
        BrokenProgramList nothing;
        scanBrokenInstallations(nothing);
        productFolder = "C:\\Program Files\\Vantrel Round Trip";
        CreateDirectoryA(productFolder.c_str(), nullptr);
    }
    void TearDown() override {
        for (const std::string &link : links)
            DeleteFileA(link.c_str());
        DeleteTree(productFolder);
        Findings.reset();
        CurrentRollback = RollbackSession();
        rollbackSessions.clear();
        historySessions.clear();
    }

    // `count` classes whose server file is gone, each with values of every
    // type and empty and deep subkeys; a ProgID, a type library and an
    // interface of the same kind for each.
    void plantCom(int count = 1) {
        const std::string gone = files / "gone.dll";
        for (int i = 1; i <= count; ++i) {
            const std::string n = std::to_string(i);
            const std::string clsid = "CLSID\\{C" + n + "}";
            const std::string server = clsid + "\\InprocServer32";
            classes.setString(clsid.c_str(), "", ("Planted Class " + n).c_str());
            classes.setString(server.c_str(), "", gone.c_str(), REG_EXPAND_SZ);
            classes.setString(server.c_str(), "ThreadingModel", "Both");
            classes.setDword(server.c_str(), "Flags", 0x12345678 + i);
            const unsigned char blob[] = {0, 1, 2, 0xFE, 0xFF};
            classes.setBinary(server.c_str(), "Blob", blob, sizeof blob);
            const char multi[] = "first\0second\0";
            classes.setBinary(server.c_str(), "List", multi, sizeof multi, REG_MULTI_SZ);
            makeKey(HKEY_CLASSES_ROOT, server + "\\Empty");
            classes.setString((server + "\\Sub\\Deeper").c_str(), "Deep", "value");
            classes.setString((clsid + "\\ProgID").c_str(), "", ("Planted.Class." + n).c_str());
            // A ProgID of a class that is not registered.
            const std::string progId = "Vantrel.RoundTrip." + n;
            classes.setString((progId + "\\CLSID").c_str(), "", "{C0}");
            classes.setString(progId.c_str(), "", "Round trip");
            makeKey(HKEY_CLASSES_ROOT, progId + "\\Shell\\Open");
            // A type library whose file is gone, and an interface that names it.
            const std::string library = "TypeLib\\{T" + n + "}\\1.0";
            classes.setString(library.c_str(), "", "Planted Library");
            classes.setString((library + "\\0\\win32").c_str(), "", (files / "gone.tlb").c_str());
            classes.setString((library + "\\FLAGS").c_str(), "", "0");
            makeKey(HKEY_CLASSES_ROOT, library + "\\HELPDIR");
            const std::string face = "Interface\\{I" + n + "}";
            classes.setString(face.c_str(), "", "IPlanted");
            classes.setString((face + "\\TypeLib").c_str(), "", ("{T" + n + "}").c_str());
            classes.setString((face + "\\TypeLib").c_str(), "Version", "1.0");
            classes.setString((face + "\\ProxyStubClsid32").c_str(), "",
                              "{00020424-0000-0000-C000-000000000046}");
        }
    }

    void plantInstallations() {
        const std::string app = std::string(Uninstall) + "RoundTripApp";
        const std::string gone = files / "Gone App";
        machine.setString(app.c_str(), "DisplayName", "Round Trip App");
        machine.setString(app.c_str(), "UninstallString", (gone + "\\unins000.exe").c_str());
        machine.setString(app.c_str(), "InstallLocation", gone.c_str());
        machine.setDword(app.c_str(), "EstimatedSize", 4096);
        makeKey(HKEY_LOCAL_MACHINE, app + "\\Empty");

        FILE *present = fopen((productFolder + "\\product.exe").c_str(), "wb");
        ASSERT_TRUE(present);
        fclose(present);
        const std::string product = std::string(Uninstall) + Product;
        machine.setString(product.c_str(), "DisplayName", "Round Trip Product");
        machine.setString(product.c_str(), "UninstallString",
                          (std::string("MsiExec.exe /X") + Product).c_str());
        machine.setString(product.c_str(), "InstallLocation", (productFolder + "\\").c_str());
        machine.setDword(product.c_str(), "WindowsInstaller", 1);
        const std::string userData = UserData;
        machine.setString((userData + "Products\\" + PackedProduct + "\\InstallProperties").c_str(),
                          "DisplayName", "Round Trip Product");
        machine.setString((userData + "Components\\" + ComponentA).c_str(), PackedProduct,
                          (productFolder + "\\product.exe").c_str());
        machine.setString((userData + "Components\\" + ComponentB).c_str(), PackedProduct,
                          (productFolder + "\\engine.dll").c_str());
        // Another product shares the second component.
        machine.setString((userData + "Components\\" + ComponentB).c_str(), OtherPacked,
                          (files / "Other\\engine.dll").c_str());
        classes.setString((std::string("Installer\\Products\\") + PackedProduct).c_str(),
                          "ProductName", "Round Trip Product");
        machine.setString(
            (std::string("SOFTWARE\\Classes\\Installer\\Products\\") + PackedProduct).c_str(),
            "ProductName", "Round Trip Product");
    }

    // Blacklisted entries in Run, RunOnce and RunServices of both roots, in
    // both win.ini lines and the Startup folder, beside entries that stay.
    void plantStartup(int count = 1) {
        const char *run = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
        user.setString(run, "Good Tray", "c:\\good\\tray.exe");
        std::string runLine = "c:\\good\\a.exe", loadLine = "c:\\good\\d.exe";
        for (int i = 1; i <= count; ++i) {
            const std::string n = i == 1 ? "" : " " + std::to_string(i);
            user.setString(run, ("Evil Tray" + n).c_str(), "c:\\evil\\tray.exe /quiet");
            machine.setString(run, ("Evil Service" + n).c_str(), "c:\\evil\\service.exe",
                              REG_EXPAND_SZ);
            user.setString("Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce",
                           ("Evil Once" + n).c_str(), "c:\\evil\\once.exe");
            machine.setString("Software\\Microsoft\\Windows\\CurrentVersion\\RunServices",
                              ("Evil Daemon" + n).c_str(), "c:\\evil\\daemon.exe");
            runLine += ";c:\\evil\\b" + std::to_string(i) + ".exe";
            loadLine = "c:\\evil\\c" + std::to_string(i) + ".exe;" + loadLine;
            std::string link = startupFolder + "\\Evil Agent" + n + ".lnk";
            ASSERT_TRUE(CreateShortcut(link, "c:\\evil\\agent.exe"));
            links.push_back(link);
        }
        winIni.write("[windows]\r\nrun=" + runLine + "\r\nload=" + loadLine +
                     "\r\n[other]\r\nx=1\r\n");
        ASSERT_TRUE(CreateShortcut(startupFolder + "\\Good Agent.lnk", "c:\\good\\agent.exe"));
        links.push_back(startupFolder + "\\Good Agent.lnk");
    }

    // Internet and performance settings: some present with another value,
    // the rest absent; the analyses propose a change to each. Their keys
    // exist, as on every Windows: a key that a change had to create stays
    // after the undo (only the value goes again).
    void plantSettings() {
        std::vector<RegistryCommand> commands, restore;
        analyzeInternetSettings(internetInputs(), commands, restore);
        analyzePerformanceSettings();
        commands.insert(commands.end(), Findings.PerformanceCommands.begin(),
                        Findings.PerformanceCommands.end());
        for (const RegistryCommand &command : commands)
            makeKey(HiveKey(command.hive), command.keyPath);
        Findings.reset();
        CurrentRollback = RollbackSession();
        machine.setDword("System\\CurrentControlSet\\Services\\Tcpip\\Parameters",
                         "DefaultTTL", 32);
        machine.setString("System\\CurrentControlSet\\Services\\VxD\\MSTCP", "DefaultTTL", "32");
        user.setString("Control Panel\\Desktop", "MenuShowDelay", "400");
    }

    // Every place the scenario's changes can reach.
    SnapshotPlaces places() {
        SnapshotPlaces p;
        p.keys = {{HKEY_CLASSES_ROOT, ""}, {HKEY_LOCAL_MACHINE, ""}, {HKEY_CURRENT_USER, ""}};
        p.folders = {startupFolder};
        return p;
    }

    // What each kind of change found, so that a scenario that silently lost
    // a kind cannot pass.
    void expectEveryKindFound() {
        EXPECT_EQ(Findings.InvalidClsids.size(), 1u);
        EXPECT_EQ(Findings.InvalidProgIds.size(), 1u);
        EXPECT_EQ(Findings.InvalidTypeLibs.size(), 1u);
        EXPECT_EQ(Findings.InvalidInterfaces.size(), 1u);
        int broken = 0;
        for (const InstalledProgram &program : Findings.BrokenPrograms.programs)
            broken += program.valid ? 0 : 1;
        EXPECT_EQ(broken, 2);
        const StartupLists &s = Findings.StartupFindings;
        EXPECT_EQ(s.CURun.size(), 1u);
        EXPECT_EQ(s.LMRun.size(), 1u);
        EXPECT_EQ(s.CURunOnce.size(), 1u);
        EXPECT_EQ(s.LMRunServices.size(), 1u);
        EXPECT_EQ(s.WinIniRunEntries.size(), 1u);
        EXPECT_EQ(s.WinIniLoadEntries.size(), 1u);
        EXPECT_EQ(s.LocalSMEntries.size(), 1u);
        EXPECT_GE(Findings.InternetCommands.size(), 2u);
        EXPECT_GE(Findings.PerformanceCommands.size(), 2u);
    }

    ScratchFolder program, files;
    RegistryOverride classes{HKEY_CLASSES_ROOT};
    RegistryOverride machine{HKEY_LOCAL_MACHINE};
    RegistryOverride user{HKEY_CURRENT_USER};
    WinIniGuard winIni;
    std::string startupFolder;
    std::vector<std::string> links;
    // Outside the Windows folder, where a missing installer file counts.
    std::string productFolder;
};

TEST_F(UndoRoundTrip, ApplyingEverythingAndRollingBackLeavesNoDifference) {
    plantCom();
    plantInstallations();
    plantStartup();
    plantSettings();
    const SystemSnapshot before = TakeSnapshot(places());

    CapturedLog log;
    analyseAndSelectEverything(files.write("junk.tmp", "junk"));
    expectEveryKindFound();
    EXPECT_EQ(CompareSnapshots(before, TakeSnapshot(places())), "") << "the analysis only reads";
    SilentApplyView view;
    ASSERT_TRUE(runApplyPass(Findings, CurrentRollback, view));
    const std::string applied = CompareSnapshots(before, TakeSnapshot(places()));
    // The startup lines change where Windows reads them: the file, or on the
    // NT family the registry.
    const bool nt = WinIniGuard::linesInRegistry();
    const std::string runLine = nt ? "win.ini [windows] run (registry)" : "win.ini line 0002: 'run=";
    const std::string loadLine =
        nt ? "win.ini [windows] load (registry)" : "win.ini line 0003: 'load=";
    for (const char *changed :
         {"HKCR\\CLSID\\{C1}\\InprocServer32", "HKCR\\Vantrel.RoundTrip.1", "HKCR\\TypeLib\\{T1}",
          "HKCR\\Interface\\{I1}\\TypeLib", "RoundTripApp", PackedProduct, "Evil Tray",
          "Evil Service", "Evil Once", "Evil Daemon", "Evil Agent.lnk", runLine.c_str(),
          loadLine.c_str(), "DefaultTTL", "MenuShowDelay"})
        EXPECT_NE(applied.find(changed), std::string::npos) << changed << " was not changed";
    EXPECT_FALSE(FileExists(files / "junk.tmp"));

    RollbackOutcome outcome = rollBackNewestSessions(1);
    EXPECT_EQ(outcome.failures, 0) << log.take();
    EXPECT_TRUE(outcome.fileCut);
    EXPECT_EQ(CompareSnapshots(before, TakeSnapshot(places())), "");
    EXPECT_FALSE(FileExists(files / "junk.tmp")) << "deleted junk does not come back";
}

// ---- Stopping the apply pass hard ----

const char CrashChildVariable[] = "VANTREL_APPLY_CHILD";

// The apply pass of the parent's scenario, in a child process that the parent
// stops with TerminateProcess. It sees the parent's registry roots and
// program folder, and logs unbuffered so that the parent can follow it.
TEST(ApplyChild, DISABLED_AnalysesAndApplies) {
    const char *shared = getenv(CrashChildVariable);
    if (!shared)
        return;
    // "<HKCR scratch>|<HKLM scratch>|<HKCU scratch>|<program folder>"
    std::vector<std::string> parts;
    std::string rest = shared;
    for (size_t bar; (bar = rest.find('|')) != std::string::npos; rest = rest.substr(bar + 1))
        parts.push_back(rest.substr(0, bar));
    parts.push_back(rest);
    ASSERT_EQ(parts.size(), 4u);
    HKEY classesRoot = OpenSharedScratch(HKEY_CLASSES_ROOT, parts[0]);
    HKEY machineRoot = OpenSharedScratch(HKEY_LOCAL_MACHINE, parts[1]);
    HKEY userRoot = OpenSharedScratch(HKEY_CURRENT_USER, parts[2]);
    ShareRegistryOverride(HKEY_CLASSES_ROOT, classesRoot);
    ShareRegistryOverride(HKEY_LOCAL_MACHINE, machineRoot);
    ShareRegistryOverride(HKEY_CURRENT_USER, userRoot);
    ASSERT_TRUE(UseEnglishTexts());
    strcpy(ModuleDirectory, parts[3].c_str());
    snprintf(RollbackFilePath, sizeof RollbackFilePath, "%sdatarbk.dat", ModuleDirectory);
    snprintf(HistoryFilePath, sizeof HistoryFilePath, "%sdatares.dat", ModuleDirectory);
    LogStream = fopen((parts[3] + "child_log.txt").c_str(), "wb");
    ASSERT_TRUE(LogStream);
    setvbuf(LogStream, nullptr, _IONBF, 0);
    CoInitialize(nullptr);
    loadSessionFilesAtStartup();
    analyseAndSelectEverything("");
    SilentApplyView view;
    EXPECT_TRUE(runApplyPass(Findings, CurrentRollback, view));
    fclose(LogStream);
    LogStream = nullptr;
}

// The size of a file, -1 when it is not there. Read without opening it, so
// that the writer is not disturbed.
long long fileSize(const std::string &path) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data))
        return -1;
    return (static_cast<long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

class ApplyStopped : public UndoRoundTrip {
  protected:
    // How the child ended, and what the two files held at that moment.
    struct ChildEnd {
        bool stoppedByParent = false; // killed by us, not ended on its own
        DWORD exitCode = 0;
        long long rollbackSize = -1;
        long long logSize = -1;
        std::string log;
        std::string describe() const {
            return "rollback file " + std::to_string(rollbackSize) + " bytes, log " +
                   std::to_string(logSize) + " bytes, exit code " + std::to_string(exitCode);
        }
    };
    // A moment to stop the child at: as soon as `file` has reached `size`
    // bytes. The stop has landed when `landed` says so of the files at the
    // stop ("" when it did, else how it missed).
    struct Moment {
        std::string what;
        std::string file;
        long long size;
        std::function<std::string(const ChildEnd &)> landed;
    };
    static const DWORD StoppedExitCode = 3;

    // Runs the child until `moment` (or to its end when `moment` is null) and
    // stops it there with TerminateProcess. `seenRecordSizes` collects every
    // size the rollback file was seen to have while the child ran.
    ChildEnd runChild(const Moment *moment, std::set<long long> *seenRecordSizes = nullptr) {
        ChildEnd end;
        std::string shared = classes.scratchName() + "|" + machine.scratchName() + "|" +
                             user.scratchName() + "|" + program.path();
        char exe[MAX_PATH];
        GetModuleFileNameA(nullptr, exe, sizeof exe);
        std::string commandLine = std::string("\"") + exe +
                                  "\" --gtest_also_run_disabled_tests "
                                  "--gtest_filter=ApplyChild.DISABLED_AnalysesAndApplies";
        SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
        HANDLE quiet = CreateFileA((program / "child_output.txt").c_str(), GENERIC_WRITE,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, CREATE_ALWAYS, 0,
                                   nullptr);
        STARTUPINFOA startup = {};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdOutput = startup.hStdError = quiet;
        PROCESS_INFORMATION child = {};
        SetEnvironmentVariableA(CrashChildVariable, shared.c_str());
        BOOL started = CreateProcessA(nullptr, &commandLine[0], nullptr, nullptr, TRUE, 0,
                                      nullptr, nullptr, &startup, &child);
        SetEnvironmentVariableA(CrashChildVariable, nullptr);
        CloseHandle(quiet);
        EXPECT_TRUE(started);
        if (!started)
            return end;
        DWORD start = GetTickCount();
        // The watched file is looked at far more often than the process, so
        // that a stop comes as soon after its moment as the parent can.
        for (unsigned look = 0;
             look % 16 != 0 || WaitForSingleObject(child.hProcess, 0) == WAIT_TIMEOUT; ++look) {
            if (seenRecordSizes)
                seenRecordSizes->insert(fileSize(RollbackFilePath));
            if (moment && fileSize(moment->file) >= moment->size) {
                // Fails when the child has already ended: then it was not
                // stopped by us, whatever its exit code says.
                end.stoppedByParent = TerminateProcess(child.hProcess, StoppedExitCode) != 0;
                break;
            }
            if (GetTickCount() - start > 120000) {
                TerminateProcess(child.hProcess, 4);
                ADD_FAILURE() << "the apply pass did not end within 120 s";
                break;
            }
        }
        if (WaitForSingleObject(child.hProcess, 10000) != WAIT_OBJECT_0)
            ADD_FAILURE() << "the child had not ended 10 s after it was stopped";
        GetExitCodeProcess(child.hProcess, &end.exitCode);
        CloseHandle(child.hThread);
        CloseHandle(child.hProcess);
        end.stoppedByParent = end.stoppedByParent && end.exitCode == StoppedExitCode;
        end.rollbackSize = fileSize(RollbackFilePath);
        end.logSize = fileSize(childLog());
        end.log = ReadFileBytes(childLog());
        if (!moment) {
            EXPECT_EQ(end.exitCode, 0u) << "the whole pass in the child failed:\n"
                                        << ReadFileBytes(program / "child_output.txt");
        }
        return end;
    }
    std::string childLog() { return program / "child_log.txt"; }

    // Stops the child at `moment`. A stop can come a little late (the
    // parent only looks now and then); one that missed its moment is rolled
    // back like any other and tried again, and the test fails when none of
    // the tries landed.
    ChildEnd stopAt(const Moment &moment, const SystemSnapshot &before,
                    const std::string &earlierFile) {
        std::string misses;
        for (int attempt = 1; attempt <= 3; ++attempt) {
            resetProgramFolder(earlierFile);
            ChildEnd end = runChild(&moment);
            std::string miss;
            if (!end.stoppedByParent)
                miss = "the child was not stopped by the parent";
            else
                miss = moment.landed(end);
            if (miss.empty())
                return end;
            misses += "\n  try " + std::to_string(attempt) + ": " + miss + " (" +
                      end.describe() + ")";
            if (!end.stoppedByParent && end.exitCode != 0)
                break; // the child failed on its own: trying again shows nothing new
            expectUndoable(moment.what + ", a missed try", before, earlierFile);
            if (::testing::Test::HasFailure())
                break;
        }
        ADD_FAILURE() << "the stop " << moment.what << " never landed:" << misses;
        return ChildEnd();
    }

    // What the next start of the program finds, and the rollback of the
    // stopped pass: the earlier session stays, and afterwards nothing
    // differs from before the pass.
    void expectUndoable(const std::string &what, const SystemSnapshot &before,
                        const std::string &earlierFile) {
        SCOPED_TRACE(what);
        rollbackSessions.clear();
        historySessions.clear();
        CapturedLog log;
        loadSessionFilesAtStartup();
        std::string file = ReadFileBytes(RollbackFilePath);
        ASSERT_GE(rollbackSessions.size(), 1u) << log.take();
        EXPECT_EQ(file.substr(0, earlierFile.size()), earlierFile) << "the earlier session stays";
        EXPECT_LE(rollbackSessions.size(), 2u);
        RollbackOutcome outcome =
            rollBackNewestSessions(static_cast<int>(rollbackSessions.size()) - 1);
        EXPECT_EQ(outcome.failures, 0) << log.take();
        EXPECT_EQ(CompareSnapshots(before, TakeSnapshot(places())), "");
        EXPECT_EQ(ReadFileBytes(RollbackFilePath), earlierFile);
    }

    // Back to the state before the pass: only the earlier session on file.
    void resetProgramFolder(const std::string &earlierFile) {
        WIN32_FIND_DATAA found;
        HANDLE search = FindFirstFileA((program / "*").c_str(), &found);
        if (search != INVALID_HANDLE_VALUE) {
            do {
                if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
                    DeleteFileA((program / found.cFileName).c_str());
            } while (FindNextFileA(search, &found));
            FindClose(search);
        }
        program.write("datarbk.dat", earlierFile);
    }
};

// The pass is stopped at many moments: while the undo record is being
// appended, and between the changes of every area. Each stop is confirmed
// (the child killed by the parent, the files as that moment leaves them);
// each time the next start loads the rollback file (cutting off a torn
// record), keeps the earlier session, and the rollback puts back everything
// the stopped pass changed.
TEST_F(ApplyStopped, AtEveryMomentTheRollbackFileLoadsAndUndoesWhatWasChanged) {
    plantCom(40);
    plantInstallations();
    plantStartup(12);
    plantSettings();
    const SystemSnapshot before = TakeSnapshot(places());
    // An earlier session that every stop must leave alone; undoing it again
    // changes nothing (its item is in the line).
    RollbackSession earlier;
    earlier.winIniRun = {"c:\\good\\a.exe"};
    appendRollbackSession(earlier);
    const std::string earlierFile = ReadFileBytes(RollbackFilePath);
    const long long earlierEnd = static_cast<long long>(earlierFile.size());

    // The whole pass first: how far the two files grow, and the sizes the
    // rollback file passes through while the record is written.
    std::set<long long> seen;
    ChildEnd whole = runChild(nullptr, &seen);
    const long long recordEnd = whole.rollbackSize;
    const std::string &log = whole.log;
    const size_t applying = log.find("-- Applying changes --\n");
    const size_t complete = log.find("-- Changes complete --\n");
    ASSERT_NE(applying, std::string::npos) << log;
    ASSERT_NE(complete, std::string::npos) << log;
    expectUndoable("the whole pass: " + whole.describe(), before, earlierFile);
    ASSERT_GT(recordEnd - earlierEnd, 100000)
        << "a record large enough to be stopped while it is written";

    auto unfinished = [](const ChildEnd &end) {
        return end.log.find("-- Changes complete --") == std::string::npos;
    };
    std::vector<Moment> moments;
    // While the record is written: at eight of the sizes it was seen to
    // pass through, spread over it; each stop with the record torn at or
    // after its size and before the next one's.
    std::vector<long long> torn;
    for (long long size : seen)
        if (size > earlierEnd && size < recordEnd)
            torn.push_back(size);
    ASSERT_GE(torn.size(), 8u) << "the record was not seen written in pieces";
    const size_t tornMoments = 8;
    for (size_t k = 0; k < tornMoments; ++k) {
        long long from = torn[torn.size() * k / tornMoments];
        long long until = k + 1 < tornMoments ? torn[torn.size() * (k + 1) / tornMoments] : recordEnd;
        moments.push_back({"with the record torn at " + std::to_string(from) + " bytes",
                           RollbackFilePath, from, [from, until](const ChildEnd &end) {
                               if (end.rollbackSize >= from && end.rollbackSize < until)
                                   return std::string();
                               return "the rollback file had " +
                                      std::to_string(end.rollbackSize) + " bytes, not " +
                                      std::to_string(from) + " to " + std::to_string(until - 1);
                           }});
    }
    // The record complete, the pass not finished.
    moments.push_back({"with the record complete", RollbackFilePath, recordEnd,
                       [&, recordEnd](const ChildEnd &end) {
                           if (end.rollbackSize != recordEnd)
                               return std::string("the record was not complete");
                           return unfinished(end) ? std::string() : "the pass had finished";
                       }});
    // Then at the end of log lines of the pass, spread over it: each stop
    // after its line and before the next moment's line.
    std::vector<size_t> lineEnds;
    for (size_t at = log.find('\n', applying); at < complete; at = log.find('\n', at + 1))
        lineEnds.push_back(at + 1);
    ASSERT_GT(lineEnds.size(), 14u);
    const size_t changeMoments = 14;
    for (size_t k = 0; k < changeMoments; ++k) {
        size_t line = (lineEnds.size() - 1) * k / changeMoments;
        size_t nextLine = (lineEnds.size() - 1) * (k + 1) / changeMoments;
        long long from = static_cast<long long>(lineEnds[line]);
        long long until = static_cast<long long>(lineEnds[nextLine]);
        moments.push_back({"after change line " + std::to_string(line), childLog(), from,
                           [from, until, unfinished](const ChildEnd &end) {
                               if (end.logSize < from || end.logSize >= until || !unfinished(end))
                                   return "the log had reached " +
                                          std::to_string(end.logSize) + " bytes, not " +
                                          std::to_string(from) + " to " +
                                          std::to_string(until - 1);
                               return std::string();
                           }});
    }

    std::cout << "Apply pass stopped at " << moments.size() << " moments:\n";
    for (const Moment &moment : moments) {
        ChildEnd end = stopAt(moment, before, earlierFile);
        if (::testing::Test::HasFailure())
            break;
        std::cout << "  " << moment.what << ": stopped with " << end.describe() << "\n";
        expectUndoable(moment.what + " (" + end.describe() + ")", before, earlierFile);
        if (::testing::Test::HasFailure())
            break; // a moment that was not undone leaves the next ones a changed machine
    }
}

} // namespace
