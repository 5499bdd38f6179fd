/*
 * Runs the download test and one ping against addresses built from the vendor's server name.
 */
#include "internet/connection_steps.h"

#include "base/vendor_server.h"
#include "internet/connection_tests.h"

bool runDownloadTest(int &kbps) {
    return downloadTest(VendorUrl(DownloadTestPath).c_str(), kbps);
}

int runPing() {
    return pingHost(VendorHostName().c_str());
}
