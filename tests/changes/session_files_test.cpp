// The session files on disk: appending, loading, and setting aside files
// that cannot be read.
#include <gtest/gtest.h>

#include "base/globals.h"
#include "base/language_file.h"
#include "support/captured_log.h"
#include "support/english_texts.h"
#include "changes/rollback.h"
#include "changes/session_files.h"
#include "portable/session_samples.h"
#include "support/scratch_folder.h"
#include "support/session_files_folder.h"
#include "support/test_paths.h"

namespace {

// Points the program folder, and with it both session files, at a scratch
// folder.
class SessionFilesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(UseEnglishTexts());
        UseSessionFilesIn(folder.path());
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

// What start-up does with each state the two files can be in: a torn last
// record is cut off and the complete sessions before it stay (a copy of the
// whole file is kept first); a file that is not ours is moved aside under the
// first free backup name and never deleted.
TEST_F(SessionFilesTest, StartUpKeepsCompleteSessionsAndSetsAsideWhatCannotBeRead) {
    const std::string header = "Version 1.5.1.0";
    const std::string record = encoded(sampleRollback());
    const std::string good = header + record;
    const std::string torn = good + record.substr(0, 1000); // stopped during the second append
    Bytes hostile;
    hostile.raw(header).raw(std::string(16, '\x07')).u8(0).u32(0x7FFFFFFF);
    auto setAsideLine = [](const char *file, const char *backup) {
        return std::string("! The ") + file + " could not be read and has been set aside as " +
               backup + ".\n";
    };
    auto tornLine = [](const char *file, const char *backup) {
        return std::string("! The last record of the ") + file +
               " was incomplete and has been cut off; the earlier records were kept. A copy "
               "of the whole file was kept as " +
               backup + ".\n";
    };
    const char *none = nullptr; // no such file
    struct FileCase {
        const char *content;    // before start-up, or none
        std::string bytes;      // the content
        const char *oldBackups; // backups there before, "|"-separated names, or ""
        const char *after;      // the file's content after start-up, none when gone
        std::string afterBytes;
        const char *backup; // the backup made, or none
    };
    struct Case {
        const char *what;
        FileCase rollback, history;
        std::string log;
        size_t rollbackLoaded, historyLoaded;
    };
    const Case cases[] = {
        {"a new installation", {none, "", "", none, "", none}, {none, "", "", none, "", none}, "",
         0, 0},
        {"good files",
         {"", good, "", "", good, none},
         {"", header, "", "", header, none},
         "",
         1,
         0},
        {"another version",
         {"", "Version 1.6.0.0", "", none, "", "datarbk.bak"},
         {none, "", "", none, "", none},
         setAsideLine("rollback file datarbk.dat", "datarbk.bak"),
         0,
         0},
        {"another version, the first backup names taken",
         {"", "Version 1.6.0.0", "datarbk.bak|datarbk1.bak", none, "", "datarbk2.bak"},
         {none, "", "", none, "", none},
         setAsideLine("rollback file datarbk.dat", "datarbk2.bak"),
         0,
         0},
        {"an empty file is no failure worth noting",
         {"", "", "", "", "", none},
         {none, "", "", none, "", none},
         "",
         0,
         0},
        {"a torn last session",
         {"", torn, "", "", good, "datarbk.bak"},
         {none, "", "", none, "", none},
         tornLine("rollback file datarbk.dat", "datarbk.bak"),
         1,
         0},
        {"a list count no file can hold",
         {"", hostile.s, "", "", header, "datarbk.bak"},
         {"", header, "", "", header, none},
         tornLine("rollback file datarbk.dat", "datarbk.bak"),
         0,
         0},
        {"history torn inside its first record, a backup already there",
         {"", good, "", "", good, none},
         {"", good.substr(0, 40), "datares.bak", "", header, "datares1.bak"},
         tornLine("history file datares.dat", "datares1.bak"),
         1,
         0},
        {"both unreadable",
         {"", good.substr(0, 30), "", "", header, "datarbk.bak"},
         {"", "Version 1.0", "", none, "", "datares.bak"},
         tornLine("rollback file datarbk.dat", "datarbk.bak") +
             setAsideLine("history file datares.dat", "datares.bak"),
         0,
         0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        DeleteTree(folder.path());
        CreateDirectoryA(folder.path().c_str(), nullptr);
        auto prepare = [&](const char *name, const FileCase &f) {
            if (f.content)
                folder.write(name, f.bytes);
            std::string names = f.oldBackups;
            for (size_t start = 0; start < names.size();) {
                size_t end = names.find('|', start);
                if (end == std::string::npos)
                    end = names.size();
                folder.write(names.substr(start, end - start), "older backup");
                start = end + 1;
            }
        };
        prepare("datarbk.dat", c.rollback);
        prepare("datares.dat", c.history);
        CapturedLog log;
        loadSessionFilesAtStartup();
        EXPECT_EQ(log.take(), c.log);
        EXPECT_EQ(rollbackSessions.size(), c.rollbackLoaded);
        EXPECT_EQ(historySessions.size(), c.historyLoaded);

        auto check = [&](const char *name, const FileCase &f) {
            SCOPED_TRACE(name);
            EXPECT_EQ(FileExists(folder / name), f.after != nullptr);
            if (f.after) {
                EXPECT_EQ(ReadFileBytes(folder / name), f.afterBytes);
            }
            if (f.backup) {
                EXPECT_EQ(ReadFileBytes(folder / f.backup), f.bytes) << "the whole file is kept";
            }
            std::string names = f.oldBackups;
            for (size_t start = 0; start < names.size();) {
                size_t end = names.find('|', start);
                if (end == std::string::npos)
                    end = names.size();
                EXPECT_EQ(ReadFileBytes(folder / names.substr(start, end - start)),
                          "older backup");
                start = end + 1;
            }
        };
        check("datarbk.dat", c.rollback);
        check("datares.dat", c.history);
    }
    // The sessions kept from a torn file are the complete ones, and the next
    // append follows them directly.
    DeleteTree(folder.path());
    CreateDirectoryA(folder.path().c_str(), nullptr);
    folder.write("datarbk.dat", torn);
    loadSessionFilesAtStartup();
    ASSERT_EQ(rollbackSessions.size(), 1u);
    EXPECT_EQ(encoded(rollbackSessions[0]), record);
    RollbackSession next;
    appendRollbackSession(next);
    EXPECT_EQ(next.fileOffset, good.size());
    ASSERT_TRUE(loadRollbackFile());
    EXPECT_EQ(rollbackSessions.size(), 2u);
}

// A torn file that start-up can neither cut back nor set aside (another
// program holds it open) takes no append: a record behind the damage could
// never be read back. The next start that can repair it appends again.
TEST_F(SessionFilesTest, ADamagedFileThatCannotBeRepairedTakesNoAppend) {
    ByteSink historyRecord;
    encodeHistorySession(sampleTime(), sampleFindings(), historyRecord);
    for (const char *name : {"datarbk.dat", "datares.dat"}) {
        SCOPED_TRACE(name);
        const bool rollback = std::string(name) == "datarbk.dat";
        const std::string record = rollback ? encoded(sampleRollback()) : historyRecord.bytes;
        const std::string good = "Version 1.5.1.0" + record;
        const std::string torn = good + record.substr(0, 1000);
        DeleteTree(folder.path());
        CreateDirectoryA(folder.path().c_str(), nullptr);
        folder.write(name, torn);
        HANDLE held = CreateFileA((folder / name).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                  OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(held, INVALID_HANDLE_VALUE);
        loadSessionFilesAtStartup();
        CloseHandle(held);
        ASSERT_EQ(ReadFileBytes(folder / name), torn) << "start-up could not touch it";

        CapturedLog log;
        RollbackSession session;
        FindingsRecord findings;
        EXPECT_FALSE(rollback ? appendRollbackSession(session) : appendHistorySession(findings));
        EXPECT_EQ(ReadFileBytes(folder / name), torn);
        EXPECT_EQ(log.take(), "! " + (folder / name) +
                                  " is damaged and could not be repaired: nothing is added to it\n");

        loadSessionFilesAtStartup(); // a later start repairs it
        EXPECT_TRUE(rollback ? appendRollbackSession(session) : appendHistorySession(findings));
        EXPECT_EQ(ReadFileBytes(folder / name).substr(0, good.size()), good);
    }
}

// A rollback cuts the file back only when nobody has added to it since it
// was read: another copy of the program may have appended a session, whose
// undo data the cut would take away.
TEST_F(SessionFilesTest, ARollbackKeepsASessionAnotherCopyAppended) {
    // Sessions with nothing to restore: the rollbacks below must not touch
    // the machine.
    RollbackSession ours;
    ASSERT_TRUE(appendRollbackSession(ours));
    RollbackSession other;
    other.time.year = 2027;
    const std::string theirs = encoded(other);
    std::string file = ReadFileBytes(rollbackPath()) + theirs;
    folder.write("datarbk.dat", file);

    CapturedLog log;
    RollbackOutcome outcome = rollBackNewestSessions(1);
    EXPECT_FALSE(outcome.fileCut);
    EXPECT_EQ(ReadFileBytes(rollbackPath()), file);
    EXPECT_NE(log.take().find("! The rollback file " + rollbackPath() +
                              " has changed since it was read; the undone sessions stay in it\n"),
              std::string::npos);

    // Read again, the file is cut as usual.
    ASSERT_TRUE(loadRollbackFile());
    ASSERT_EQ(rollbackSessions.size(), 2u);
    outcome = rollBackNewestSessions(1);
    EXPECT_TRUE(outcome.fileCut);
    EXPECT_EQ(ReadFileBytes(rollbackPath()), file.substr(0, file.size() - theirs.size()));
}

} // namespace
