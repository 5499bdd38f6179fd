// Feeds arbitrary text to the blacklist parser and matches a command against
// what it found.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fuzzer/FuzzedDataProvider.h>
#include <string>

#include "startup/blacklist.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    FuzzedDataProvider input(data, size);
    std::string command = input.ConsumeRandomLengthString(128);
    std::string text = input.ConsumeRemainingBytesAsString();
    std::vector<std::string> patterns = parseBlacklist(text.data(), text.size());
    for (const std::string &pattern : patterns) {
        // A pattern is never empty and never holds a line end.
        if (pattern.empty() || pattern.find_first_of("\r\n") != std::string::npos)
            abort();
    }
    blacklistMatches(command, patterns, AsciiCase());
    return 0;
}
