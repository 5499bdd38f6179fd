/*
 * Marks a running wizard with a named section of 1024 bytes backed by the page file, whose first
 * bytes hold the frame's window handle. Other processes only test whether the name opens.
 */
#include "wizard/instance_marker.h"

#include "base/globals.h"

const char InstanceMarkerName[] = "Handle_Kestrova_Vantrel";

bool IsAnotherInstanceRunning() {
    HANDLE existing = OpenFileMappingA(FILE_MAP_ALL_ACCESS, FALSE, InstanceMarkerName);
    if (!existing)
        return false;
    CloseHandle(existing);
    return true;
}

void CreateInstanceMarker(HWND frame) {
    // A second call keeps the first mapping and the handle stored in it.
    if (InstanceMapping.mapping)
        return;
    InstanceMapping.mapping = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                                 1024, InstanceMarkerName);
    if (!InstanceMapping.mapping)
        return;
    InstanceMapping.view = MapViewOfFile(InstanceMapping.mapping, FILE_MAP_ALL_ACCESS, 0, 0, 0);
    if (InstanceMapping.view)
        *static_cast<HWND *>(InstanceMapping.view) = frame;
}

void ReleaseInstanceMarker() {
    if (InstanceMapping.view)
        UnmapViewOfFile(InstanceMapping.view);
    if (InstanceMapping.mapping)
        CloseHandle(InstanceMapping.mapping);
    // Emptying the record lets a later CreateInstanceMarker build the marker again.
    InstanceMapping = InstanceMarker{};
}
