#include <gtest/gtest.h>

#include <cstring>

#include "internet/echo_request.h"

namespace {

TEST(EchoRequest, LayoutAndChecksum) {
    uint8_t request[EchoRequestSize];
    buildEchoRequest(request, 0x1234, 7, 0xA1B2C3D4);
    EXPECT_EQ(request[0], 8);
    EXPECT_EQ(request[1], 0);
    uint16_t identifier, sequence;
    uint32_t tick;
    std::memcpy(&identifier, request + 4, 2);
    std::memcpy(&sequence, request + 6, 2);
    std::memcpy(&tick, request + 8, 4);
    EXPECT_EQ(identifier, 0x1234);
    EXPECT_EQ(sequence, 7);
    EXPECT_EQ(tick, 0xA1B2C3D4u);
    for (size_t i = 12; i < EchoRequestSize; ++i)
        EXPECT_EQ(request[i], 'E') << i;
    // A correct checksum makes the checksum over the whole message zero.
    EXPECT_EQ(internetChecksum(request, sizeof request), 0);
}

TEST(EchoRequest, ChecksumOfKnownData) {
    // RFC 1071's example: the checksum of 00 01 f2 03 f4 f5 f6 f7 is 220d in
    // network order, and the sum does not depend on the processor's byte
    // order, so the bytes stored are 22 0d here too.
    const uint8_t example[8] = {0x00, 0x01, 0xf2, 0x03, 0xf4, 0xf5, 0xf6, 0xf7};
    uint16_t checksum = internetChecksum(example, sizeof example);
    uint8_t stored[2];
    std::memcpy(stored, &checksum, 2);
    EXPECT_EQ(stored[0], 0x22);
    EXPECT_EQ(stored[1], 0x0d);
    // A carry out of 16 bits is folded back; a trailing odd byte adds alone.
    const uint8_t carry[4] = {0xFF, 0xFF, 0x01, 0x00};
    EXPECT_EQ(internetChecksum(carry, 4), 0xFFFE);
    const uint8_t odd[3] = {0x00, 0x00, 0x05};
    EXPECT_EQ(internetChecksum(odd, 3), 0xFFFA);
}

} // namespace
