/*
 * Creates a shell link file through COM. A ShellLink object gets the target path, and its
 * IPersistFile interface saves it at the wide-character form of linkPath. The result is true only
 * when Save succeeds.
 */
#include "support/shortcut.h"

#include <windows.h>

#include <objbase.h>
#include <shlobj.h>

bool CreateShortcut(const std::string &linkPath, const std::string &target) {
    // Uninitialised below only when this call succeeded, which includes the thread having been
    // initialised before.
    HRESULT com = CoInitialize(nullptr);
    bool saved = false;
    IShellLinkA *link = nullptr;
    if (SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                                   reinterpret_cast<void **>(&link)))) {
        IPersistFile *file = nullptr;
        WCHAR widePath[MAX_PATH];
        if (SUCCEEDED(link->SetPath(target.c_str())) &&
            SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void **>(&file)))) {
            if (MultiByteToWideChar(CP_ACP, 0, linkPath.c_str(), -1, widePath, MAX_PATH))
                saved = SUCCEEDED(file->Save(widePath, TRUE));
            file->Release();
        }
        link->Release();
    }
    if (SUCCEEDED(com))
        CoUninitialize();
    return saved;
}
