#include "rwin_rule.h"

namespace {

struct LineDefaults {
    const char *lanSpeed;
    int mtu;
    int kbps;  // assumed line speed when neither class nor measurement says
    int rttMs; // assumed round trip when the ping failed
};

// dial-up, cable or DSL, point-to-point or LAN; anything else as the last.
const LineDefaults Lines[] = {
    {"dialup", 576, 56, 200},
    {"lansafe", 1492, 2000, 80},
    {"lanmax", 1500, 10000, 50},
};
const LineDefaults UnknownLine = {"", 1500, 2000, 80};

const LineDefaults &line(const std::string &lanSpeed) {
    for (const LineDefaults &l : Lines)
        if (lanSpeed == l.lanSpeed)
            return l;
    return UnknownLine;
}

const long long UnscaledLimit = 65535;
// RFC 7323: a window scale of at most 14, so 65535 × 2^14.
const long long ScaledLimit = 65535LL << 14;
// Enough segments in flight for three duplicate ACKs to trigger fast
// retransmit (RFC 5681).
const int MinimumSegments = 4;

} // namespace

int rwinSegmentSize(const std::string &lanSpeed) {
    // 20 bytes of IP header and 20 of TCP header (RFC 879).
    return line(lanSpeed).mtu - 40;
}

bool rwinScalingSupported(const std::string &os) {
    // Windows 95 and NT 4 have no window scaling; 98, Me, 2000, XP and later do.
    return os == "win98" || os == "winme" || os == "win2k" || os == "winxp" || os == "winnt";
}

long long recommendedRwin(const RwinQuery &query) {
    const LineDefaults &l = line(query.lanSpeed);
    long long mss = rwinSegmentSize(query.lanSpeed);

    // The line's capacity: the measured rate is itself limited by the window
    // in use, so the class's upper bound counts when it is higher.
    long long kbps = query.download > 0 ? query.download : 0;
    if (query.ubspeed > kbps)
        kbps = query.ubspeed;
    if (kbps <= 0)
        kbps = l.kbps;
    kbps = kbps > 10000000 ? 10000000 : kbps; // 10 Gbit/s at most
    long long rtt = query.ping > 0 ? query.ping : l.rttMs;
    rtt = rtt > 10000 ? 10000 : rtt;

    // Bandwidth-delay product in bytes: kbit/s × ms / 8.
    long long bdp = kbps * rtt / 8;
    long long segments = (bdp + mss - 1) / mss;
    if (segments < MinimumSegments)
        segments = MinimumSegments;
    long long limit = rwinScalingSupported(query.os) ? ScaledLimit : UnscaledLimit;
    if (segments * mss > limit)
        segments = limit / mss;
    return segments * mss;
}
