// The scans over the test prefix's own registry: a fresh Windows holds only
// healthy registrations, so every finding there would be a false one.
#include <gtest/gtest.h>
#include <windows.h>

#include "changes/session_files.h"
#include "log_capture.h"
#include "registry_cleaner/broken_installations.h"
#include "registry_cleaner/com_scanner.h"

namespace {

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
    void scanAll() {
        scanClsids();
        scanProgIds();
        scanTypeLibs();
        scanInterfaces();
        scanBrokenInstallations(Findings.BrokenPrograms);
    }
};

TEST_F(RealRegistry, AFreshPrefixHasNoFindings) {
    scanAll();
    EXPECT_GT(Findings.AllClsids.size(), 100u) << "the scan saw the real registry";
    EXPECT_GT(Findings.AllTypeLibs.size(), 10u);
    EXPECT_TRUE(Findings.InvalidClsids.empty());
    EXPECT_TRUE(Findings.InvalidProgIds.empty());
    EXPECT_TRUE(Findings.InvalidTypeLibs.empty());
    EXPECT_TRUE(Findings.InvalidInterfaces.empty());
    for (const InstalledProgram &program : Findings.BrokenPrograms.programs)
        EXPECT_TRUE(program.valid) << program.displayName;
    EXPECT_EQ(takeLog(), "");
}

} // namespace
