// The vendor service that tests/internet/with-service.sh started for this test
// program, and a fixture that points the program's settings and log at it.
#pragma once

#include <gtest/gtest.h>
#include <string>

#include "support/captured_log.h"
#include "support/registry_fixture.h"
#include "support/scratch_folder.h"

// "http://127.0.0.1:port" of the running service; "" when none was started.
std::string TestServer();
// Whether the test runs in a network namespace with nothing but loopback, so
// that looking up an unknown name asks no name server.
bool TestNetworkIsolated();

class VendorServiceTest : public ::testing::Test {
  protected:
    void SetUp() override;
    // The log so far, as the file holds it ("\r\n" line ends).
    std::string logText() const { return log.bytes(); }
    // The service address followed by `path`.
    std::string url(const char *path) const { return server + path; }

    std::string server;
    ScratchFolder folder;
    RegistryOverride machine{HKEY_LOCAL_MACHINE};
    CapturedLog log;
};
