/*
 * Connects the wizard to its outside work: the probe and browser pointers start at the real ping
 * and a ShellExecute "open", and the session, findings and address calls forward to code
 * elsewhere.
 */
#include "app/wizard_hooks.h"

#include <windows.h>

#include <shellapi.h>

#include "app/globals.h"
#include "app/vendor_server.h"
#include "changes/session_files.h"
#include "internet/connection_tests.h"

namespace {

void shellOpen(const char *address) {
    ShellExecuteA(nullptr, "open", address, nullptr, nullptr, SW_SHOWNORMAL);
}

} // namespace

bool (*ProbeConnection)() = probeConnection;
void (*OpenInBrowser)(const char *address) = shellOpen;

void WizardLoadSessions() { loadSessionFilesAtStartup(); }
int WizardRollbackSessionCount() { return static_cast<int>(rollbackSessions.size()); }
int WizardHistorySessionCount() { return static_cast<int>(historySessions.size()); }

void WizardResetFindings() { Findings.reset(); }

std::string VendorBaseAddress() { return VendorServerAddress(); }
