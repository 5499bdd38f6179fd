// The wizard's links to work that lives elsewhere: the session files, the
// findings, the connection probe and the vendor's address. The probe and the
// browser are function pointers so that tests replace them (a test must never
// ping the Internet or open a browser).
#pragma once

#include <string>

// One ping of the vendor's server; true when it answered.
extern bool (*ProbeConnection)();
// Opens a web address in the user's default browser.
extern void (*OpenInBrowser)(const char *address);

// Loads the rollback and history files at the wizard's start; "restore" and
// "review" stay disabled while they hold no session.
void WizardLoadSessions();
// How many sessions the rollback file and the history file hold now.
int WizardRollbackSessionCount();
int WizardHistorySessionCount();

// Empties the findings before a new analysis.
void WizardResetFindings();

// "http://host[:port]" of the vendor's web server: the "VendorServer" setting,
// or the built-in address.
std::string VendorBaseAddress();
