// The TCP/IP and Internet settings analysis.
#pragma once

// Fills Findings.InternetCommands and CurrentRollback.internetRestore.
void analyzeInternetSettings();
