// The vendor's web server: one base address ("http://host[:port]") that every
// service path is built on, and whose bare host name the ping test uses. Built
// in, and overridable without rebuilding by the text value "VendorServer" in
// the settings key.
#pragma once

#include <string>

extern const char DefaultVendorServer[];

// The configured address without a trailing "/": the "VendorServer" setting
// when it is a valid "http://host[:port]" address, else the built-in one.
// Reading it creates nothing in the registry.
std::string VendorServerAddress();
// The address followed by `path` (which starts with "/").
std::string VendorUrl(const char *path);
// The bare host name (or dotted address) of the server.
std::string VendorHostName();
