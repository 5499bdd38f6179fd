// The 44 bytes the ping test sends as the data of one ICMP echo request. No
// Windows header, so the layout and checksum are also checked natively.
#pragma once

#include <cstddef>
#include <cstdint>

const size_t EchoRequestSize = 44;

// The Internet checksum (RFC 1071) of `size` bytes: 16-bit words as the
// processor reads them, a trailing odd byte added alone, folded twice and
// complemented.
uint16_t internetChecksum(const uint8_t *data, size_t size);

// Type 8, code 0, checksum, identifier, sequence number, tick count, then 32
// bytes of 'E'.
void buildEchoRequest(uint8_t (&request)[EchoRequestSize], uint16_t identifier, uint16_t sequence,
                      uint32_t tickCount);
