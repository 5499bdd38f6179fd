/*
 * Registers the update endpoints on an httplib server. The check answer and the downloads are read
 * from disk on every request, so the offer follows whatever the vendor last placed there. The
 * check compares the caller's "ver" parameter with the version stated on the answer file's first
 * line and sends that line only to older callers. The lambdas capture `offer` by reference, so it
 * must outlive the server.
 */
#include "update_offer.h"

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include <httplib.h>

namespace {

// The whole file, read anew on each request so that the vendor can replace
// it without a restart; false when it cannot be read.
bool readFile(const std::string &path, std::string &bytes) {
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return false;
    std::ostringstream content;
    content << file.rdbuf();
    bytes = content.str();
    return true;
}

// A plain file name: no folder part, nothing hidden.
bool plainName(const std::string &name) {
    if (name.empty() || name[0] == '.' || name.size() > 200)
        return false;
    for (char c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-' && c != '_')
            return false;
    return true;
}

void noCache(httplib::Response &r) {
    r.set_header("Cache-Control", "no-cache");
}

} // namespace

int compareVersions(const std::string &a, const std::string &b) {
    std::istringstream sa(a), sb(b);
    for (int i = 0; i < 4; ++i) {
        long x = 0, y = 0;
        std::string fa, fb;
        if (std::getline(sa, fa, '.'))
            x = std::atol(fa.c_str());
        if (std::getline(sb, fb, '.'))
            y = std::atol(fb.c_str());
        if (x != y)
            return x < y ? -1 : 1;
    }
    return 0;
}

std::string answerVersion(const std::string &answer) {
    // Only the first line counts, cut at the first CR or LF, and its words are split on
    // whitespace. So "a version=2.1 b" yields "2.1", and a version= on a later line is never seen.
    std::istringstream words(answer.substr(0, answer.find_first_of("\r\n")));
    std::string word;
    while (words >> word)
        if (word.compare(0, 8, "version=") == 0)
            return word.substr(8);
    return "";
}

void addUpdateEndpoints(httplib::Server &server, const UpdateOffer &offer) {
    server.Get("/update/check.asp", [&offer](const httplib::Request &q, httplib::Response &r) {
        std::string answer;
        if (offer.answerFile.empty() || !readFile(offer.answerFile, answer)) {
            r.set_content("UPTODATE", "text/plain");
        } else if (answerVersion(answer).empty()) {
            // A broken answer file must not pass for "no update".
            r.status = 500;
            r.set_content("the answer file states no version", "text/plain");
        } else if (compareVersions(q.get_param_value("ver"), answerVersion(answer)) < 0) {
            r.set_content(answer, "text/plain");
        } else {
            r.set_content("UPTODATE", "text/plain");
        }
        noCache(r);
    });
    server.Get(R"(/update/([^/]+))", [&offer](const httplib::Request &q, httplib::Response &r) {
        std::string name = q.matches[1].str(), bytes;
        // plainName admits no separator and no leading dot, so the joined path cannot leave
        // filesFolder; each refusal or failed read is a bare 404.
        if (offer.filesFolder.empty() || !plainName(name) ||
            !readFile(offer.filesFolder + "/" + name, bytes)) {
            r.status = 404;
            return;
        }
        r.set_content(bytes, name.size() > 4 && name.compare(name.size() - 4, 4, ".txt") == 0
                                 ? "text/plain"
                                 : "application/octet-stream");
        noCache(r);
    });
    if (!offer.misbehave)
        return;

    // Update answers that a program must read carefully.
    server.Get("/misbehave/update/uptodate-words",
               [](const httplib::Request &, httplib::Response &r) {
                   r.set_content("UPTODATE, version 1.5.10.0 is the newest", "text/plain");
               });
    server.Get("/misbehave/update/garbage", [](const httplib::Request &, httplib::Response &r) {
        r.set_content("<html>Service unavailable</html>", "text/html");
    });
}
