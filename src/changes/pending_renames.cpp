#include "changes/pending_renames.h"

#include <windows.h>

#include "base/log.h"

bool checkPendingRenames() {
    HKEY key;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Control\\Session Manager", 0,
                      KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
        return false;
    DWORD size = 0;
    if (RegQueryValueExA(key, "PendingFileRenameOperations", nullptr, nullptr, nullptr, &size) !=
        ERROR_SUCCESS)
        size = 0;
    RegCloseKey(key);
    if (size == 0)
        return false;
    LogWrite("! Pending renames, %d bytes\n", (int)size);
    return true;
}
