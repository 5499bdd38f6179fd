#include "update_offer.h"

#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>

#include <httplib.h>

namespace {

// Installer-like bytes of any size for the tests: "MZ" and a pattern.
std::string generatedInstaller(size_t size) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 7 + 13) & 0xff);
    if (size >= 2) {
        bytes[0] = 'M';
        bytes[1] = 'Z';
    }
    return bytes;
}

// An address on this host for a path, as the client reached it.
std::string onThisHost(const httplib::Request &q, const std::string &path) {
    return "http://" + q.get_header_value("Host") + path;
}

void serveBytes(httplib::Response &r, const std::string &bytes) {
    r.set_content(bytes, "application/octet-stream");
    r.set_header("Cache-Control", "no-cache");
}

const size_t LargestGenerated = 1000000;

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

bool UpdateOffer::prepare(const std::string &installerFile, const std::string &signingKey,
                          std::string &error) {
    if (!installerFile.empty()) {
        std::ifstream file(installerFile, std::ios::binary);
        if (!file) {
            error = "cannot read the installer " + installerFile;
            return false;
        }
        std::ostringstream bytes;
        bytes << file.rdbuf();
        installer = bytes.str();
        size_t slash = installerFile.find_last_of('/');
        installerName =
            slash == std::string::npos ? installerFile : installerFile.substr(slash + 1);
    }
    if (!signingKey.empty() && !key.load(signingKey, error))
        return false;
    return true;
}

void addUpdateEndpoints(httplib::Server &server, UpdateOffer &offer) {
    server.Get("/update/check.asp", [&offer](const httplib::Request &q, httplib::Response &r) {
        std::string address = offer.installerUrl;
        if (address.empty() && !offer.installerName.empty())
            address = "/update/" + offer.installerName;
        bool newer = !offer.latestVersion.empty() && !address.empty() &&
                     compareVersions(q.get_param_value("ver"), offer.latestVersion) < 0;
        std::string answer = "UPTODATE";
        if (newer) {
            answer = address[0] == '/' ? onThisHost(q, address) : address;
            // Without an installer here there is nothing to sign: the
            // program then refuses the update.
            std::string signature = offer.installer.empty() ? "" : offer.key.sign(offer.installer);
            if (!signature.empty())
                answer += " " + signature;
        }
        r.set_content(answer, "text/plain");
        r.set_header("Cache-Control", "no-cache");
    });
    if (!offer.installerName.empty())
        server.Get("/update/" + offer.installerName,
                   [&offer](const httplib::Request &, httplib::Response &r) {
                       serveBytes(r, offer.installer);
                   });
    if (!offer.misbehave)
        return;

    // Installers of a given size, and the same with one byte changed.
    server.Get(
        R"(/misbehave/installer/(\d{1,7}))", [](const httplib::Request &q, httplib::Response &r) {
            size_t size = std::min<size_t>(std::atol(q.matches[1].str().c_str()), LargestGenerated);
            serveBytes(r, generatedInstaller(size));
        });
    server.Get("/misbehave/installer-tampered", [&offer](const httplib::Request &,
                                                         httplib::Response &r) {
        std::string bytes = offer.installer.empty() ? generatedInstaller(3000) : offer.installer;
        bytes[bytes.size() / 2] ^= 0x01;
        serveBytes(r, bytes);
    });
    auto installerAddress = [&offer](const httplib::Request &q) {
        return offer.installer.empty() ? onThisHost(q, "/misbehave/installer/3000")
                                       : onThisHost(q, "/update/" + offer.installerName);
    };
    auto installerBytes = [&offer]() {
        return offer.installer.empty() ? generatedInstaller(3000) : offer.installer;
    };
    // Update answers that a program must not follow, or must read carefully.
    server.Get(R"(/misbehave/update/size/(\d{1,7}))", [&offer](const httplib::Request &q,
                                                               httplib::Response &r) {
        std::string size = q.matches[1].str();
        size_t bytes = std::min<size_t>(std::atol(size.c_str()), LargestGenerated);
        r.set_content(onThisHost(q, "/misbehave/installer/" + size) + " " +
                          offer.key.sign(generatedInstaller(bytes)) + " and a few more words\r\n",
                      "text/plain");
    });
    server.Get("/misbehave/update/uptodate-words",
               [](const httplib::Request &, httplib::Response &r) {
                   r.set_content("UPTODATE, version 1.5.10.0 is the newest", "text/plain");
               });
    server.Get("/misbehave/update/garbage", [](const httplib::Request &, httplib::Response &r) {
        r.set_content("<html>Service unavailable</html>", "text/html");
    });
    server.Get("/misbehave/update/tampered",
               [&offer, installerBytes](const httplib::Request &q, httplib::Response &r) {
                   r.set_content(onThisHost(q, "/misbehave/installer-tampered") + " " +
                                     offer.key.sign(installerBytes()),
                                 "text/plain");
               });
    server.Get("/misbehave/update/other-key", [&offer, installerAddress, installerBytes](
                                                  const httplib::Request &q, httplib::Response &r) {
        // Made on first use: a new key takes a moment.
        static std::once_flag made;
        std::call_once(made, [&offer] { offer.otherKey.generate(); });
        r.set_content(installerAddress(q) + " " + offer.otherKey.sign(installerBytes()),
                      "text/plain");
    });
    server.Get("/misbehave/update/unsigned",
               [installerAddress](const httplib::Request &q, httplib::Response &r) {
                   r.set_content(installerAddress(q), "text/plain");
               });
    server.Get("/misbehave/update/bad-signature",
               [installerAddress](const httplib::Request &q, httplib::Response &r) {
                   r.set_content(installerAddress(q) + " rsa-sha256=12345xyz", "text/plain");
               });
}
