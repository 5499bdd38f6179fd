#include "internet/internet_review.h"

#include <cstdint>
#include <cstdio>

#include "app/registry_value.h"

namespace {

// A fixed field as text, safe even for a record that lacks its terminator.
template <size_t N> std::string fieldText(const char (&field)[N]) {
    size_t length = 0;
    while (length < N && field[length])
        ++length;
    return std::string(field, length);
}

// The predefined keys are sign-extended handles.
HKEY hiveKey(uint32_t hive) {
    return reinterpret_cast<HKEY>(static_cast<intptr_t>(static_cast<int32_t>(hive)));
}

} // namespace

InternetRow internetRow(const RegistryCommand &change) {
    char hive[8] = "";
    HiveAbbreviation(hiveKey(change.hive), hive);
    InternetRow row;
    row.label = fieldText(change.label);
    row.current = fieldText(change.currentText);
    row.recommended = fieldText(change.data);
    row.location =
        std::string(hive) + "\\" + fieldText(change.keyPath) + "\\" + fieldText(change.valueName);
    return row;
}

std::string measurementLine(const char *name, int figure, const char *unit) {
    char number[16];
    snprintf(number, sizeof number, "%d", figure);
    return std::string(name) + " = " + number + " " + unit;
}

InternetBox internetBox(const FindingsRecord &findings) {
    bool proposed = !findings.InternetCommands.empty();
    return {proposed, proposed && findings.ApplyInternetSettings};
}

void commitInternetChoice(FindingsRecord &findings, bool ticked) {
    findings.ApplyInternetSettings = ticked;
    for (RegistryCommand &change : findings.InternetCommands)
        change.selected = ticked ? 1 : 0;
}
