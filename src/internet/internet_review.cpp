/*
 * Works out the Internet page's measurement text and the state of its box, and writes the box back
 * into the findings.
 */
#include "internet/internet_review.h"

#include <cstdint>
#include <cstdio>

std::string measurementLine(const char *name, int figure, const char *unit) {
    char number[16];
    // Sixteen bytes hold any int in decimal, sign included.
    snprintf(number, sizeof number, "%d", figure);
    return std::string(name) + " = " + number + " " + unit;
}

InternetBox internetBox(const FindingsRecord &findings) {
    bool proposed = !findings.InternetCommands.empty();
    // The box can be ticked only when some change is proposed.
    return {proposed, proposed && findings.ApplyInternetSettings};
}

void commitInternetChoice(FindingsRecord &findings, bool ticked) {
    findings.ApplyInternetSettings = ticked;
    for (RegistryCommand &change : findings.InternetCommands)
        change.selected = ticked ? 1 : 0;
}
