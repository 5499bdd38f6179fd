#include "update/update_check.h"

// No update service is wired in yet: the check ends at once and changes
// nothing, neither the button nor the settings.
DWORD WINAPI UpdateCheckThread(void *) {
    return 0;
}
