#include "internet/download_measure.h"

DownloadMeasurement measureDownload(const std::function<unsigned()> &readBlock,
                                    const std::function<unsigned()> &clock) {
    DownloadMeasurement result;
    // Warm-up: the connection is opened and the first bytes, which may sit in
    // buffers already, are not counted.
    unsigned warmUpStart = clock();
    for (int reads = 0; reads < WarmUpReads && clock() - warmUpStart < WarmUpMs; ++reads)
        if (readBlock() == 0)
            return result; // ended during the warm-up: nothing measured

    unsigned start = clock();
    for (;;) {
        unsigned read = readBlock();
        result.totalBytes += read;
        result.elapsedMs = clock() - start;
        if (read == 0 || result.elapsedMs >= MeasuringMs)
            break;
    }
    return result;
}

unsigned downloadKbitPerSecond(const DownloadMeasurement &measurement) {
    if (measurement.elapsedMs == 0)
        return 0;
    return static_cast<unsigned>(measurement.totalBytes * 8 / measurement.elapsedMs);
}

bool downloadMeasured(const DownloadMeasurement &measurement) {
    return measurement.elapsedMs >= MinimumMeasuredMs;
}
