// The session file formats: golden images written by hand from the format's
// tables, round trips, and damaged input.
#include <gtest/gtest.h>

#include <algorithm>

#include "portable/session_samples.h"
#include "portable/stored_sessions.h"

namespace {

std::string commandImage(const RegistryCommand &c) {
    return std::string(reinterpret_cast<const char *>(&c), sizeof c);
}

std::string rollbackFile(const std::vector<RollbackSession> &sessions) {
    return sessionFile(sessions);
}

std::string historyFile(const FindingsRecord &findings, int sessions) {
    ByteSink sink;
    sink.bytes.assign(SessionFileHeader, SessionFileHeaderSize);
    for (int i = 0; i < sessions; ++i)
        encodeHistorySession(sampleTime(), findings, sink);
    return sink.bytes;
}

Bytes &timeBytes(Bytes &b) {
    return b.u16(2026).u16(12).u16(6).u16(12).u16(17).u16(54).u16(3).u16(250);
}

TEST(SessionRecords, CommandAndJunkFileImagesMatchTheirTables) {
    RegistryCommand c = sampleCommand(CommandSetValue, "TcpWindowSize", "8760");
    std::string expected = Bytes()
                               .u8(1)
                               .raw(std::string(3, '\0'))
                               .u32(1)
                               .u32(0x80000002)
                               .field("SYSTEM\\CurrentControlSet\\Services\\Tcpip\\Parameters", 520)
                               .field("TcpWindowSize", 260)
                               .field("8760", 260)
                               .field("(none)", 260)
                               .u32(4)
                               .field("Receive window", 260)
                               .s;
    ASSERT_EQ(expected.size(), 1576u);
    EXPECT_EQ(commandImage(c), expected);

    JunkFile f = sampleJunkFile("C:\\temp\\c.tmp", 0x100000000ull + 7);
    std::string file = Bytes()
                           .u8(1)
                           .field("C:\\temp\\c.tmp", 260)
                           .raw(std::string(3, '\0'))
                           .u32(7)
                           .u32(1)
                           .u8(1)
                           .raw(std::string(7, '\0'))
                           .s;
    ASSERT_EQ(file.size(), 280u);
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(&f), sizeof f), file);
}

TEST(SessionRecords, RawValueBytesLiveInTheDataFieldAndThePadding) {
    RegistryCommand c = sampleCommand(CommandSetValue, "Flags", "");
    EXPECT_EQ(rawDataLength(c), -1) << "a text command";
    const char bytes[] = {'\x10', '\0', '\0', '\x80'};
    ASSERT_TRUE(setRawData(c, bytes, 4));
    EXPECT_EQ(rawDataLength(c), 4);
    std::string image = commandImage(c);
    EXPECT_EQ(image.substr(1, 3), std::string("\xA5\x04\x00", 3));
    EXPECT_EQ(image.substr(792, 5), std::string("\x10\0\0\x80\0", 5));
    // Everything else of the image is where a reader of the format expects it.
    EXPECT_EQ(image.substr(0, 1) + image.substr(4, 788),
              commandImage(sampleCommand(CommandSetValue, "Flags", "")).substr(0, 1) +
                  commandImage(sampleCommand(CommandSetValue, "Flags", "")).substr(4, 788));

    EXPECT_TRUE(setRawData(c, std::string(260, 'x').data(), 260));
    EXPECT_EQ(rawDataLength(c), 260);
    EXPECT_FALSE(setRawData(c, std::string(261, 'x').data(), 261));
    c.padding[2] = 0x7F; // a count no field holds: not ours
    EXPECT_EQ(rawDataLength(c), -1);

    RegistryCommand key = sampleCommand(CommandSetValue, "", "");
    EXPECT_FALSE(isKeyOnly(key));
    setKeyOnly(key);
    EXPECT_TRUE(isKeyOnly(key));
    EXPECT_EQ(rawDataLength(key), -1);
    EXPECT_EQ(commandImage(key).substr(1, 3), std::string("\xA6\0\0", 3));
}

