#include "startup/startup_blacklist.h"

// Not collected yet: the blacklist and the collectors are still to be
// written, so no startup entry is found.
void findStartupPrograms(StartupLists &) {}
