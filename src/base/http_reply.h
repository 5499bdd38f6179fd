// Reading what the vendor's web server sends back: the configured server
// address, the Content-Length header and the number that begins a reply. No
// Windows header: these parsers see text from the network, so they are also
// built natively with sanitizers and fuzzed.
#pragma once

#include <string>

// "http://host" or "http://host:port", optionally with one trailing "/". The
// scheme is matched without regard to case; the host is a name or a dotted
// address of letters, digits, '-' and '.'; the port is 1 to 65535 (80 when
// absent). False, with the outputs untouched, for anything else.
bool parseVendorAddress(const char *text, std::string &host, unsigned &port);

// The value of a Content-Length header: decimal digits with optional blanks
// around them, from 0 to MaxContentLength. False for anything else (empty,
// signs, other characters, numbers too large to allocate a buffer for).
const int MaxContentLength = 0x7FFFFFFE;
bool parseContentLength(const char *text, int &length);

// The decimal number at the start of a reply: leading white space skipped, an
// optional sign, then digits. 0 when there is no number or it does not fit in
// a signed 32-bit number.
int replyLeadingNumber(const char *reply);
