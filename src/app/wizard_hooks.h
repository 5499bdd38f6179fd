// The wizard's links to work that lives elsewhere: the session files, the
// findings, the connection probe and the vendor's address. Each has a plain
// stand-in here until its subsystem provides it; the probe and the browser are
// function pointers so that tests replace them (a test must never ping the
// Internet or open a browser).
#pragma once

#include <string>

// One ping of the vendor's server; true when it answered. Stand-in: true.
extern bool (*ProbeConnection)();
// Opens a web address in the user's default browser.
extern void (*OpenInBrowser)(const char *address);

// Loads the rollback and history files at the wizard's start. Stand-in: no
// sessions, so that "restore" and "review" stay disabled.
void WizardLoadSessions();
// How many sessions the rollback file and the history file hold now.
int WizardRollbackSessionCount();
int WizardHistorySessionCount();

// Empties the findings before a new analysis. Stand-in: nothing to empty.
void WizardResetFindings();

// "http://host[:port]" of the vendor's web server: the "VendorServer" setting,
// or the built-in address.
std::string VendorBaseAddress();
