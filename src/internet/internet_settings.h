// The TCP/IP and Internet settings analysis: each setting is compared with
// the value recommended for the user's connection, the receive window coming
// from the vendor's web service.
#pragma once

#include <string>
#include <vector>

#include "analysis/findings.h"

// What the analysis goes by.
struct InternetSettingsInputs {
    int connectionType = 0; // 1 dial-up, 2 cable or DSL, 3 point-to-point
    int maxRateChoice = 0;  // 0..4, the speed class
    int downloadKbps = 0;
    int uploadKbps = 0;
    int pingMs = 0;
    bool connectionFailed = false; // then the service is not asked
};

// The request of the receive-window service, in the format it expects.
std::string rwinRequestUrl(const InternetSettingsInputs &inputs, const char *osCodeName,
                           int previousRwin, const char *computerId);

// The whole step on explicit inputs: appends one change per differing
// setting to `commands` and its undo to `restore`, and writes the log.
void analyzeInternetSettings(const InternetSettingsInputs &inputs,
                             std::vector<RegistryCommand> &commands,
                             std::vector<RegistryCommand> &restore);

// The analysis step: Findings and the introduction page's choices in,
// Findings.InternetCommands and CurrentRollback.internetRestore out.
void analyzeInternetSettings();
