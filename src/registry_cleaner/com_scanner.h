// The COM registration scans, run in this order: the ProgID scan relies on
// the CLSIDs of the class scan, the Interface scan on the type libraries.
#pragma once

// Fill the COM lists of Findings and the key snapshots of CurrentRollback.
void scanClsids();
void scanProgIds();
void scanTypeLibs();
void scanInterfaces();
