#include "junk_files/junk_file_finder.h"

// Not searched yet: the finder is still to be written, so nothing is found.
void findTempFiles(FindingsRecord &) {}
void findRecycleBins(FindingsRecord &) {}
void findInternetCache(FindingsRecord &) {}
