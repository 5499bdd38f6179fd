/*
 * Turns build-time Unix paths into the form Windows code sees on Wine's Z: drive, and leaves them
 * unchanged in a non-Windows build.
 */
#include "support/test_paths.h"

std::string WinePath(const std::string &unixPath) {
#ifdef _WIN32
    std::string path = "Z:" + unixPath;
    for (char &c : path)
        if (c == '/')
            c = '\\';
    return path;
#else
    return unixPath;
#endif
}

std::string SourcePath(const char *relative) {
    return WinePath(std::string(SOURCE_DIR) + "/" + relative);
}

std::string ProgramFolder() { return WinePath(PROGRAM_DIR); }
