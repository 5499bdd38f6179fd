// The startup step of the analysis: fetch the blacklist, then collect the
// blacklisted entries of the eleven startup places.
#pragma once

#include "analysis/findings.h"

void findStartupPrograms(StartupLists &startup);
