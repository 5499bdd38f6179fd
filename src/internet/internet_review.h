// What the Internet page shows of the proposed setting changes and what
// leaving the page writes back into them. No window here.
#pragma once

#include <string>

#include "analysis/findings.h"

// One measurement line of the page, "Download speed = 512 kbit/s".
std::string measurementLine(const char *name, int figure, const char *unit);

// The page's one check box as the page first shows it: usable only when some
// change is proposed, and then ticked as the switch stands.
struct InternetBox {
    bool enabled;
    bool ticked;
};
InternetBox internetBox(const FindingsRecord &findings);

// Leaving the page: the switch takes the box's tick and every proposed change
// follows the switch (the page offers no choice per setting).
void commitInternetChoice(FindingsRecord &findings, bool ticked);
