// While a cancelled analysis is still finishing, it owns the findings and
// the worker handle: a rollback or a review must wait for it.
#include <gtest/gtest.h>

#include "base/globals.h"
#include "changes/rollback.h"
#include "changes/session_files.h"
#include "portable/session_samples.h"
#include "support/captured_log.h"
#include "support/scratch_folder.h"
#include "support/session_files_folder.h"

namespace {

// Thread body that blocks until the event is set or 20 seconds pass, so the thread keeps running
// for as long as the test leaves the event unset.
DWORD WINAPI waitForEvent(void *event) {
    WaitForSingleObject(static_cast<HANDLE>(event), 20000);
    return 0;
}

TEST(WorkerGuard, RollbackAndReviewWaitForARunningAnalysis) {
    ScratchFolder folder;
    UseSessionFilesIn(folder.path());
    RollbackSession session;
    ASSERT_TRUE(appendRollbackSession(session));
    ASSERT_TRUE(appendHistorySession(sampleFindings()));
    const std::string file = ReadFileBytes(RollbackFilePath);

    // A manual-reset event that starts unset; the thread started next blocks on it, so
    // WorkerThread names a thread that is still running while the refusals are checked.
    HANDLE release = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    HANDLE analysis = CreateThread(nullptr, 0, waitForEvent, release, 0, nullptr);
    ASSERT_TRUE(analysis);
    WorkerThread = analysis;
    // Marking the findings with ConnectionType 3 lets the test see afterwards whether either
    // refused call touched them.
    Findings = FindingsRecord();
    Findings.ConnectionType = 3;

    CapturedLog log;
    EXPECT_FALSE(startRollback(nullptr, 0));
    EXPECT_FALSE(loadHistoryIntoFindings(0));
    EXPECT_EQ(log.take(), "! Rollback refused: an analysis is still running\n"
                          "! Review refused: an analysis is still running\n");
    EXPECT_EQ(WorkerThread, analysis) << "the analysis keeps its handle";
    EXPECT_EQ(WaitForSingleObject(analysis, 0), static_cast<DWORD>(WAIT_TIMEOUT))
        << "the handle is still open and the analysis still running";
    EXPECT_EQ(Findings.ConnectionType, 3) << "the findings were left alone";
    EXPECT_EQ(ReadFileBytes(RollbackFilePath), file) << "nothing was rolled back";

    // Setting the event lets the thread end, and waiting up to 10 seconds for its exit makes the
    // next review call see a finished analysis instead of a running one.
    SetEvent(release);
    ASSERT_EQ(WaitForSingleObject(analysis, 10000), static_cast<DWORD>(WAIT_OBJECT_0));
    EXPECT_TRUE(loadHistoryIntoFindings(0)) << "once the analysis has ended";
    CloseHandle(analysis);
    CloseHandle(release);
    // Resets the shared globals so later tests start with no worker handle and empty findings.
    WorkerThread = nullptr;
    Findings = FindingsRecord();
}

} // namespace
