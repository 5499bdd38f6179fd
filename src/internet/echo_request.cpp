/*
 * Builds the bytes of one ICMP echo request for the ping test, with each field copied in the
 * processor's own byte order.
 */
#include "internet/echo_request.h"

#include <cstring>

uint16_t internetChecksum(const uint8_t *data, size_t size) {
    uint32_t sum = 0;
    size_t i = 0;
    for (; i + 1 < size; i += 2) {
        uint16_t word;
        std::memcpy(&word, data + i, sizeof word);
        sum += word;
    }
    if (i < size)
        sum += data[i];
    // Two folds are needed because the first can carry again: 0x1FFFF becomes 0x10000, then
    // 0x10001, whose low 16 bits 0x0001 complement to 0xFFFE.
    sum = (sum >> 16) + (sum & 0xFFFF);
    sum += sum >> 16;
    return static_cast<uint16_t>(~sum);
}

void buildEchoRequest(uint8_t (&request)[EchoRequestSize], uint16_t identifier, uint16_t sequence,
                      uint32_t tickCount) {
    // The checksum field must be zero while the sum is taken.
    std::memset(request, 0, sizeof request);
    request[0] = 8; // echo request
    request[1] = 0;
    std::memcpy(request + 4, &identifier, sizeof identifier);
    std::memcpy(request + 6, &sequence, sizeof sequence);
    std::memcpy(request + 8, &tickCount, sizeof tickCount);
    std::memset(request + 12, 'E', EchoRequestSize - 12);
    uint16_t checksum = internetChecksum(request, sizeof request);
    std::memcpy(request + 2, &checksum, sizeof checksum);
}
