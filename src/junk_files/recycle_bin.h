// The recycle bins, behind one small seam: Wine keeps a single trash for all
// drives, so tests put a model of per-drive bins in place of the shell.
#pragma once

struct RecycleBinInfo {
    unsigned long long items;
    unsigned long long bytes;
};

struct RecycleBinShell {
    // The bin of a drive root ("C:\"); false when the query failed.
    bool (*query)(const char *root, RecycleBinInfo &info);
    // Empties the bin of a drive root without asking; false on failure.
    bool (*empty)(const char *root);
};

// The shell's own functions, looked up at run time (they came with later
// shell versions); a missing function finds nothing and empties nothing.
extern const RecycleBinShell SystemRecycleBin;
// What the program uses; tests may point it elsewhere.
extern RecycleBinShell RecycleBin;
