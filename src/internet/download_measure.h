// The timing rule of the download speed test, apart from the transfer itself:
// a warm-up of at most 500 ms or 32 reads whose bytes are not counted, then a
// measured phase of at most 5000 ms. No Windows header; the clock and the
// reads are passed in, so tests can drive both.
#pragma once

#include <functional>

const unsigned WarmUpMs = 500;
const int WarmUpReads = 32;
const unsigned MeasuringMs = 5000;
const unsigned MinimumMeasuredMs = 1000;

struct DownloadMeasurement {
    unsigned long long totalBytes = 0; // counted in the measured phase
    unsigned elapsedMs = 0;
};

// `readBlock` reads up to 4096 bytes and returns how many (0 at the end of
// the data or on an error); `clock` returns milliseconds.
DownloadMeasurement measureDownload(const std::function<unsigned()> &readBlock,
                                    const std::function<unsigned()> &clock);

// total × 8 / elapsed in kbit/s (0 when nothing was timed).
unsigned downloadKbitPerSecond(const DownloadMeasurement &measurement);

// A rate counts only when the measured phase lasted 1000 ms or more.
bool downloadMeasured(const DownloadMeasurement &measurement);
