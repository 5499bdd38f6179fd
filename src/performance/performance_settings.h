// The performance settings analysis: a fixed table of registry settings that
// affect how quickly Windows responds, each compared with its recommended
// value.
#pragma once

// The analysis step. Fills three lists from this analysis alone:
// - Findings.PerformanceCommands: one set-value command per setting that
//   differs from its recommendation, selected, labelled from [SysOpt];
// - CurrentRollback.performanceRestore: the undo of each, started afresh, so
//   that undo i belongs to command i (the apply pass relies on it);
// - Findings.PerformanceDisplay: one record per setting examined, its `data`
//   the value found as text (or the "none" text), whether it differs or not.
// Rows whose condition does not hold (the Windows family, the memory, the
// values that gate the visual-effects and menu-delay rows) add to no list.
// Reads only; logs one "~ Opt RegKey Cmd" line per proposed command.
void analyzePerformanceSettings();