TEST(SessionFiles, RollbackRecordMatchesTheFormatByteForByte) {
    RollbackSession s = sampleRollback();
    Bytes b;
    b.raw("Version 1.5.1.0");
    timeBytes(b).u8(1);
    b.u32(1).raw(commandImage(s.internetRestore[0]));
    b.u32(1).raw(commandImage(s.clsidRestore[0]));
    b.u32(0).u32(0).u32(0);
    b.u32(1).raw(commandImage(s.performanceRestore[0]));
    b.u32(2).u8(1).u32(0x80000002).text("SOFTWARE\\Uninstall\\Gone");
    b.u8(0)
        .u32(0x80000001)
        .text("Software\\Run")
        .text("agent")
        .u32(3)
        .text(std::string("\x01\x00\xff", 3));
    b.u32(1)
        .u8(0)
        .u32(0x80000001)
        .text("Software\\Run")
        .text("agent")
        .u32(3)
        .text(std::string("\x01\x00\xff", 3));
    b.u32(1).text("c:\\agent.exe");
    b.u32(2).text("a.exe").text("");
    b.u32(1).text("C:\\Startup\\agent.lnk").text(std::string("L\0\0\0", 4));
    EXPECT_EQ(rollbackFile({s}), b.s);
}

TEST(SessionFiles, HistoryRecordMatchesTheFormatByteForByte) {
    FindingsRecord f = sampleFindings();
    const JunkFile &temp0 = f.JunkFileFindings.temp[0], &temp1 = f.JunkFileFindings.temp[1];
    auto image = [](const JunkFile &j) {
        return std::string(reinterpret_cast<const char *>(&j), 280);
    };
    Bytes b;
    b.raw("Version 1.5.1.0");
    timeBytes(b);
    b.u32(1).raw(image(f.JunkFileFindings.cache[0]));
    b.u32(1).raw(image(f.JunkFileFindings.recbin[0]));
    b.u32(2).raw(image(temp0)).raw(image(temp1));
    b.u8(0);
    b.u32(1).raw(commandImage(f.InternetCommands[0]));
    b.u32(1).raw(commandImage(f.InvalidClsids[0]));
    b.u32(0).u32(0).u32(0);
    b.u32(1).raw(commandImage(f.PerformanceCommands[0]));
    b.u32(1).text("agent").text("c:\\agent.exe"); // CURun: the selected entry only
    b.u32(0).u32(0).u32(0).u32(0).u32(0);
    b.u32(1).text("svc").text("c:\\svc.exe /s"); // LMRunServices
    b.u32(0);                                    // win.ini run
    b.u32(1).text("load.exe");                   // win.ini load
    b.u32(0);                                    // user's Startup folder
    b.u32(1).text("C:\\All\\Startup\\x.lnk").text("c:\\x.exe");
    b.u32(1).text("Gone Program");
    b.u32(2048).u32(0).u32(37);
    EXPECT_EQ(historyFile(f, 1), b.s);

    f.BrokenPrograms.RemoveBrokenPrograms = false; // nothing removed, nothing listed
    std::string off = historyFile(f, 1);
    EXPECT_EQ(off.substr(off.size() - 16), Bytes().u32(0).u32(2048).u32(0).u32(37).s);
}

TEST(SessionFiles, RollbackSessionsReadBackAsWritten) {
    RollbackSession first = sampleRollback(), second;
    second.time = sampleTime();
    second.time.second = 59; // and every list empty
    std::string file = rollbackFile({first, second});

    std::vector<RollbackSession> read;
    ASSERT_TRUE(decodeRollbackFile(file.data(), file.size(), read));
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read[0].fileOffset, 15u);
    EXPECT_EQ(read[1].fileOffset, rollbackFile({first}).size());
    // Encoding what was read gives the same bytes: every field came back.
    EXPECT_EQ(rollbackFile(read), file);
    EXPECT_EQ(read[1].time.second, 59);
    EXPECT_TRUE(read[1].internetRestore.empty() && read[1].startupFiles.empty());
}

