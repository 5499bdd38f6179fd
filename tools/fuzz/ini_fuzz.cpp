// Feeds arbitrary INI content, section, key and text to the INI reader and
// writer.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fuzzer/FuzzedDataProvider.h>
#include <string>

#include "base/ini_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    FuzzedDataProvider input(data, size);
    std::string section = input.ConsumeRandomLengthString(32);
    std::string key = input.ConsumeRandomLengthString(32);
    bool remove = input.ConsumeBool();
    std::string text = input.ConsumeRandomLengthString(64);
    std::string content = input.ConsumeRemainingBytesAsString();

    iniReadFromText(content, section.c_str(), key.c_str());
    std::string before = content;
    std::string previous;
    bool changed = iniWriteToText(content, section.c_str(), key.c_str(),
                                  remove ? nullptr : text.c_str(), &previous);
    // Removing a key that is not there must leave the content alone.
    if (!changed && content != before)
        abort();
    return 0;
}
