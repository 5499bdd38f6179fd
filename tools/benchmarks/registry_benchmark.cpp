// Times the four COM scans over a synthetic HKEY_CLASSES_ROOT, each beside a
// baseline measured in the same run: a bare walk that opens the same keys,
// reads the same values and probes the same files, with no other logic.
//
// The root is redirected to a scratch key for this process
// (RegOverridePredefKey), so the machine's own registrations are untouched.
//
// Usage: registry_benchmark [classes [ProgIDs [type libraries [interfaces [broken %]]]]]
//        (defaults 20000 20000 5000 20000 50: half of each kind is broken;
//        2 is closer to a real machine)
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <shlwapi.h>

#include "analysis/findings.h"
#include "base/globals.h"
#include "base/log.h"
#include "changes/session_files.h"
#include "measure.h"
#include "registry_cleaner/com_scanner.h"

namespace {

const char ScratchParent[] = "Software\\VantrelBenchmarks";

void setString(const std::string &keyPath, const char *name, const std::string &text) {
    HKEY key;
    // Volatile: the registry server never writes these keys to disk, which
    // would stall every registry call of both walks while it lasts.
    if (RegCreateKeyExA(HKEY_CLASSES_ROOT, keyPath.c_str(), 0, nullptr, REG_OPTION_VOLATILE,
                        KEY_ALL_ACCESS, nullptr, &key, nullptr) != ERROR_SUCCESS)
        return;
    RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE *>(text.c_str()),
                   DWORD(text.size() + 1));
    RegCloseKey(key);
}

std::string guid(char kind, int n) {
    char text[64];
    snprintf(text, sizeof text, "{%c%07X-0000-4000-8000-%012X}", kind, n, n);
    return text;
}

// The share of broken registrations of each kind, in percent.
int BrokenPercent = 50;

// Spreads the broken items evenly: item i is broken when the running count
// of broken items steps up at it, so that n items hold n * percent / 100
// broken ones (at 50: the odd numbers).
bool broken(int i) {
    return (i + 1) * BrokenPercent / 100 != i * BrokenPercent / 100;
}

int brokenCount(int n) {
    return n * BrokenPercent / 100;
}

void plant(const std::string &files, int classes, int progIds, int typeLibs, int interfaces) {
    // The type libraries an interface may name: healthy and broken ones.
    std::vector<int> healthyLibraries, brokenLibraries;
    for (int i = 0; i < typeLibs; ++i)
        (broken(i) ? brokenLibraries : healthyLibraries).push_back(i);
    for (int i = 0; i < classes; ++i) {
        std::string key = "CLSID\\" + guid('C', i);
        setString(key, "", "Benchmark class");
        char file[MAX_PATH];
        snprintf(file, sizeof file, "%s%s%03d.dll", files.c_str(), broken(i) ? "gone" : "server",
                 i % 100);
        setString(key + "\\InprocServer32", "", file);
        setString(key + "\\InprocServer32", "ThreadingModel", "Both");
        setString(key + "\\ProgID", "", "Bench.Class." + std::to_string(i));
    }
    for (int i = 0; i < progIds; ++i)
        setString("Bench.Prog." + std::to_string(i) + "\\CLSID", "",
                  broken(i) ? guid('D', i) : guid('C', i % (classes ? classes : 1)));
    for (int i = 0; i < typeLibs; ++i) {
        char file[MAX_PATH];
        snprintf(file, sizeof file, "%s%s%03d.tlb", files.c_str(), broken(i) ? "gone" : "library",
                 i % 100);
        setString("TypeLib\\" + guid('L', i) + "\\1.0\\0\\win32", "", file);
        setString("TypeLib\\" + guid('L', i) + "\\1.0\\FLAGS", "", "0");
    }
    for (int i = 0, brokenSoFar = 0; i < interfaces; ++i) {
        std::string key = "Interface\\" + guid('I', i);
        setString(key, "", "IBenchmark");
        // A healthy interface names a healthy library; the broken ones name
        // an invalid and an unregistered library in turn.
        std::string library = guid('M', i);
        if (!broken(i) && !healthyLibraries.empty())
            library = guid('L', healthyLibraries[i % healthyLibraries.size()]);
        else if (broken(i) && brokenSoFar++ % 2 == 0 && !brokenLibraries.empty())
            library = guid('L', brokenLibraries[i % brokenLibraries.size()]);
        setString(key + "\\TypeLib", "", library);
        setString(key + "\\TypeLib", "Version", "1.0");
    }
}

