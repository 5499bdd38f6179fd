// The performance settings analysis.
#pragma once

// Fills Findings.PerformanceCommands, Findings.PerformanceDisplay and
// CurrentRollback.performanceRestore.
void analyzePerformanceSettings();
