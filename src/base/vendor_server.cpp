#include "base/vendor_server.h"

#include "base/globals.h"
#include "base/http_reply.h"
#include "base/registry_value.h"

const char DefaultVendorServer[] = "http://www.kestrova.com";

namespace {

// The setting when it parses, else the built-in address; a mistyped setting
// must not leave the program without a server.
std::string configuredAddress(std::string &host, unsigned &port) {
    RegStringValue setting(HKEY_LOCAL_MACHINE, SettingsKeyPath, "VendorServer", "");
    setting.noWriteBack = true;
    if (parseVendorAddress(setting.value.c_str(), host, port)) {
        std::string address = setting.value;
        if (address.back() == '/')
            address.pop_back();
        return address;
    }
    parseVendorAddress(DefaultVendorServer, host, port);
    return DefaultVendorServer;
}

} // namespace

std::string VendorServerAddress() {
    std::string host;
    unsigned port;
    return configuredAddress(host, port);
}

std::string VendorUrl(const char *path) {
    return VendorServerAddress() + path;
}

std::string VendorHostName() {
    std::string host;
    unsigned port;
    configuredAddress(host, port);
    return host;
}