TEST(SessionFiles, HistorySessionsReadBackAsTheReportNeedsThem) {
    std::string file = historyFile(sampleFindings(), 2);
    std::vector<HistorySession> read;
    ASSERT_TRUE(decodeHistoryFile(file.data(), file.size(), read));
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read[1].fileOffset, 15 + (file.size() - 15) / 2);
    const FindingsRecord &f = read[0].findings;
    EXPECT_EQ(f.JunkFileFindings.temp.size(), 2u);
    EXPECT_EQ(f.JunkFileFindings.temp[1].size, 0x100000000ull);
    EXPECT_FALSE(f.ApplyInternetSettings);
    EXPECT_EQ(f.StartupFindings.CURun.size(), 1u);
    EXPECT_TRUE(f.StartupFindings.CURun[0].selected);
    EXPECT_EQ(f.StartupFindings.WinIniLoadEntries[0].name, "load.exe");
    ASSERT_EQ(f.BrokenPrograms.programs.size(), 1u);
    EXPECT_EQ(f.BrokenPrograms.programs[0].displayName, "Gone Program");
    EXPECT_TRUE(f.BrokenPrograms.programs[0].selected && !f.BrokenPrograms.programs[0].valid);
    EXPECT_EQ(f.BrokenPrograms.programs[0].keyName, "") << "the file holds the name only";
    EXPECT_FALSE(f.BrokenPrograms.RemoveBrokenPrograms) << "the switch is not in the file";
    EXPECT_EQ(f.downloadKbps, 2048);
    EXPECT_EQ(f.pingMs, 37);
    // What was read writes the same record again, once the switch is on as
    // it was when the record was written.
    FindingsRecord copy = f;
    copy.BrokenPrograms.RemoveBrokenPrograms = true;
    ByteSink again;
    encodeHistorySession(read[0].time, copy, again);
    EXPECT_EQ(std::string(SessionFileHeader, 15) + again.bytes, historyFile(sampleFindings(), 1));
}

TEST(SessionFiles, HeaderDecidesWhetherAFileIsOurs) {
    struct Case {
        std::string bytes;
        bool loads;
    };
    const Case cases[] = {
        {"Version 1.5.1.0", true},  // header only: no session
        {"Version 1.5.0.0", false}, // another version
        {"Version 1.5.1.", false},  // too short
        {"", false},
        {"version 1.5.1.0", false}, // letter case counts
    };
    for (const Case &c : cases) {
        std::vector<RollbackSession> rollback;
        std::vector<HistorySession> history;
        EXPECT_EQ(decodeRollbackFile(c.bytes.data(), c.bytes.size(), rollback), c.loads) << c.bytes;
        EXPECT_EQ(decodeHistoryFile(c.bytes.data(), c.bytes.size(), history), c.loads) << c.bytes;
        EXPECT_TRUE(rollback.empty() && history.empty());
    }
}

// Every cut keeps exactly the sessions that lie wholly before it, and only a
// cut at a record boundary reads as a whole file. The readable length is
// where the complete records end: the place a torn file is cut back to.
TEST(SessionFiles, FileCutAtEveryPositionKeepsTheSessionsBeforeTheCut) {
    std::string rollback = rollbackFile({sampleRollback(), sampleRollback()});
    size_t firstEnd = rollbackFile({sampleRollback()}).size();
    for (size_t cut = 0; cut <= rollback.size(); ++cut) {
        std::vector<RollbackSession> read;
        size_t readable = 99;
        bool ok = decodeRollbackFile(rollback.data(), cut, read, &readable);
        size_t whole = cut >= rollback.size() ? 2 : cut >= firstEnd ? 1 : 0;
        ASSERT_EQ(read.size(), whole) << "cut at " << cut;
        ASSERT_EQ(ok, cut == 15 || cut == firstEnd || cut == rollback.size()) << "cut at " << cut;
        size_t end = whole == 2 ? rollback.size() : whole == 1 ? firstEnd : cut < 15 ? 0 : 15;
        ASSERT_EQ(readable, end) << "cut at " << cut;
    }
    std::string history = historyFile(sampleFindings(), 2);
    size_t half = 15 + (history.size() - 15) / 2;
    for (size_t cut = 0; cut <= history.size(); ++cut) {
        std::vector<HistorySession> read;
        size_t readable = 99;
        bool ok = decodeHistoryFile(history.data(), cut, read, &readable);
        ASSERT_EQ(read.size(), cut >= history.size() ? 2u : cut >= half ? 1u : 0u) << cut;
        ASSERT_EQ(ok, cut == 15 || cut == half || cut == history.size()) << "cut at " << cut;
        ASSERT_EQ(readable, cut >= history.size() ? history.size()
                            : cut >= half         ? half
                            : cut < 15            ? 0u
                                                  : 15u)
            << "cut at " << cut;
    }
}

