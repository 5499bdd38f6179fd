// The two measurements of the user's connection to the vendor's server: the
// download speed test and the ping test, and the one-ping probe the
// introduction page runs before an analysis.
#pragma once

#include <windows.h>

// The speed test file on the vendor's server.
extern const char DownloadTestPath[];

// Fetches `url` for at most about 5.5 s and sets `kbps` to the rate measured
// after the warm-up. `kbps` is 0 unless a rate was measured (true). The
// timing rule itself is measureDownload (download_measure.h).
bool downloadTest(const char *url, int &kbps);

// Results of pingHost besides a round-trip time of 0 ms or more.
enum PingError {
    PingNoReply = -1,    // no echo reply within 2000 ms
    PingNoSockets = -2,  // the sockets library could not be started
    PingNoAddress = -3,  // the name is valid but has no address
    PingUnresolved = -4, // neither a known name nor a dotted address
};
const DWORD PingTimeoutMs = 2000;

// One ICMP echo request to `host` (a name or a dotted address): the round-trip
// time in milliseconds, or a PingError.
int pingHost(const char *host);

// The average of the pings above 0 ms (0 when there is none): 0 ms counts as
// a failure like the errors, since it means nothing was really measured.
int averagePing(const int *results, int count);

// Pings the vendor's host once, with the wait cursor showing meanwhile: true
// when it answered.
bool probeConnection();
