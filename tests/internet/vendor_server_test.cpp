/*
 * Checks that a VendorServer value under the machine settings key replaces the built-in server
 * address, and that the address, the host name and the URLs built by VendorUrl all follow
 * whichever address is chosen.
 */
#include <gtest/gtest.h>

#include "base/globals.h"
#include "base/vendor_server.h"
#include "support/registry_fixture.h"

namespace {

TEST(VendorServer, SettingOverridesTheBuiltInAddress) {
    struct Case {
        const char *setting; // null: no value
        const char *address;
        const char *host;
    };
    // A trailing slash is dropped from a usable value, while an ftp address or an empty string
    // falls back to the default address.
    const Case cases[] = {
        {nullptr, DefaultVendorServer, "www.kestrova.com"},
        {"http://127.0.0.1:8080", "http://127.0.0.1:8080", "127.0.0.1"},
        {"http://vendor.test/", "http://vendor.test", "vendor.test"},
        {"ftp://vendor.test", DefaultVendorServer, "www.kestrova.com"}, // not usable
        {"", DefaultVendorServer, "www.kestrova.com"},
    };
    for (const Case &c : cases) {
        // A fresh override of HKEY_LOCAL_MACHINE for each case keeps one case's value out of the
        // next.
        RegistryOverride machine(HKEY_LOCAL_MACHINE);
        if (c.setting)
            machine.setString(SettingsKeyPath, "VendorServer", c.setting);
        EXPECT_EQ(VendorServerAddress(), c.address) << (c.setting ? c.setting : "(none)");
        EXPECT_EQ(VendorHostName(), c.host) << (c.setting ? c.setting : "(none)");
        EXPECT_EQ(VendorUrl("/utilities/startup.txt"),
                  std::string(c.address) + "/utilities/startup.txt");
        // Reading the setting creates nothing.
        EXPECT_EQ(machine.keyExists(SettingsKeyPath), c.setting != nullptr);
    }
}

} // namespace
