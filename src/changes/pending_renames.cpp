#include "changes/pending_renames.h"

#include <windows.h>

#include "app/log.h"

void checkPendingRenames() {
    HKEY key;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Control\\Session Manager", 0,
                      KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
        return;
    DWORD size = 0;
    if (RegQueryValueExA(key, "PendingFileRenameOperations", nullptr, nullptr, nullptr, &size) !=
        ERROR_SUCCESS)
        size = 0;
    RegCloseKey(key);
    if (size != 0)
        LogWrite("! Pending renames, %d bytes\n", (int)size);
}
