/*
 * Maps category numbers to finding lists and language keys, and converts between the findings and
 * the registry page's rows. Categories 1 to 4 are the four invalid-COM lists; category 5 has no
 * list and works through BrokenPrograms. registryRows builds one row per non-empty category, in
 * order. commitRegistryRows works the other way: it clears every COM selection, then selects whole
 * lists for ticked rows.
 */
#include "registry_cleaner/registry_selection.h"

// The address of the member list; null for 0, 5 or any other number, which callers use to tell the
// broken-programs row apart.
std::vector<RegistryCommand> *categoryFindings(FindingsRecord &findings, int category) {
    switch (category) {
    case CategoryClsids:
        return &findings.InvalidClsids;
    case CategoryProgIds:
        return &findings.InvalidProgIds;
    case CategoryTypeLibs:
        return &findings.InvalidTypeLibs;
    case CategoryInterfaces:
        return &findings.InvalidInterfaces;
    }
    return nullptr;
}

// Reuses the non-const overload and gives the pointer back as const, so nothing is written through
// it.
const std::vector<RegistryCommand> *categoryFindings(const FindingsRecord &findings, int category) {
    return categoryFindings(const_cast<FindingsRecord &>(findings), category);
}

// Entry 0 is empty so the category number indexes the table directly; example: 3 gives
// "RemoveTypeLibs", and 0 or 6 give "".
const char *categoryRowKey(int category) {
    static const char *const keys[] = {"",
                                       "RemoveCLSIDs",
                                       "RemoveProgIDs",
                                       "RemoveTypeLibs",
                                       "RemoveInterfaces",
                                       "RemoveBrokenProgs"};
    return category >= 1 && category <= 5 ? keys[category] : "";
}

const char *categoryCommentKey(int category) {
    static const char *const keys[] = {
        "", "descrCLSIDs", "descrProgIDs", "descrTypeLibs", "descrInterfaces", "descrBrokenProgs"};
    return category >= 1 && category <= 5 ? keys[category] : "";
}

std::vector<RegistryRow> registryRows(const FindingsRecord &findings) {
    std::vector<RegistryRow> rows;
    for (int category = CategoryClsids; category <= CategoryInterfaces; ++category) {
        // Dereferenced without a check because categories 1 to 4 always have a list.
        const std::vector<RegistryCommand> &list = *categoryFindings(findings, category);
        if (list.empty())
            continue;
        // Example: two ProgID records with one selected give the row {2, true}.
        bool any = false;
        for (const RegistryCommand &c : list)
            any = any || c.selected;
        rows.push_back({category, any});
    }
    // At most one broken row, added when any program is invalid; its tick comes from the removal
    // switch, not from the programs' own ticks.
    for (const InstalledProgram &program : findings.BrokenPrograms.programs)
        if (!program.valid) {
            rows.push_back({CategoryBrokenPrograms, findings.BrokenPrograms.RemoveBrokenPrograms});
            break;
        }
    return rows;
}

void commitRegistryRows(FindingsRecord &findings, const std::vector<RegistryRow> &rows) {
    // Clearing first means a COM category with no row, or an unticked one, ends up wholly
    // unselected.
    for (int category = CategoryClsids; category <= CategoryInterfaces; ++category)
        for (RegistryCommand &c : *categoryFindings(findings, category))
            c.selected = 0;
    for (const RegistryRow &row : rows) {
        if (row.category == CategoryBrokenPrograms) {
            findings.BrokenPrograms.RemoveBrokenPrograms = row.ticked;
            continue;
        }
        std::vector<RegistryCommand> *list = categoryFindings(findings, row.category);
        // The null check skips numbers outside 1 to 5, such as 0 read from a row whose data could
        // not be read.
        if (list && row.ticked)
            for (RegistryCommand &c : *list)
                c.selected = 1;
    }
}

// The pointers go stale once `broken.programs` reallocates.
std::vector<InstalledProgram *> brokenRecords(BrokenProgramList &broken) {
    std::vector<InstalledProgram *> records;
    for (InstalledProgram &program : broken.programs)
        if (!program.valid)
            records.push_back(&program);
    return records;
}

// Checks every program, valid or not.
bool anyProgramSelected(const BrokenProgramList &broken) {
    for (const InstalledProgram &program : broken.programs)
        if (program.selected)
            return true;
    return false;
}