// Gives a file's bytes at most `piece` at a time, and none past `stop` (a
// read that fails there).
class PieceSource : public SessionSource {
  public:
    PieceSource(const std::string &bytes, size_t piece, size_t stop)
        : bytes_(bytes), piece_(piece), stop_(stop < bytes.size() ? stop : bytes.size()) {}
    size_t read(void *buffer, size_t count) override {
        size_t n = std::min({count, piece_, stop_ - at_});
        memcpy(buffer, bytes_.data() + at_, n);
        at_ += n;
        return n;
    }

  private:
    const std::string &bytes_;
    size_t piece_, stop_, at_ = 0;
};

// A file read through the buffer, in pieces of any size and with images
// across the buffer's end, decodes as its bytes decode at once.
// The apply pass rewrites a command's `selected` flag in place: the offset
// it is given must be where that command's image lies in the record.
TEST(SessionRecords, RestoreCommandOffsetsPointAtTheirImages) {
    RollbackSession session = sampleRollback();
    session.clsidRestore.assign(2, sampleCommand(CommandDeleteKeyTree, "", ""));
    session.performanceRestore.assign(3, sampleCommand(CommandSetValue, "Perf", "1"));
    for (size_t i = 0; i < session.performanceRestore.size(); ++i)
        setField(session.performanceRestore[i].data, std::to_string(i).c_str());
    ByteSink record;
    encodeRollbackSession(session, record);
    for (size_t l = 0; l < 6; ++l) {
        RestoreList list = RestoreListsInRecordOrder[l];
        for (size_t i = 0; i < (session.*list).size(); ++i) {
            size_t offset = restoreCommandOffset(session, list, i);
            ASSERT_LE(offset + sizeof(RegistryCommand), record.bytes.size());
            EXPECT_EQ(record.bytes.substr(offset, sizeof(RegistryCommand)),
                      commandImage((session.*list)[i]))
                << "list " << l << ", command " << i;
        }
    }
}

TEST(SessionFiles, ReadingInPiecesGivesWhatReadingAtOnceGives) {
    RollbackSession many = sampleRollback();
    // More than the read buffer: images lie across its end.
    many.clsidRestore.assign(SessionReadBufferSize / sizeof(RegistryCommand) + 5,
                             sampleCommand(CommandSetValue, "Value", "data"));
    many.winIniRun.assign(700, std::string(1500, 'w')); // texts across it too
    const std::string rollback = rollbackFile({sampleRollback(), many, RollbackSession()});
    const size_t pieces[] = {1, 3, 1575, 1577, 65536, SessionReadBufferSize, rollback.size()};
    for (size_t piece : pieces) {
        PieceSource source(rollback, piece, rollback.size());
        std::vector<RollbackSession> read;
        ASSERT_TRUE(decodeRollbackFile(source, rollback.size(), read)) << piece;
        ASSERT_EQ(read.size(), 3u) << piece;
        EXPECT_EQ(read[2].fileOffset, rollbackFile({sampleRollback(), many}).size());
        EXPECT_EQ(rollbackFile(read), rollback) << piece;
        std::vector<RollbackSession> atOnce;
        ASSERT_TRUE(decodeRollbackFile(rollback.data(), rollback.size(), atOnce));
        EXPECT_EQ(storedSessions(read), storedSessions(atOnce)) << piece;
    }
    std::string history = historyFile(sampleFindings(), 3);
    PieceSource source(history, 5, history.size());
    std::vector<HistorySession> read, atOnce;
    ASSERT_TRUE(decodeHistoryFile(source, history.size(), read));
    ASSERT_TRUE(decodeHistoryFile(history.data(), history.size(), atOnce));
    ASSERT_EQ(read.size(), 3u);
    EXPECT_EQ(storedSessions(read), storedSessions(atOnce));
    EXPECT_EQ(read[2].fileOffset, 15 + 2 * (history.size() - 15) / 3);
    EXPECT_EQ(read[1].findings.JunkFileFindings.temp[1].size, 0x100000000ull);
}

