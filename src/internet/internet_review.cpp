#include "internet/internet_review.h"

#include <cstdint>
#include <cstdio>

#include "base/registry_value.h"

InternetRow internetRow(const RegistryCommand &change) {
    char hive[8] = "";
    HiveAbbreviation(HiveKey(change.hive), hive);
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
