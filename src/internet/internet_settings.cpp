#include "internet/internet_settings.h"

// Not examined yet: the settings analysis is still to be written, so no
// change is proposed.
void analyzeInternetSettings() {}
