#include "internet/connection_tests.h"

// winsock.h (version 1.1, wsock32.dll) comes with windows.h. The ICMP
// declarations need ipexport.h first.
#include <ipexport.h>
#include <wininet.h>

#include <icmpapi.h>

#include "base/http_fetch.h"
#include "base/log.h"
#include "base/vendor_server.h"
#include "internet/download_measure.h"
#include "internet/echo_request.h"

const char DownloadTestPath[] = "/bwimg/b8354137.jpg";

namespace {

// Owned for the whole run and used by the download test only.
char DownloadBuffer[4096];

// Counts every echo request this run sends.
WORD EchoSequence;

} // namespace

bool downloadTest(const char *url, int &kbps) {
    kbps = 0;
    InternetHandle session(
        InternetOpenA("Kestrova", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0));
    if (!session)
        return false;
    // A read that blocks longer than the measuring window is a stalled
    // server; it must not hold the analysis much past the window.
    HttpRequest opened;
    if (!OpenHttpUrl(session.get(), url,
                     INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE |
                         INTERNET_FLAG_PRAGMA_NOCACHE | INTERNET_FLAG_NO_UI,
                     MeasuringMs, opened))
        return false;
    HINTERNET request = opened.request.get();
    DownloadMeasurement measured = measureDownload(
        [request]() -> unsigned {
            DWORD read = 0;
            if (!InternetReadFile(request, DownloadBuffer, sizeof DownloadBuffer, &read))
                return 0;
            return read;
        },
        []() -> unsigned { return GetTickCount(); });
    CloseHttpUrl(opened);
    session.close();

    unsigned rate = downloadKbitPerSecond(measured);
    LogWrite("- Downloaded %d KB in %d ms (%d kbit/sec)\n",
             static_cast<int>(measured.totalBytes / 1000), static_cast<int>(measured.elapsedMs),
             static_cast<int>(rate));
    if (!downloadMeasured(measured))
        return false;
    kbps = static_cast<int>(rate);
    return true;
}

int pingHost(const char *host) {
    WSADATA sockets;
    if (WSAStartup(MAKEWORD(1, 1), &sockets) != 0)
        return PingNoSockets;
    IPAddr address;
    hostent *entry = gethostbyname(host);
    if (entry && entry->h_addrtype == AF_INET && entry->h_addr_list[0]) {
        memcpy(&address, entry->h_addr_list[0], sizeof address);
    } else if (entry || WSAGetLastError() == WSANO_DATA) {
        WSACleanup();
        return PingNoAddress;
    } else {
        address = inet_addr(host);
        if (address == INADDR_NONE) {
            WSACleanup();
            return PingUnresolved;
        }
    }

    uint8_t request[EchoRequestSize];
    buildEchoRequest(request, static_cast<uint16_t>(GetCurrentProcessId()), EchoSequence++,
                     GetTickCount());
    IP_OPTION_INFORMATION options = {};
    options.Ttl = 255;
    options.Tos = 8;
    options.Flags = 2; // do not fragment
    // Aligned for the reply records at its start.
    DWORD reply[1024 / sizeof(DWORD)];
    int result = PingNoReply;
    HANDLE icmp = IcmpCreateFile();
    if (icmp != INVALID_HANDLE_VALUE) {
        DWORD replies = IcmpSendEcho(icmp, address, request, sizeof request, &options, reply,
                                     sizeof reply, PingTimeoutMs);
        // An answer that is not an echo reply (unreachable, TTL expired)
        // measures nothing.
        if (replies > 0) {
            const ICMP_ECHO_REPLY *last = reinterpret_cast<ICMP_ECHO_REPLY *>(reply) + replies - 1;
            if (last->Status == IP_SUCCESS)
                result = static_cast<int>(last->RoundTripTime);
        }
        IcmpCloseHandle(icmp);
    }
    WSACleanup();
    return result;
}

int averagePing(const int *results, int count) {
    int sum = 0;
    int measured = 0;
    for (int i = 0; i < count; ++i)
        if (results[i] > 0) {
            sum += results[i];
            ++measured;
        }
    return measured ? sum / measured : 0;
}

bool probeConnection() {
    HCURSOR previous = SetCursor(LoadCursor(nullptr, IDC_WAIT));
    int result = pingHost(VendorHostName().c_str());
    SetCursor(previous);
    return result >= 0;
}
