/*
 * Reads only the size of the Session Manager's PendingFileRenameOperations value; a missing key,
 * an unreadable value or an empty one gives false, otherwise the byte count is logged.
 */
#include "changes/pending_renames.h"

#include <windows.h>

#include "base/handles.h"
#include "base/log.h"

bool checkPendingRenames() {
    RegKey key;
    if (key.open(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Control\\Session Manager",
                 KEY_QUERY_VALUE) != ERROR_SUCCESS)
        return false;
    DWORD size = 0;
    if (RegQueryValueExA(key, "PendingFileRenameOperations", nullptr, nullptr, nullptr, &size) !=
        ERROR_SUCCESS)
        size = 0;
    if (size == 0)
        return false;
    LogWrite("! Pending renames, %d bytes\n", (int)size);
    return true;
}
