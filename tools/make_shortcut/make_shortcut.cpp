// Makes a shell link as the shell does, for seeding a Startup folder from a
// script (the demo run, the end-to-end walk):
//   make-shortcut LINK-PATH TARGET-PATH
// LINK-PATH may name CSIDL_STARTUP's folder as "<Startup>\Name.lnk".
#include <cstdio>
#include <string>
#include <windows.h>

#include <shlobj.h>

#include "support/shortcut.h"

int main(int argc, char **argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: make-shortcut LINK-PATH TARGET-PATH\n");
        return 2;
    }
    std::string link = argv[1];
    const std::string startup = "<Startup>";
    if (link.compare(0, startup.size(), startup) == 0) {
        char folder[MAX_PATH] = "";
        if (!SHGetSpecialFolderPathA(nullptr, folder, CSIDL_STARTUP, TRUE)) {
            fprintf(stderr, "make-shortcut: no Startup folder\n");
            return 1;
        }
        link = folder + link.substr(startup.size());
    }
    if (!CreateShortcut(link, argv[2])) {
        fprintf(stderr, "make-shortcut: could not write %s\n", link.c_str());
        return 1;
    }
    printf("%s\n", link.c_str());
    return 0;
}
