/*
 * Reads the test service's address and the isolation flag from the environment. SetUp points the
 * program folder at the scratch folder and the redirected machine settings at the service.
 */
#include "support/vendor_service.h"

#include <cstdlib>
#include <cstring>

#include "base/globals.h"

std::string TestServer() {
    const char *address = std::getenv("VANTREL_TEST_SERVER");
    return address ? address : "";
}

bool TestNetworkIsolated() {
    const char *isolated = std::getenv("VANTREL_TEST_ISOLATED");
    return isolated && std::strcmp(isolated, "1") == 0;
}

void VendorServiceTest::SetUp() {
    server = TestServer();
    ASSERT_FALSE(server.empty()) << "run through with-service.sh (tools/test.sh does)";
    strcpy(ModuleDirectory, folder.path().c_str());
    machine.setString(SettingsKeyPath, "VendorServer", server.c_str());
}
