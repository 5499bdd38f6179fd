// The junk file finder: temporary files, recycle bins and the Internet cache.
#pragma once

#include "analysis/findings.h"

// Each fills its list of `findings.JunkFileFindings`.
void findTempFiles(FindingsRecord &findings);
void findRecycleBins(FindingsRecord &findings);
void findInternetCache(FindingsRecord &findings);
