// The COM findings judged again just before the apply pass deletes them: a
// program may have registered itself again, or the user mended a key by
// hand, while the review pages were open. Deleting what is valid by then
// would break it, and its undo would put back the broken values.
#pragma once

#include "analysis/findings.h"

// Deselects each selected CLSID, ProgID, TypeLib and Interface finding of
// `findings` that the rule that found it no longer holds for, with a log
// line each. Returns how many were left alone.
int leaveMendedComFindingsAlone(FindingsRecord &findings);
// The same for the selected broken installations: one that the scan no
// longer finds broken (reinstalled, or its files are back) is deselected.
int leaveMendedInstallationsAlone(BrokenProgramList &broken);
