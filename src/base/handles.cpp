/*
 * Out-of-line parts of the handle wrappers: the optional-function look-up, which uses an already
 * loaded module first, and closing an Internet handle.
 */
#include "base/handles.h"

#include <wininet.h>

FARPROC FindSystemFunction(const char *library, const char *name) {
    HMODULE module = GetModuleHandleA(library);
    if (!module)
        module = LoadLibraryA(library);
    return module ? GetProcAddress(module, name) : nullptr;
}

void InternetHandle::close() {
    if (handle_)
        InternetCloseHandle(handle_);
    handle_ = nullptr;
}
