// The two connection measurements of the analysis, against the vendor's
// server: the download test on its test file "/bwimg/b8354137.jpg", and one
// ping of its host.
#pragma once

// True with the rate in kbit/s when a rate was measured; kbps is 0 otherwise.
bool runDownloadTest(int &kbps);
// The round-trip time in ms (0 or more) or a negative error code.
int runPing();
