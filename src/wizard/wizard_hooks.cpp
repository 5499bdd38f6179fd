/*
 * Binds the three test seams to their real defaults: the connection probe, ShellExecuteA's "open"
 * verb and ExitWindowsEx.
 */
#include "wizard/wizard_hooks.h"

#include <windows.h>

#include <shellapi.h>

#include "internet/connection_tests.h"

namespace {

void shellOpen(const char *address) {
    ShellExecuteA(nullptr, "open", address, nullptr, nullptr, SW_SHOWNORMAL);
}

} // namespace

bool (*ProbeConnection)() = probeConnection;
void (*OpenInBrowser)(const char *address) = shellOpen;
BOOL(WINAPI *RestartSystem)(UINT flags, DWORD reason) = ExitWindowsEx;
