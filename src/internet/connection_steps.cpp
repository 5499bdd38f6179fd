#include "internet/connection_steps.h"

// The connection tests are still to be written: until then nothing is
// measured, and both report failure rather than a made-up figure. They are to
// become downloadTest on the test file's address and pingHost on the host.
bool runDownloadTest(int &kbps) {
    kbps = 0;
    return false;
}

int runPing() {
    return -1;
}
