// Feeds arbitrary bytes to the language file parser. Whatever it gets, it must
// neither crash nor read outside the data, and a table that loaded must answer
// every lookup.
#include <cstddef>
#include <cstdint>

#include "base/language_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    LanguageTable table;
    if (table.parse(reinterpret_cast<const char *>(data), size)) {
        table.text("Global", "Cancel");
        table.text("", "");
    }
    return 0;
}
