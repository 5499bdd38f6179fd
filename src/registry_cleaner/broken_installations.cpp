#include "registry_cleaner/broken_installations.h"

// Not scanned yet: the scanner is still to be written, so no installation is
// found broken.
void scanBrokenInstallations(BrokenProgramList &) {}
