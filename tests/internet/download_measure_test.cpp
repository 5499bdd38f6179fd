#include <gtest/gtest.h>

#include "internet/download_measure.h"

namespace {

// A transfer of `blocks` blocks of 4096 bytes, each read taking `readMs` on a
// pretend clock that only reads advance.
struct PretendTransfer {
    int blocks;
    unsigned readMs;
    unsigned now = 0;
    int reads = 0;

    DownloadMeasurement run() {
        return measureDownload(
            [this]() -> unsigned {
                now += readMs;
                return reads++ < blocks ? 4096u : 0u;
            },
            [this] { return now; });
    }
};

TEST(DownloadMeasure, WarmUpEndsAfter500MsOr32Reads) {
    // 100 ms reads: five warm-up reads, then the rest counts.
    PretendTransfer slow{20, 100};
    DownloadMeasurement m = slow.run();
    EXPECT_EQ(m.totalBytes, 15u * 4096);
    EXPECT_EQ(m.elapsedMs, 1600u); // 15 blocks and the final empty read
    // 1 ms reads: 32 warm-up reads, long before 500 ms.
    PretendTransfer fast{40, 1};
    m = fast.run();
    EXPECT_EQ(m.totalBytes, 8u * 4096);
}

TEST(DownloadMeasure, MeasuringStopsAt5000Ms) {
    PretendTransfer endless{1000000, 300};
    DownloadMeasurement m = endless.run();
    EXPECT_EQ(m.elapsedMs, 5100u); // the read that crossed 5000 ms counts
    EXPECT_EQ(m.totalBytes, 17u * 4096);
    EXPECT_EQ(downloadKbitPerSecond(m), 17u * 4096 * 8 / 5100);
}

TEST(DownloadMeasure, ARateCountsFrom1000MsOfMeasuring) {
    struct Case {
        unsigned elapsedMs;
        bool measured;
    };
    DownloadMeasurement m;
    for (Case c : {Case{0, false}, Case{999, false}, Case{1000, true}, Case{5000, true}}) {
        m.totalBytes = 125000;
        m.elapsedMs = c.elapsedMs;
        EXPECT_EQ(downloadMeasured(m), c.measured) << c.elapsedMs;
    }
    // The same boundary through the whole rule: five warm-up reads, then a
    // measured phase of 8 × 111 + 111 = 999 ms or 9 × 100 + 100 = 1000 ms.
    PretendTransfer short999{13, 111};
    m = short999.run();
    EXPECT_EQ(m.elapsedMs, 999u);
    EXPECT_FALSE(downloadMeasured(m));
    PretendTransfer just1000{14, 100};
    m = just1000.run();
    EXPECT_EQ(m.elapsedMs, 1000u);
    EXPECT_TRUE(downloadMeasured(m));
}

TEST(DownloadMeasure, TransferEndingInTheWarmUpMeasuresNothing) {
    PretendTransfer tiny{3, 10};
    DownloadMeasurement m = tiny.run();
    EXPECT_EQ(m.totalBytes, 0u);
    EXPECT_FALSE(downloadMeasured(m));
    EXPECT_EQ(downloadKbitPerSecond(m), 0u);
}

TEST(DownloadMeasure, LargeTransfersDoNotOverflowTheRate) {
    DownloadMeasurement m;
    m.totalBytes = 6000000000ULL; // 6 GB in 5 s on a fast line
    m.elapsedMs = 5000;
    EXPECT_EQ(downloadKbitPerSecond(m), 9600000u);
}

} // namespace