// A read that fails part way counts as the file ending there: the same
// sessions and the same answer as a file cut at that place.
TEST(SessionFiles, ReadFailingPartWayReadsAsAFileCutThere) {
    const std::string rollback = rollbackFile({sampleRollback(), sampleRollback()});
    // Every few bytes, and at each end of a record.
    std::vector<size_t> stops = {15, rollbackFile({sampleRollback()}).size()};
    for (size_t stop = 0; stop <= rollback.size(); stop += 5)
        stops.push_back(stop);
    stops.push_back(rollback.size());
    for (size_t stop : stops) {
        std::vector<RollbackSession> atOnce, inPieces;
        size_t cutReadable = 1, piecesReadable = 2;
        bool cutOk = decodeRollbackFile(rollback.data(), stop, atOnce, &cutReadable);
        PieceSource source(rollback, 1000, stop);
        ASSERT_EQ(decodeRollbackFile(source, rollback.size(), inPieces, &piecesReadable), cutOk)
            << stop;
        ASSERT_EQ(piecesReadable, cutReadable) << stop;
        EXPECT_EQ(storedSessions(inPieces), storedSessions(atOnce)) << stop;
    }
    const std::string history = historyFile(sampleFindings(), 2);
    for (size_t stop : {size_t(0), size_t(15), 15 + (history.size() - 15) / 2, history.size(),
                        history.size() - 1, size_t(16), size_t(400), size_t(4000)}) {
        std::vector<HistorySession> atOnce, inPieces;
        size_t cutReadable = 1, piecesReadable = 2;
        bool cutOk = decodeHistoryFile(history.data(), stop, atOnce, &cutReadable);
        PieceSource source(history, 333, stop);
        ASSERT_EQ(decodeHistoryFile(source, history.size(), inPieces, &piecesReadable), cutOk)
            << stop;
        ASSERT_EQ(piecesReadable, cutReadable) << stop;
        EXPECT_EQ(storedSessions(inPieces), storedSessions(atOnce)) << stop;
    }
}

TEST(SessionFiles, CountsThatCannotFitFailTheLoadWithoutAllocating) {
    std::string good = rollbackFile({sampleRollback()});
    // Offsets of counts in the sample: the internet list right after the
    // time and flag; the broken-install list after the six command lists.
    const size_t internetCount = 15 + 16 + 1;
    const size_t brokenCount = internetCount + 6 * 4 + 3 * 1576;
    struct Case {
        size_t offset;
        uint32_t value;
        bool loads;
    };
    const Case cases[] = {
        {internetCount, 0x7FFFFFFF, false}, // 3 GB of commands in a small file
        {internetCount, 4, false},          // more images than the rest of the file holds
        {brokenCount, 0xFFFFFFFF, false},
        {brokenCount + 4 + 1 + 4, 0xFFFFFFF0, false}, // a text longer than the file
    };
    for (const Case &c : cases) {
        std::string bad = good;
        memcpy(&bad[c.offset], Bytes().u32(c.value).s.data(), 4);
        std::vector<RollbackSession> read;
        EXPECT_EQ(decodeRollbackFile(bad.data(), bad.size(), read), c.loads) << c.offset;
        EXPECT_TRUE(read.empty());
    }

    // A count of 0 or less is an empty command list.
    RollbackSession empty;
    std::string file = rollbackFile({empty});
    memcpy(&file[internetCount], Bytes().u32(0xFFFFFFFF).s.data(), 4);
    std::vector<RollbackSession> read;
    EXPECT_TRUE(decodeRollbackFile(file.data(), file.size(), read));
    EXPECT_EQ(read.size(), 1u);
}

} // namespace
