// Feeds arbitrary "Updates.ini" content and service answers to the update
// check's readers, with the properties the check relies on.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fuzzer/FuzzedDataProvider.h>
#include <string>
#include <vector>

#include "update/update_texts.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    FuzzedDataProvider input(data, size);
    int number = input.ConsumeIntegral<int>();
    std::string format = input.ConsumeRandomLengthString(64);
    std::string text = input.ConsumeRemainingBytesAsString();

    std::string address = UpdateAddressFromText(text);
    // A word: no whitespace in it.
    if (address.find_first_of(" \t\r\n") != std::string::npos)
        abort();
    if (UpdateQuery(address, "1.2.3.4", text).size() > 150 + 25 + 14)
        abort();

    UpdateAnswer answer = ParseUpdateAnswer(text.c_str());
    // The address the installer is fetched from never spans a blank or line.
    if (answer.installerAddress.find_first_of(" \r\n") != std::string::npos)
        abort();
    if (answer.kind == AnswerNewVersion && answer.installerAddress.compare(0, 4, "http") != 0)
        abort();
    UpdateManifest manifest;
    ManifestParse parsed = ParseUpdateManifest(answer.details, manifest);
    if (parsed != ManifestParsed && (!manifest.version.empty() || !manifest.rsaSha256.empty()))
        abort();
    if (parsed == ManifestParsed) {
        // What is signed is one line per field: no value can add a line.
        std::string statement = ManifestStatement(manifest);
        size_t lines = 0;
        for (char c : statement)
            lines += c == '\n';
        if (lines != 5 || manifest.sha256.size() != 64 || manifest.sha1.size() != 40 ||
            manifest.size == 0)
            abort();
    }
    VersionIsNewer(text.substr(0, 20), address);

    FormatWithNumber(format, number);
    return 0;
}
