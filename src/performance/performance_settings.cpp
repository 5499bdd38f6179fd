#include "performance/performance_settings.h"

// Not examined yet: the settings table is still to be written, so no change
// is proposed.
void analyzePerformanceSettings() {}
