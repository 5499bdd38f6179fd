// The receive window the service recommends: the bandwidth-delay product of
// the user's line, in whole segments. See README.md for the rule and its
// grounds.
#pragma once

#include <string>

struct RwinQuery {
    std::string lanSpeed; // "dialup", "lansafe", "lanmax" or anything else
    int lbspeed = 0;      // speed class bounds, kbit/s (0 = not chosen)
    int ubspeed = 0;
    int download = 0; // measured kbit/s (0 = not measured)
    int ping = 0;     // measured ms (0 = not measured)
    std::string os;   // "win95", "win98", "winme", "win9x", "winxp", "win2k", "winnt4", ...
};

// Maximum segment size that the connection type's MTU implies.
int rwinSegmentSize(const std::string &lanSpeed);
// Whether the system scales windows beyond 65535 bytes (RFC 1323).
bool rwinScalingSupported(const std::string &os);
// The recommended receive window in bytes.
long long recommendedRwin(const RwinQuery &query);
