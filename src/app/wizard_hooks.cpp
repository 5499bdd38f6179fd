#include "app/wizard_hooks.h"

#include <windows.h>

#include <shellapi.h>

#include "app/globals.h"
#include "app/registry_value.h"

namespace {

bool connectionAnswers() {
    return true;
}

void shellOpen(const char *address) {
    ShellExecuteA(nullptr, "open", address, nullptr, nullptr, SW_SHOWNORMAL);
}

} // namespace

bool (*ProbeConnection)() = connectionAnswers;
void (*OpenInBrowser)(const char *address) = shellOpen;

void WizardLoadSessions() {}
int WizardRollbackSessionCount() {
    return 0;
}
int WizardHistorySessionCount() {
    return 0;
}

void WizardResetFindings() {}

std::string VendorBaseAddress() {
    RegStringValue server(HKEY_LOCAL_MACHINE, SettingsKeyPath, "VendorServer", "");
    server.noWriteBack = true;
    if (server.value.empty())
        return "http://www.kestrova.com";
    return server.value;
}
