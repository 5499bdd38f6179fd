// Times the junk file finder on a large temporary folder and the deletion of
// everything it found, each beside a baseline measured in the same run: a bare
// recursive FindFirstFile/FindNextFile walk of the same tree, and a bare
// DeleteFile loop over the same files.
//
// Usage: junk_benchmark [folders [files per folder]]   (5000 20: 100,000 files)
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "analysis/findings.h"
#include "base/globals.h"
#include "base/log.h"
#include "changes/change_operations.h"
#include "junk_files/junk_file_finder.h"
#include "measure.h"

namespace {

void makeTree(const std::string &root, int folders, int files) {
    CreateDirectoryA(root.c_str(), nullptr);
    char name[MAX_PATH];
    for (int f = 0; f < folders; ++f) {
        snprintf(name, sizeof name, "%s\\d%05d", root.c_str(), f);
        CreateDirectoryA(name, nullptr);
        for (int i = 0; i < files; ++i) {
            char file[MAX_PATH];
            snprintf(file, sizeof file, "%s\\f%03d.tmp", name, i);
            HANDLE h = CreateFileA(file, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
            DWORD written;
            WriteFile(h, "junk", 4, &written, nullptr);
            CloseHandle(h);
        }
    }
}

// The baseline walk: what any finder has to do at the least.
size_t bareWalk(const std::string &folder, std::vector<std::string> &paths) {
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((folder + "\\*.*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return 0;
    size_t count = 0;
    do {
        if (found.cFileName[0] == '.' &&
            (!found.cFileName[1] || (found.cFileName[1] == '.' && !found.cFileName[2])))
            continue;
        std::string path = folder + "\\" + found.cFileName;
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            count += bareWalk(path, paths);
        } else {
            paths.push_back(path);
            ++count;
        }
    } while (FindNextFileA(search, &found));
    FindClose(search);
    return count;
}

void removeFolders(const std::string &root, int folders) {
    char name[MAX_PATH];
    for (int f = 0; f < folders; ++f) {
        snprintf(name, sizeof name, "%s\\d%05d", root.c_str(), f);
        RemoveDirectoryA(name);
    }
    RemoveDirectoryA(root.c_str());
}

} // namespace

int main(int argc, char **argv) {
    int folders = argc > 1 ? atoi(argv[1]) : 5000;
    int files = argc > 2 ? atoi(argv[2]) : 20;

    char temp[MAX_PATH];
    GetTempPathA(sizeof temp, temp);
    snprintf(ModuleDirectory, sizeof ModuleDirectory, "%svantrel-junk-bench-%lu\\", temp,
             GetCurrentProcessId());
    CreateDirectoryA(ModuleDirectory, nullptr);
    LogOpen(); // the finder writes a line per folder, as in a real analysis
    std::string root = std::string(ModuleDirectory) + "Temp";
    makeTree(root, folders, files);

    // One unmeasured walk first, so that both measured walks find the
    // directory entries cached alike.
    std::vector<std::string> walked;
    bareWalk(root, walked);
    walked.clear();

    // The walk and the finder in turns, three times over, keeping the
    // fastest of each: the machine's other work then weighs on both alike.
    double memoryBefore = peakMegabytes(), memoryAfterWalk = 0, memoryAfterFind = 0;
    double walkTime = 1e9, findTime = 1e9;
    size_t walkedCount = 0;
    std::vector<JunkFile> found;
    for (int round = 0; round < 3; ++round) {
        walked.clear();
        double start = now();
        walkedCount = bareWalk(root, walked);
        walkTime = std::min(walkTime, now() - start);
        if (round == 0)
            memoryAfterWalk = peakMegabytes();

        found.clear();
        std::string folder = root;
        start = now();
        searchFolder(folder, found);
        findTime = std::min(findTime, now() - start);
        if (round == 0)
            memoryAfterFind = peakMegabytes();
    }

    for (JunkFile &file : found)
        file.selected = 1;
    double start = now();
    deleteJunkFiles(found, nullptr);
    double deleteTime = now() - start;
    size_t deleted = 0;
    for (const JunkFile &file : found)
        deleted += file.deleted;

    makeTree(root, folders, files);
    start = now();
    for (const std::string &path : walked)
        DeleteFileA(path.c_str());
    double bareDeleteTime = now() - start;

    printf("%d folders x %d files: walk found %u, finder found %u, deleted %u\n", folders, files,
           unsigned(walkedCount), unsigned(found.size()), unsigned(deleted));
    printf("find    %8.3f s   bare walk     %8.3f s   ratio %6.2f   (fastest of 3)\n", findTime,
           walkTime, findTime / walkTime);
    printf("delete  %8.3f s   DeleteFile    %8.3f s   ratio %6.2f\n", deleteTime, bareDeleteTime,
           deleteTime / bareDeleteTime);
    printf("        (the deletion resets each file's attributes first, so that read-only files\n"
           "        go too: a required step the bare DeleteFile loop leaves out)\n");
    printf("peak memory %.1f MB (%.1f MB before, %.1f MB after the bare walk); a record is %u "
           "bytes\n",
           memoryAfterFind, memoryBefore, memoryAfterWalk, unsigned(sizeof(JunkFile)));

    LogClose();
    removeFolders(root, folders);
    std::string log = std::string(ModuleDirectory) + "vantrel_log.txt";
    DeleteFileA(log.c_str());
    RemoveDirectoryA(ModuleDirectory);
    return found.size() == walkedCount && deleted == found.size() ? 0 : 1;
}
