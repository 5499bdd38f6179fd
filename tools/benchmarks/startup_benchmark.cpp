// Times the start-up of the program until its wizard is on screen, beside a
// baseline measured in the same run: a minimal Wizard 97 program (one page,
// nothing else) started the same way under the same Wine.
//
// "On screen" means a visible top-level window of the new process that holds
// a visible page (a child dialog). Each program is then closed as a user
// closes it (WM_CLOSE on the frame). The program runs from a copy of its
// program folder in the temporary folder, so its log and session files land
// there; it still keeps its settings under HKEY_LOCAL_MACHINE as any run does.
//
// Usage: startup_benchmark [rounds [program folder [minimal wizard]]]
//        (defaults 5, ..\..\program\ and minimal_wizard.exe beside this one)
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "measure.h"

namespace {

const DWORD Patience = 60000;

std::string ownFolder() {
    char path[MAX_PATH] = "";
    GetModuleFileNameA(nullptr, path, sizeof path);
    std::string folder = path;
    return folder.substr(0, folder.find_last_of('\\') + 1);
}

std::string withBackslash(std::string folder) {
    if (!folder.empty() && folder.back() != '\\')
        folder += '\\';
    return folder;
}

// A Unix path as Wine's drive Z: shows it; a Windows path unchanged.
std::string windowsPath(const char *path) {
    std::string text = path;
    if (text.empty() || text[0] != '/')
        return text;
    std::replace(text.begin(), text.end(), '/', '\\');
    return "Z:" + text;
}

bool copyFolder(const std::string &from, const std::string &to) {
    CreateDirectoryA(to.c_str(), nullptr);
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((from + "*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return false;
    bool ok = true;
    do {
        std::string name = found.cFileName;
        if (name == "." || name == "..")
            continue;
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            ok = copyFolder(from + name + "\\", to + name + "\\") && ok;
        else
            ok = CopyFileA((from + name).c_str(), (to + name).c_str(), FALSE) && ok;
    } while (FindNextFileA(search, &found));
    FindClose(search);
    return ok;
}

void removeFolder(const std::string &folder) {
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((folder + "*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            std::string name = found.cFileName;
            if (name == "." || name == "..")
                continue;
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                removeFolder(folder + name + "\\");
            else
                DeleteFileA((folder + name).c_str());
        } while (FindNextFileA(search, &found));
        FindClose(search);
    }
    RemoveDirectoryA(folder.c_str());
}

struct WizardSearch {
    DWORD processId;
    HWND frame;
};

BOOL CALLBACK isPage(HWND child, LPARAM param) {
    char className[16] = "";
    GetClassNameA(child, className, sizeof className);
    if (strcmp(className, "#32770") == 0 && IsWindowVisible(child)) {
        *reinterpret_cast<bool *>(param) = true;
        return FALSE;
    }
    return TRUE;
}

BOOL CALLBACK isWizard(HWND window, LPARAM param) {
    WizardSearch *search = reinterpret_cast<WizardSearch *>(param);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner != search->processId || !IsWindowVisible(window))
        return TRUE;
    bool page = false;
    EnumChildWindows(window, isPage, reinterpret_cast<LPARAM>(&page));
    if (!page)
        return TRUE;
    search->frame = window;
    return FALSE;
}

// Seconds from the start of `exe` until its wizard shows, or a negative
// number when it never does. The program is closed again before returning.
double startToWizard(const std::string &exe) {
    std::string commandLine = "\"" + exe + "\"";
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    double start = now();
    if (!CreateProcessA(exe.c_str(), &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr,
                        nullptr, &startup, &process))
        return -1;
    CloseHandle(process.hThread);
    // Idle once its first message loop waits; the wizard may still be on its
    // way then, so the windows are looked at until it shows.
    WaitForInputIdle(process.hProcess, Patience);
    WizardSearch search = {process.dwProcessId, nullptr};
    double shown = -1;
    for (;;) {
        EnumWindows(isWizard, reinterpret_cast<LPARAM>(&search));
        if (search.frame) {
            shown = now() - start;
            break;
        }
        if (now() - start > Patience / 1000.0 ||
            WaitForSingleObject(process.hProcess, 0) != WAIT_TIMEOUT)
            break;
        Sleep(1);
    }
    if (search.frame)
        PostMessageA(search.frame, WM_CLOSE, 0, 0);
    if (WaitForSingleObject(process.hProcess, 10000) != WAIT_OBJECT_0) {
        TerminateProcess(process.hProcess, 1);
        WaitForSingleObject(process.hProcess, 5000);
    }
    CloseHandle(process.hProcess);
    return shown;
}

} // namespace

int main(int argc, char **argv) {
    int rounds = argc > 1 ? atoi(argv[1]) : 5;
    std::string here = ownFolder();
    std::string programFolder =
        withBackslash(argc > 2 ? windowsPath(argv[2]) : here + "..\\..\\program\\");
    std::string minimal = argc > 3 ? windowsPath(argv[3]) : here + "minimal_wizard.exe";

    char temp[MAX_PATH];
    GetTempPathA(sizeof temp, temp);
    char copy[MAX_PATH];
    snprintf(copy, sizeof copy, "%svantrel-startup-bench-%lu\\", temp, GetCurrentProcessId());
    if (!copyFolder(programFolder, copy)) {
        printf("cannot copy the program folder %s\n", programFolder.c_str());
        removeFolder(copy);
        return 1;
    }
    std::string program = std::string(copy) + "vantrel.exe";

    // One unmeasured start of each first: both then find their files and
    // Wine's libraries cached alike. Then in turns, keeping the fastest.
    bool ok = startToWizard(minimal) >= 0 && startToWizard(program) >= 0;
    double best[2] = {1e9, 1e9};
    for (int round = 0; ok && round < rounds; ++round) {
        double times[2] = {startToWizard(minimal), startToWizard(program)};
        for (int i = 0; i < 2; ++i) {
            ok = ok && times[i] >= 0;
            best[i] = std::min(best[i], times[i]);
        }
    }
    removeFolder(copy);
    if (!ok) {
        printf("a wizard did not show within %u s\n", unsigned(Patience / 1000));
        return 1;
    }
    printf("start-up to the wizard on screen, fastest of %d:\n", rounds);
    printf("program %8.3f s   minimal Wizard 97 program %8.3f s   ratio %6.2f\n", best[1], best[0],
           best[1] / best[0]);
    return 0;
}
