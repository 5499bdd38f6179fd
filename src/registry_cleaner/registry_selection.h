// What the registry page shows and what leaving it decides, apart from the
// windows: one row per kind of problem found, and the choices written back
// into the findings.
#pragma once

#include <vector>

#include "analysis/findings.h"

// A row's category, kept as the row's item data.
enum RegistryCategory {
    CategoryClsids = 1,
    CategoryProgIds = 2,
    CategoryTypeLibs = 3,
    CategoryInterfaces = 4,
    CategoryBrokenPrograms = 5
};

struct RegistryRow {
    int category;
    bool ticked;
};

// The finding list of a COM category (1 to 4); null for any other.
std::vector<RegistryCommand> *categoryFindings(FindingsRecord &findings, int category);
const std::vector<RegistryCommand> *categoryFindings(const FindingsRecord &findings, int category);
// Language keys (section "wizReg") of a category's row text and comment.
const char *categoryRowKey(int category);
const char *categoryCommentKey(int category);

// The rows for the findings, in category order, only for categories with
// something found: a COM row ticked when any of its records is selected, the
// broken installations row when the removal switch is on.
std::vector<RegistryRow> registryRows(const FindingsRecord &findings);
// Writes the rows back: a COM category is all or nothing, the broken
// installations row sets the removal switch (the programs keep their own
// choices).
void commitRegistryRows(FindingsRecord &findings, const std::vector<RegistryRow> &rows);

// The broken records (`valid` false), in list order: the rows of the
// broken-installations dialog.
std::vector<InstalledProgram *> brokenRecords(BrokenProgramList &broken);
bool anyProgramSelected(const BrokenProgramList &broken);
