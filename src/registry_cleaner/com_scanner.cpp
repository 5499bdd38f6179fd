#include "registry_cleaner/com_scanner.h"

// Not scanned yet: the COM scanner is still to be written, so no
// registration is found invalid.
void scanClsids() {}
void scanProgIds() {}
void scanTypeLibs() {}
void scanInterfaces() {}
