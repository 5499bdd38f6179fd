/*
 * Counts and totals the selected records of a JunkFile vector and sets their selected flags,
 * either for the whole list, from a three-state box, or row by row from a file list's ticks.
 */
#include "junk_files/junk_selection.h"

// An empty list has no selected record, so it reads as NoneSelected.
SelectionState selectionState(const std::vector<JunkFile> &list) {
    size_t selected = selectedCount(list);
    if (selected == 0)
        return NoneSelected;
    return selected == list.size() ? AllSelected : SomeSelected;
}

unsigned long long selectedBytes(const std::vector<JunkFile> &list) {
    unsigned long long bytes = 0;
    for (const JunkFile &file : list)
        if (file.selected)
            bytes += file.size;
    return bytes;
}

unsigned long long foundBytes(const std::vector<JunkFile> &list) {
    unsigned long long bytes = 0;
    for (const JunkFile &file : list)
        bytes += file.size;
    return bytes;
}

size_t selectedCount(const std::vector<JunkFile> &list) {
    size_t count = 0;
    for (const JunkFile &file : list)
        count += file.selected ? 1 : 0;
    return count;
}

void selectEvery(std::vector<JunkFile> &list, bool selected) {
    for (JunkFile &file : list)
        file.selected = selected ? 1 : 0;
}

bool applyThreeStateClick(std::vector<JunkFile> &list, bool nowChecked) {
    selectEvery(list, nowChecked);
    return nowChecked;
}

void applyFileListTicks(std::vector<JunkFile> &list, const std::vector<bool> &ticked) {
    // Stops at the shorter of the two vectors, so records past the last tick keep their flag.
    for (size_t i = 0; i < list.size() && i < ticked.size(); ++i)
        list[i].selected = ticked[i] ? 1 : 0;
}
