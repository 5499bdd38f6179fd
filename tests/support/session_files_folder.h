// Points the program folder, and with it both session files, at a folder of
// the test's own, with no sessions loaded.
#pragma once

#include <cstdio>
#include <cstring>
#include <string>

#include "base/globals.h"
#include "changes/session_files.h"

inline void UseSessionFilesIn(const std::string &folder) {
    strcpy(ModuleDirectory, folder.c_str());
    snprintf(RollbackFilePath, sizeof RollbackFilePath, "%sdatarbk.dat", ModuleDirectory);
    snprintf(HistoryFilePath, sizeof HistoryFilePath, "%sdatares.dat", ModuleDirectory);
    rollbackSessions.clear();
    historySessions.clear();
}
