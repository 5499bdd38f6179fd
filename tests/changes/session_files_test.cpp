// The session files on disk: appending, loading, and setting aside files
// that cannot be read.
#include <gtest/gtest.h>

#include "base/globals.h"
#include "base/language_file.h"
#include "support/captured_log.h"
#include "changes/session_files.h"
#include "portable/session_samples.h"
#include "support/scratch_folder.h"
#include "support/test_paths.h"

namespace {

// Points the program folder, and with it both session files, at a scratch
// folder.
class SessionFilesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(LoadLanguageFile(SourcePath("dist/Languages/english.lng").c_str()));
        strcpy(ModuleDirectory, folder.path().c_str());
        snprintf(RollbackFilePath, sizeof RollbackFilePath, "%sdatarbk.dat", ModuleDirectory);
        snprintf(HistoryFilePath, sizeof HistoryFilePath, "%sdatares.dat", ModuleDirectory);
        rollbackSessions.clear();
        historySessions.clear();
    }
    std::string rollbackPath() const { return folder / "datarbk.dat"; }
    std::string historyPath() const { return folder / "datares.dat"; }
    ScratchFolder folder;
};

std::string encoded(const RollbackSession &session) {
    ByteSink sink;
    encodeRollbackSession(session, sink);
    return sink.bytes;
}

TEST_F(SessionFilesTest, AppendWritesTheRecordAfterTheHeaderAndStampsIt) {
    RollbackSession first = sampleRollback(), second;
    first.time = {};
    appendRollbackSession(first);
    appendRollbackSession(second);

    EXPECT_GE(first.time.year, 2020) << "stamped with the local time";
    EXPECT_EQ(first.fileOffset, 15u);
    std::string file = ReadFileBytes(rollbackPath());
    EXPECT_EQ(second.fileOffset, 15 + encoded(first).size());
    EXPECT_EQ(file, "Version 1.5.1.0" + encoded(first) + encoded(second));
    ASSERT_EQ(rollbackSessions.size(), 2u);
    EXPECT_EQ(rollbackSessions[1].fileOffset, second.fileOffset);
    EXPECT_EQ(encoded(rollbackSessions[0]), encoded(first));

    // The file reads back as the list the appends built.
    unsigned long size = 0;
    ASSERT_TRUE(loadRollbackFile(&size));
    EXPECT_EQ(size, file.size());
    ASSERT_EQ(rollbackSessions.size(), 2u);
    EXPECT_EQ(encoded(rollbackSessions[0]), encoded(first));
    EXPECT_EQ(rollbackSessions[1].fileOffset, second.fileOffset);
}

TEST_F(SessionFilesTest, AppendStartsAfreshWhenTheHeaderIsNotOurs) {
    for (const char *old : {"Version 1.4.0.0 and an old record", "Vers", ""}) {
        folder.write("datarbk.dat", old);
        RollbackSession session;
        appendRollbackSession(session);
        EXPECT_EQ(session.fileOffset, 15u);
        EXPECT_EQ(ReadFileBytes(rollbackPath()), "Version 1.5.1.0" + encoded(session)) << old;
    }
}

TEST_F(SessionFilesTest, HistoryAppendKeepsWhatAReloadWouldRead) {
    FindingsRecord findings = sampleFindings();
    appendHistorySession(findings);
    appendHistorySession(findings);
    ASSERT_EQ(historySessions.size(), 2u);
    std::vector<HistorySession> appended = std::move(historySessions);

    unsigned long size = 0;
    ASSERT_TRUE(loadHistoryFile(&size));
    ASSERT_EQ(historySessions.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(historySessions[i].fileOffset, appended[i].fileOffset);
        ByteSink a, b;
        encodeHistorySession(appended[i].time, appended[i].findings, a);
        encodeHistorySession(historySessions[i].time, historySessions[i].findings, b);
        EXPECT_EQ(a.bytes, b.bytes);
    }
    EXPECT_EQ(historySessions[0].findings.StartupFindings.CURun.size(), 1u)
        << "only the selected entry was stored";
}

TEST_F(SessionFilesTest, AnAppendThatCannotWriteReportsItAndKeepsTheList) {
    RollbackSession kept = sampleRollback();
    ASSERT_TRUE(appendRollbackSession(kept));
    ASSERT_TRUE(appendHistorySession(sampleFindings()));
    const std::string rollbackFile = RollbackFilePath, historyFile = HistoryFilePath;
    // A folder where the file should be cannot be opened; a file on a full
    // disk opens and reads, but no write gets through.
    const std::string inTheWay = folder.makeFolder("in the way.dat");
    const std::string full = folder / "full.dat";
    ASSERT_TRUE(CreateUnixSymlink("Z:\\dev\\full", full));
    for (const std::string &blocked : {inTheWay, full}) {
        SCOPED_TRACE(blocked);
        for (bool rollback : {true, false}) {
            SCOPED_TRACE(rollback ? "rollback file" : "history file");
            strcpy(rollback ? RollbackFilePath : HistoryFilePath, blocked.c_str());
            bool appended;
            if (rollback) {
                RollbackSession session = sampleRollback();
                appended = appendRollbackSession(session);
            } else {
                appended = appendHistorySession(sampleFindings());
            }
            strcpy(RollbackFilePath, rollbackFile.c_str());
            strcpy(HistoryFilePath, historyFile.c_str());
            EXPECT_FALSE(appended);
            EXPECT_EQ(rollbackSessions.size(), 1u) << "the list keeps only what is on disk";
            EXPECT_EQ(historySessions.size(), 1u);
        }
    }
    EXPECT_TRUE(RemoveUnixSymlink(full));
    ASSERT_TRUE(loadRollbackFile());
    ASSERT_EQ(rollbackSessions.size(), 1u);
    EXPECT_EQ(encoded(rollbackSessions[0]), encoded(kept));
}

