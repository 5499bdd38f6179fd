// The broken installations scanner.
#pragma once

#include "analysis/findings.h"

// Fills and judges the uninstall entries of `broken`.
void scanBrokenInstallations(BrokenProgramList &broken);
