// Feeds arbitrary text to the parsers of what the vendor's server sends back
// (and of the configured server address), checking what each promises.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "base/http_reply.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::string text(reinterpret_cast<const char *>(data), size);
    const char *c = text.c_str(); // up to the first zero byte, as C callers see it

    replyLeadingNumber(c);

    int length = -1;
    if (parseContentLength(c, length) && (length < 0 || length > MaxContentLength))
        abort();

    std::string host;
    unsigned port = 0;
    if (parseVendorAddress(c, host, port)) {
        if (host.empty() || port == 0 || port > 65535)
            abort();
        // What parses once parses again to the same.
        std::string again;
        unsigned port2 = 0;
        std::string rebuilt = "http://" + host + ":" + std::to_string(port);
        if (!parseVendorAddress(rebuilt.c_str(), again, port2) || again != host || port2 != port)
            abort();
    }
    return 0;
}
