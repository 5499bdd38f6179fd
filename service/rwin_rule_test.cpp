#include <gtest/gtest.h>

#include "rwin_rule.h"

namespace {

struct RwinCase {
    const char *what;
    RwinQuery query;
    long long expected;
};

TEST(RwinRule, WindowIsTheBandwidthDelayProductInWholeSegments) {
    const RwinCase cases[] = {
        // 2000 kbit/s × 100 ms / 8 = 25000 bytes = 17.2 segments of 1452 → 18.
        {"measured rate", {"lansafe", 0, 0, 2000, 100, "winxp"}, 18 * 1452},
        // The class's upper bound counts when the measurement is lower.
        {"class above measured", {"lansafe", 1000, 3000, 0, 100, "winxp"}, 26 * 1452},
        // Measured rate above the class: the measurement counts.
        {"measured above class", {"lanmax", 0, 0, 8000, 50, "winxp"}, 35 * 1460},
        // Dial-up: 56 × 200 / 8 = 1400 bytes, below the four-segment floor.
        {"dial-up floor", {"dialup", 0, 0, 0, 0, "win98"}, 4 * 536},
        // Nothing known: the cable defaults, 2000 kbit/s and 80 ms.
        {"defaults", {"", 0, 0, 0, 0, "winxp"}, 14 * 1460},
        // Without window scaling: the largest multiple of the MSS in 16 bits.
        {"no scaling on NT 4", {"lanmax", 6000, 15000, 0, 300, "winnt4"}, 64240},
        {"no scaling on 95", {"lansafe", 6000, 15000, 0, 300, "win95"}, 45 * 1452},
        // With scaling the window may grow beyond 65535.
        {"scaling on XP", {"lanmax", 6000, 15000, 0, 300, "winxp"}, 386 * 1460},
        // Absurd figures stay within the RFC 7323 limit.
        {"clamped", {"lanmax", 0, 1000000000, 0, 1000000, "win2k"}, (65535LL << 14) / 1460 * 1460},
    };
    for (const RwinCase &c : cases)
        EXPECT_EQ(recommendedRwin(c.query), c.expected) << c.what;
}

TEST(RwinRule, SegmentSizeFollowsTheConnectionsMtu) {
    EXPECT_EQ(rwinSegmentSize("dialup"), 536);
    EXPECT_EQ(rwinSegmentSize("lansafe"), 1452);
    EXPECT_EQ(rwinSegmentSize("lanmax"), 1460);
    EXPECT_EQ(rwinSegmentSize("other"), 1460);
}

} // namespace
