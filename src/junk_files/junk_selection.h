// What the files page shows and changes of the junk-file lists: how much is
// selected, and the rules of its check boxes and file list. No window here.
#pragma once

#include <vector>

#include "analysis/findings.h"

enum SelectionState { NoneSelected, SomeSelected, AllSelected };

// AllSelected only for a list that is not empty and has every record selected.
SelectionState selectionState(const std::vector<JunkFile> &list);
unsigned long long selectedBytes(const std::vector<JunkFile> &list);
unsigned long long foundBytes(const std::vector<JunkFile> &list);
size_t selectedCount(const std::vector<JunkFile> &list);
void selectEvery(std::vector<JunkFile> &list, bool selected);

// A click on a three-state box: a box that becomes checked selects the whole
// list; one that becomes indeterminate or clear deselects it, so the user never
// leaves a box half set. Returns whether the box ends checked.
bool applyThreeStateClick(std::vector<JunkFile> &list, bool nowChecked);

// The file list's OK: each record takes its row's tick.
void applyFileListTicks(std::vector<JunkFile> &list, const std::vector<bool> &ticked);
