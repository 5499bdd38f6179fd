// vantrel-echo-responder: answers ICMP echo requests after a fixed delay, so
// that tests can ping a host that is really some milliseconds away. Run it in
// a network namespace whose kernel ignores echo requests
// (net.ipv4.icmp_echo_ignore_all=1); it then gives the only replies.
//
// usage: vantrel-echo-responder DELAY_MS
// Stops on SIGTERM or SIGINT.
#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <netinet/in.h>
#include <netinet/ip.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Set only by the handler for SIGTERM and SIGINT. The loop tests it once per pass, and poll never
// waits more than 100 ms, so a stop is noticed within about that time.
volatile std::sig_atomic_t Stop = 0;
void onSignal(int) {
    Stop = 1;
}

// Computes the Internet one's-complement sum over big-endian 16-bit words. An odd last byte counts
// as the high byte of a word whose low byte is zero.
uint16_t checksum(const unsigned char *data, size_t size) {
    uint32_t sum = 0;
    for (size_t i = 0; i + 1 < size; i += 2)
        sum += static_cast<uint32_t>(data[i] << 8 | data[i + 1]);
    if (size % 2)
        sum += static_cast<uint32_t>(data[size - 1] << 8);
    // Folds carries back into the low 16 bits until none remain. For example, a sum of 0x1FFFE
    // becomes 0xFFFE + 0x1 = 0xFFFF, which the complement turns into 0x0000.
    while (sum >> 16)
        sum = (sum & 0xFFFF) + (sum >> 16);
    return static_cast<uint16_t>(~sum);
}

// Every entry gets the same delay added to its arrival time, so the due times in the deque never
// decrease and only the front needs checking.
struct Pending {
    std::chrono::steady_clock::time_point due;
    sockaddr_in to;
    std::string reply; // the ICMP message without IP header
};

} // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: vantrel-echo-responder DELAY_MS\n");
        return 2;
    }
    // atoi yields 0 for a non-numeric argument, and then replies go out at once.
    const auto delay = std::chrono::milliseconds(std::atoi(argv[1]));
    // A raw ICMP socket receives incoming ICMP messages with their IP header in front. Without
    // IP_HDRINCL, the kernel builds the IP header when sending.
    int s = socket(AF_INET, SOCK_RAW, IPPROTO_ICMP);
    if (s < 0) {
        std::perror("raw ICMP socket");
        return 1;
    }
    std::signal(SIGTERM, onSignal);
    std::signal(SIGINT, onSignal);
    std::printf("answering echo requests after %s ms\n", argv[1]);
    std::fflush(stdout);

    std::deque<Pending> queue;
    while (!Stop) {
        // When idle, poll waits 100 ms so Stop is still checked. Otherwise it waits until the
        // front reply is due, clamped to the range 0 to 100 ms.
        int timeout = 100;
        auto now = std::chrono::steady_clock::now();
        if (!queue.empty()) {
            auto wait =
                std::chrono::duration_cast<std::chrono::milliseconds>(queue.front().due - now);
            timeout =
                wait.count() < 0 ? 0 : static_cast<int>(std::min<long long>(wait.count(), 100));
        }
        pollfd p = {s, POLLIN, 0};
        if (poll(&p, 1, timeout) > 0 && (p.revents & POLLIN)) {
            unsigned char packet[65536];
            sockaddr_in from = {};
            socklen_t fromSize = sizeof from;
            ssize_t n = recvfrom(s, packet, sizeof packet, 0, reinterpret_cast<sockaddr *>(&from),
                                 &fromSize);
            if (n >= static_cast<ssize_t>(sizeof(iphdr))) {
                const iphdr *ip = reinterpret_cast<const iphdr *>(packet);
                // ihl counts 32-bit words, so 5 means a 20-byte header. At least 8 bytes of ICMP
                // header must follow, and type 8 is an echo request.
                size_t header = static_cast<size_t>(ip->ihl) * 4;
                if (static_cast<size_t>(n) >= header + 8 && packet[header] == 8) {
                    // The copy keeps the code, identifier, sequence and payload unchanged. Only
                    // the type and the checksum are rewritten.
                    std::string reply(reinterpret_cast<char *>(packet) + header, n - header);
                    reply[0] = 0; // echo reply
                    // The checksum covers the whole ICMP message, including its own field, so that
                    // field must be zero while it is computed.
                    reply[2] = reply[3] = 0;
                    uint16_t sum = checksum(reinterpret_cast<const unsigned char *>(reply.data()),
                                            reply.size());
                    reply[2] = static_cast<char>(sum >> 8);
                    reply[3] = static_cast<char>(sum & 0xFF);
                    queue.push_back({std::chrono::steady_clock::now() + delay, from, reply});
                }
            }
        }
        now = std::chrono::steady_clock::now();
        // Sends every reply that is already due, in arrival order.
        while (!queue.empty() && queue.front().due <= now) {
            const Pending &r = queue.front();
            sendto(s, r.reply.data(), r.reply.size(), 0, reinterpret_cast<const sockaddr *>(&r.to),
                   sizeof r.to);
            queue.pop_front();
        }
    }
    close(s);
    return 0;
}
