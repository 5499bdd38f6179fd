// The update service: answers "UPTODATE" or the installer's address followed
// by its signature, and serves the installer itself.
#pragma once

#include <string>

#include "update_signing.h"

namespace httplib {
class Server;
}

struct UpdateOffer {
    std::string latestVersion; // newest program version offered, e.g. 1.6.0.0
    std::string installerUrl;  // "" = "/update/" + the file's name on this host
    std::string installerName; // file name of the installer served here
    std::string installer;     // its bytes
    SigningKey key;
    bool misbehave = false;
    SigningKey otherKey; // a key nobody trusts, for the broken answers

    // Reads the installer and the key; false with a reason when either fails.
    bool prepare(const std::string &installerFile, const std::string &signingKey,
                 std::string &error);
};

// Dotted version numbers compared field by field; missing fields count as 0.
int compareVersions(const std::string &a, const std::string &b);

// "/update/check.asp", the installer, and with `misbehave` the broken update
// answers under "/misbehave/update/" (docs in service/README.md).
void addUpdateEndpoints(httplib::Server &server, UpdateOffer &offer);
