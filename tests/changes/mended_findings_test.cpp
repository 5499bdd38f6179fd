// COM registrations mended between the analysis and the apply: a program
// registered itself again, or the user fixed a key by hand. The apply pass
// judges each finding again and leaves a mended one as it is.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <shlwapi.h>
#include <string>

#include "analysis/findings.h"
#include "base/globals.h"
#include "changes/apply_pass.h"
#include "changes/rollback.h"
#include "changes/session_files.h"
#include "registry_cleaner/broken_installations.h"
#include "registry_cleaner/com_scanner.h"
#include "support/captured_log.h"
#include "support/english_texts.h"
#include "support/recording_views.h"
#include "support/registry_fixture.h"
#include "support/scratch_folder.h"
#include "support/session_files_folder.h"
#include "support/system_snapshot.h"

namespace {

// Each test gets its own program folder for the session files, a second scratch folder for the
// files the registrations point to, and overridden HKCR and HKLM roots. The global Findings and
// CurrentRollback are reset on both sides, so no test sees another's findings or undo data.
class MendedFindings : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(UseEnglishTexts());
        // The apply pass writes its undo data into the rollback file in this scratch folder, and
        // the final rollBackNewestSessions(1) reads it from there.
        UseSessionFilesIn(program.path());
        Findings.reset();
        CurrentRollback = RollbackSession();
    }
    void TearDown() override {
        Findings.reset();
        CurrentRollback = RollbackSession();
        // The apply pass appends its session to rollbackSessions, so the list is cleared here as
        // well as the findings.
        rollbackSessions.clear();
    }

    // One broken registration of each kind.
    void plant() {
        // Every registration points at something absent: gone.dll and gone.tlb are never written,
        // {C2} has no CLSID key, and {T2} has no TypeLib key. Each kind therefore yields exactly
        // one finding.
        classes.setString("CLSID\\{C1}", "", "Broken Class");
        classes.setString("CLSID\\{C1}\\InprocServer32", "", gone().c_str());
        classes.setString("Vantrel.Mended\\CLSID", "", "{C2}");
        classes.setString("TypeLib\\{T1}\\1.0\\0\\win32", "", (files / "gone.tlb").c_str());
        classes.setString("Interface\\{I1}\\TypeLib", "", "{T2}");
        // unins000.exe is not written here, so the uninstall entry counts as broken; the "program
        // reinstalled" row writes the file afterwards.
        machine.setString(App, "DisplayName", "Mended App");
        machine.setString(App, "UninstallString", (files / "unins000.exe").c_str());
    }
    void analyse() {
        // The scans fill the global Findings. The asserts pin exactly one entry per list, so the
        // test loop can judge each finding by its key alone.
        scanClsids();
        scanProgIds();
        scanTypeLibs();
        scanInterfaces();
        scanBrokenInstallations(Findings.BrokenPrograms);
        // Without this switch the broken program would not be part of the apply; with it, the
        // uninstall key goes unless it was mended.
        Findings.BrokenPrograms.RemoveBrokenPrograms = true;
        ASSERT_EQ(Findings.BrokenPrograms.programs.size(), 1u);
        ASSERT_TRUE(Findings.BrokenPrograms.programs[0].selected);
        ASSERT_EQ(Findings.InvalidClsids.size(), 1u);
        ASSERT_EQ(Findings.InvalidProgIds.size(), 1u);
        ASSERT_EQ(Findings.InvalidTypeLibs.size(), 1u);
        ASSERT_EQ(Findings.InvalidInterfaces.size(), 1u);
    }
    std::string gone() { return files / "gone.dll"; }
    // Writes a two-byte file and returns its path, so a registration that names it points at a
    // file that exists.
    std::string present() { return files.write("present.dll", "MZ"); }

    static constexpr const char *App =
        "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\MendedApp";
    ScratchFolder program, files;
    RegistryOverride classes{HKEY_CLASSES_ROOT};
    RegistryOverride machine{HKEY_LOCAL_MACHINE};
};