TEST_F(SessionFilesTest, LoadReportsSizeAndKeepsTheSessionsBeforeDamage) {
    unsigned long size = 99;
    rollbackSessions.resize(3);
    EXPECT_FALSE(loadRollbackFile(&size)) << "no file";
    EXPECT_EQ(size, 0u);
    EXPECT_TRUE(rollbackSessions.empty());

    RollbackSession one = sampleRollback();
    appendRollbackSession(one);
    appendRollbackSession(one);
    // Cut the file at the start of the second record, as a rollback does.
    std::string file = ReadFileBytes(rollbackPath());
    folder.write("datarbk.dat", file.substr(0, rollbackSessions[1].fileOffset));
    EXPECT_TRUE(loadRollbackFile(&size));
    EXPECT_EQ(rollbackSessions.size(), 1u);
    // A record cut short inside its time stamp.
    folder.write("datarbk.dat",
                 file.substr(0, rollbackSessions[0].fileOffset + encoded(one).size() + 9));
    EXPECT_FALSE(loadRollbackFile(&size));
    EXPECT_EQ(size, encoded(one).size() + 15 + 9);
    EXPECT_EQ(rollbackSessions.size(), 1u);
}

TEST_F(SessionFilesTest, StartUpSetsAsideWhatCannotBeRead) {
    const std::string good = "Version 1.5.1.0" + encoded(sampleRollback());
    Bytes hostile;
    hostile.raw("Version 1.5.1.0").raw(std::string(16, '\x07')).u8(0).u32(0x7FFFFFFF);
    const char *rollbackLine = "! The rollback file datarbk.dat could not be read and has been "
                               "set aside as datarbk.bak.\n";
    const char *historyLine = "! The history file datares.dat could not be read and has been "
                              "set aside as datares.bak.\n";
    const char *none = nullptr; // no such file
    struct Case {
        const char *what;
        const char *rollback; // content, or none
        std::string rollbackBytes;
        const char *history;
        std::string historyBytes;
        bool historyBackupExists;
        std::string log;
        size_t rollbackLoaded, historyLoaded;
    };
    const Case cases[] = {
        {"a new installation", none, "", none, "", false, "", 0, 0},
        {"good files", "", good, "", "Version 1.5.1.0", false, "", 1, 0},
        {"another version", "", "Version 1.6.0.0", none, "", false, rollbackLine, 0, 0},
        {"an empty file is no failure worth noting", "", "", none, "", false, "", 0, 0},
        {"a list count no file can hold", "", hostile.s, "", "Version 1.5.1.0", false, rollbackLine,
         0, 0},
        {"history cut inside a record, a backup already there", "", good, "", good.substr(0, 40),
         true, historyLine, 1, 0},
        {"both unreadable", "", good.substr(0, 30), "", "Version 1.0", false,
         std::string(rollbackLine) + historyLine, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        for (const char *name : {"datarbk.dat", "datarbk.bak", "datares.dat", "datares.bak"})
            DeleteFileA((folder / name).c_str());
        if (c.rollback)
            folder.write("datarbk.dat", c.rollbackBytes);
        if (c.history)
            folder.write("datares.dat", c.historyBytes);
        if (c.historyBackupExists)
            folder.write("datares.bak", "older backup");
        CapturedLog log;
        loadSessionFilesAtStartup();
        EXPECT_EQ(log.take(), c.log);
        EXPECT_EQ(rollbackSessions.size(), c.rollbackLoaded);
        EXPECT_EQ(historySessions.size(), c.historyLoaded);

        bool rollbackSetAside = c.log.find("datarbk.bak") != std::string::npos;
        bool historySetAside = c.log.find("datares.bak") != std::string::npos;
        EXPECT_EQ(FileExists(rollbackPath()), c.rollback && !rollbackSetAside);
        EXPECT_EQ(FileExists(historyPath()), c.history && !historySetAside);
        if (rollbackSetAside) {
            EXPECT_EQ(ReadFileBytes(folder / "datarbk.bak"), c.rollbackBytes);
        }
        if (historySetAside) {
            // An existing backup is kept; the unreadable file is dropped then.
            EXPECT_EQ(ReadFileBytes(folder / "datares.bak"),
                      c.historyBackupExists ? "older backup" : c.historyBytes);
        }
    }
}

} // namespace