bool probe(const char *path) {
    HANDLE file = CreateFileA(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    CloseHandle(file);
    return true;
}

std::string readDefault(HKEY parent, const char *path) {
    HKEY key;
    if (RegOpenKeyExA(parent, path, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return "";
    char data[260] = "";
    DWORD size = sizeof data - 1, type;
    RegQueryValueExA(key, "", nullptr, &type, reinterpret_cast<BYTE *>(data), &size);
    RegCloseKey(key);
    return data;
}

// The baselines: the same keys opened, the same values read, the same files
// probed.
int bareClasses() {
    HKEY classes;
    if (RegOpenKeyExA(HKEY_CLASSES_ROOT, "CLSID", 0, KEY_READ, &classes) != ERROR_SUCCESS)
        return 0;
    int found = 0;
    char name[260];
    for (DWORD i = 0;; ++i) {
        DWORD length = sizeof name;
        if (RegEnumKeyExA(classes, i, name, &length, nullptr, nullptr, nullptr, nullptr))
            break;
        HKEY key;
        if (RegOpenKeyExA(classes, name, 0, KEY_READ, &key) != ERROR_SUCCESS)
            continue;
        char sub[260];
        for (DWORD j = 0;; ++j) {
            DWORD subLength = sizeof sub;
            if (RegEnumKeyExA(key, j, sub, &subLength, nullptr, nullptr, nullptr, nullptr))
                break;
            if (lstrcmpiA(sub, "InprocServer32") == 0) {
                std::string path = readDefault(key, sub);
                found += !probe(path.c_str()) && !probe((path + ".exe").c_str());
            }
        }
        RegCloseKey(key);
    }
    RegCloseKey(classes);
    return found;
}

int bareProgIds() {
    int named = 0;
    char name[260];
    for (DWORD i = 0;; ++i) {
        DWORD length = sizeof name;
        if (RegEnumKeyExA(HKEY_CLASSES_ROOT, i, name, &length, nullptr, nullptr, nullptr, nullptr))
            break;
        named += !readDefault(HKEY_CLASSES_ROOT, (std::string(name) + "\\CLSID").c_str()).empty();
    }
    return named;
}

int bareTypeLibs() {
    HKEY libraries;
    if (RegOpenKeyExA(HKEY_CLASSES_ROOT, "TypeLib", 0, KEY_READ, &libraries) != ERROR_SUCCESS)
        return 0;
    int missing = 0;
    char name[260];
    for (DWORD i = 0;; ++i) {
        DWORD length = sizeof name;
        if (RegEnumKeyExA(libraries, i, name, &length, nullptr, nullptr, nullptr, nullptr))
            break;
        std::string path = readDefault(libraries, (std::string(name) + "\\1.0\\0\\win32").c_str());
        missing += !probe(path.c_str()) && !probe((path + ".exe").c_str());
    }
    RegCloseKey(libraries);
    return missing;
}

int bareInterfaces() {
    HKEY interfaces;
    if (RegOpenKeyExA(HKEY_CLASSES_ROOT, "Interface", 0, KEY_READ, &interfaces) != ERROR_SUCCESS)
        return 0;
    int named = 0;
    char name[260];
    for (DWORD i = 0;; ++i) {
        DWORD length = sizeof name;
        if (RegEnumKeyExA(interfaces, i, name, &length, nullptr, nullptr, nullptr, nullptr))
            break;
        named += !readDefault(interfaces, (std::string(name) + "\\TypeLib").c_str()).empty();
    }
    RegCloseKey(interfaces);
    return named;
}

// Empties what one scan fills, so that it can run again.
void clearKind(int kind) {
    switch (kind) {
    case 0:
        Findings.AllClsids.clear();
        Findings.InvalidClsids.clear();
        break;
    case 1:
        Findings.InvalidProgIds.clear();
        break;
    case 2:
        Findings.AllTypeLibs.clear();
        Findings.InvalidTypeLibs.clear();
        break;
    case 3:
        Findings.InvalidInterfaces.clear();
        break;
    }
}

template <class Work> double timed(Work work) {
    double start = now();
    work();
    return now() - start;
}

void line(const char *name, double scan, double bare, size_t found) {
    printf("%-10s %8.3f s   bare walk %8.3f s   ratio %6.2f   findings %u\n", name, scan, bare,
           scan / bare, unsigned(found));
}

} // namespace

int main(int argc, char **argv) {
    int classes = argc > 1 ? atoi(argv[1]) : 20000;
    int progIds = argc > 2 ? atoi(argv[2]) : 20000;
    int typeLibs = argc > 3 ? atoi(argv[3]) : 5000;
    int interfaces = argc > 4 ? atoi(argv[4]) : 20000;
    BrokenPercent = argc > 5 ? atoi(argv[5]) : 50;
    if (BrokenPercent < 0 || BrokenPercent > 100)
        BrokenPercent = 50;

    char temp[MAX_PATH];
    GetTempPathA(sizeof temp, temp);
    snprintf(ModuleDirectory, sizeof ModuleDirectory, "%svantrel-registry-bench-%lu\\", temp,
             GetCurrentProcessId());
    CreateDirectoryA(ModuleDirectory, nullptr);
    std::string files = std::string(ModuleDirectory) + "Files\\";
    CreateDirectoryA(files.c_str(), nullptr);
    for (int i = 0; i < 100; ++i)
        for (const char *stem : {"server%03d.dll", "library%03d.tlb"}) {
            char name[MAX_PATH];
            snprintf(name, sizeof name, stem, i);
            HANDLE h = CreateFileA((files + name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                   0, nullptr);
            CloseHandle(h);
        }
    LogOpen(); // the scans log every finding, as in a real analysis

    HKEY parent, scratch;
    char scratchName[32];
    snprintf(scratchName, sizeof scratchName, "%lu", GetCurrentProcessId());
    RegCreateKeyExA(HKEY_CURRENT_USER, ScratchParent, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                    &parent, nullptr);
    RegCreateKeyExA(parent, scratchName, 0, nullptr, REG_OPTION_VOLATILE, KEY_ALL_ACCESS, nullptr,
                    &scratch, nullptr);
    RegOverridePredefKey(HKEY_CLASSES_ROOT, scratch);

    double start = now();
    plant(files, classes, progIds, typeLibs, interfaces);
    printf("%d classes, %d ProgIDs, %d type libraries, %d interfaces, %d%% broken, planted in "
           "%.1f s\n",
           classes, progIds, typeLibs, interfaces, BrokenPercent, now() - start);

    // Each scan beside its baseline, in turns and three times over, keeping
    // the fastest of each: the machine's other work and the caches then
    // weigh on both alike. A scan starts from the lists the scans before it
    // left, as in an analysis.
    bareClasses(); // unmeasured: file entries and keys cached alike for both
    bareTypeLibs();
    double memoryBefore = peakMegabytes();
    int (*bareWalks[4])() = {bareClasses, bareProgIds, bareTypeLibs, bareInterfaces};
    void (*scanners[4])() = {scanClsids, scanProgIds, scanTypeLibs, scanInterfaces};
    double bare[4], scans[4];
    for (int kind = 0; kind < 4; ++kind) {
        bare[kind] = scans[kind] = 1e9;
        for (int round = 0; round < 3; ++round) {
            clearKind(kind);
            bare[kind] = std::min(bare[kind], timed(bareWalks[kind]));
            scans[kind] = std::min(scans[kind], timed(scanners[kind]));
        }
    }
    double memoryAfterScans = peakMegabytes();

    line("CLSID", scans[0], bare[0], Findings.InvalidClsids.size());
    line("ProgID", scans[1], bare[1], Findings.InvalidProgIds.size());
    line("TypeLib", scans[2], bare[2], Findings.InvalidTypeLibs.size());
    line("Interface", scans[3], bare[3], Findings.InvalidInterfaces.size());
    double scanTotal = scans[0] + scans[1] + scans[2] + scans[3];
    double bareTotal = bare[0] + bare[1] + bare[2] + bare[3];
    line("all", scanTotal, bareTotal,
         Findings.InvalidClsids.size() + Findings.InvalidProgIds.size() +
             Findings.InvalidTypeLibs.size() + Findings.InvalidInterfaces.size());
    printf("peak memory %.1f MB (%.1f MB before the scans); snapshot entries %u, a record is "
           "%u bytes\n",
           memoryAfterScans, memoryBefore,
           unsigned(CurrentRollback.clsidRestore.size() + CurrentRollback.progIdRestore.size() +
                    CurrentRollback.typeLibRestore.size() +
                    CurrentRollback.interfaceRestore.size()),
           unsigned(sizeof(RegistryCommand)));

    RegOverridePredefKey(HKEY_CLASSES_ROOT, nullptr);
    RegCloseKey(scratch);
    SHDeleteKeyA(parent, scratchName);
    RegCloseKey(parent);
    LogClose();
    for (int i = 0; i < 100; ++i)
        for (const char *stem : {"server%03d.dll", "library%03d.tlb"}) {
            char name[MAX_PATH];
            snprintf(name, sizeof name, stem, i);
            DeleteFileA((files + name).c_str());
        }
    RemoveDirectoryA(files.c_str());
    DeleteFileA((std::string(ModuleDirectory) + "vantrel_log.txt").c_str());
    RemoveDirectoryA(ModuleDirectory);

    // The broken classes and libraries are found, and every ProgID and
    // interface that names a broken or missing one.
    bool expected = Findings.InvalidClsids.size() == size_t(brokenCount(classes)) &&
                    Findings.InvalidProgIds.size() == size_t(brokenCount(progIds)) &&
                    Findings.InvalidTypeLibs.size() == size_t(brokenCount(typeLibs)) &&
                    (typeLibs == 0 ||
                     Findings.InvalidInterfaces.size() == size_t(brokenCount(interfaces)));
    if (!expected)
        printf("UNEXPECTED findings: %u classes, %u ProgIDs, %u libraries, %u interfaces "
               "should be broken\n",
               unsigned(brokenCount(classes)), unsigned(brokenCount(progIds)),
               unsigned(brokenCount(typeLibs)), unsigned(brokenCount(interfaces)));
    return expected ? 0 : 1;
}