// Each row mends one finding after the analysis: that one is left alone and
// the others go. A rollback afterwards leaves no difference at all.
TEST_F(MendedFindings, AMendedRegistrationIsLeftAloneAndTheRestIsRemoved) {
    struct Case {
        const char *what;
        std::function<void()> mend;
        const char *keptKey; // stays after the apply; null when nothing was mended
    };
    const Case cases[] = {
        {"nothing mended", [] {}, nullptr},
        {"the class registered again",
         [&] {
             classes.setString("CLSID\\{C1}\\InprocServer32", "", present().c_str());
             classes.setString("CLSID\\{C1}\\InprocServer32", "ThreadingModel", "Both");
         },
         "CLSID\\{C1}\\InprocServer32"},
        {"the ProgID's class registered",
         [&] { classes.setString("CLSID\\{C2}\\InprocServer32", "", present().c_str()); },
         "Vantrel.Mended"},
        {"the type library's file back",
         [&] { classes.setString("TypeLib\\{T1}\\1.0\\0\\win32", "", present().c_str()); },
         "TypeLib\\{T1}"},
        {"the interface's library registered",
         [&] { classes.setString("TypeLib\\{T2}\\1.0\\0\\win32", "", present().c_str()); },
         "Interface\\{I1}\\TypeLib"},
        {"the program reinstalled", [&] { files.write("unins000.exe", "MZ"); }, App},
    };
    // Each row rebuilds the state from nothing. Deleting the four HKCR trees, HKLM SOFTWARE and
    // the uninstaller undoes the previous row's mend, which would otherwise make analyse() find
    // one entry fewer and fail its counts.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        for (const char *key : {"CLSID", "Vantrel.Mended", "TypeLib", "Interface"})
            SHDeleteKeyA(HKEY_CLASSES_ROOT, key);
        SHDeleteKeyA(HKEY_LOCAL_MACHINE, "SOFTWARE");
        DeleteFileA((files / "unins000.exe").c_str());
        Findings.reset();
        // A fresh rollback session per row, so the final rollback undoes this row's apply and
        // nothing older.
        CurrentRollback = RollbackSession();
        plant();
        analyse();
        // The mend comes after analyse(), so the findings still hold the now-mended entry as
        // selected. Only the apply pass can notice that it was mended.
        c.mend();
        // The snapshot is taken after the mend and before the apply, so the rollback must return
        // exactly this state, mended values included.
        SnapshotPlaces places;
        places.keys = {{HKEY_CLASSES_ROOT, ""}, {HKEY_LOCAL_MACHINE, "SOFTWARE"}};
        places.winIni = false;
        const SystemSnapshot mended = TakeSnapshot(places);

        CapturedLog log;
        SilentApplyView view;
        ASSERT_TRUE(runApplyPass(Findings, CurrentRollback, view));
        std::string lines = log.take();
        // The apply pass clears selected on each finding it judged mended. A removed finding keeps
        // 1 and a kept one ends with 0.
        const std::vector<RegistryCommand> *lists[] = {
            &Findings.InvalidClsids, &Findings.InvalidProgIds, &Findings.InvalidTypeLibs,
            &Findings.InvalidInterfaces};
        int left = 0;
        for (const std::vector<RegistryCommand> *list : lists)
            for (const RegistryCommand &finding : *list) {
                std::string key = fieldText(finding.keyPath);
                // A case-insensitive prefix match, so a keptKey of "TypeLib\\{T1}" matches any
                // finding whose key path starts with it, whatever follows.
                bool kept = c.keptKey && lstrcmpiA(key.substr(0, strlen(c.keptKey)).c_str(),
                                                   c.keptKey) == 0;
                EXPECT_EQ(finding.selected, kept ? 0 : 1) << finding.keyPath;
                left += kept ? 1 : 0;
            }
        // A pointer comparison: only the reinstall row stores App itself, so identity is enough to
        // pick it out.
        const bool appKept = c.keptKey == App;
        EXPECT_EQ(Findings.BrokenPrograms.programs[0].selected, !appKept);
        EXPECT_EQ(machine.keyExists(App), appKept);
        left += appKept ? 1 : 0;
        // A mended row keeps exactly one thing, its key still exists, and the log explains why in
        // the wording for its kind.
        if (c.keptKey) {
            EXPECT_EQ(left, 1);
            EXPECT_TRUE((appKept ? machine : classes).keyExists(c.keptKey));
            EXPECT_NE(lines.find(appKept ? "left alone: it is no longer broken\n"
                                       : "left alone: it is no longer invalid\n"), std::string::npos)
                << lines;
        } else {
            EXPECT_EQ(lines.find("left alone"), std::string::npos) << lines;
        }

        EXPECT_EQ(rollBackNewestSessions(1).failures, 0);
        // An empty string from CompareSnapshots means the undo restored the pre-apply state
        // exactly.
        EXPECT_EQ(CompareSnapshots(mended, TakeSnapshot(places)), "");
    }
}

} // namespace
