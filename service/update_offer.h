// The update service: static files the vendor puts on the server. The answer
// file (made offline by tools/sign-update.sh) goes to programs older than the
// version it states, "UPTODATE" to the others; the installers are served as
// they are. The service holds no key and signs nothing.
#pragma once

#include <string>

namespace httplib {
class Server;
}

struct UpdateOffer {
    std::string answerFile;  // the signed answer line; "" = always "UPTODATE"
    std::string filesFolder; // served at "/update/" + a file's name; "" = none
    bool misbehave = false;
};

// Dotted version numbers compared field by field; missing fields count as 0.
int compareVersions(const std::string &a, const std::string &b);

// The "version=" word of an answer line; "" when there is none.
std::string answerVersion(const std::string &answer);

// "/update/check.asp", the files, and with `misbehave` the broken update
// answers under "/misbehave/update/" (docs in service/README.md).
void addUpdateEndpoints(httplib::Server &server, const UpdateOffer &offer);
