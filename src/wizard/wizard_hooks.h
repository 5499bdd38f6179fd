// The two seams of the wizard that tests replace: a test must never ping the
// Internet or open a browser. Both default to the real thing.
#pragma once

// One ping of the vendor's server; true when it answered.
extern bool (*ProbeConnection)();
// Opens a web address in the user's default browser.
extern void (*OpenInBrowser)(const char *address);
