// vantrel-service: the vendor's web service as the program uses it. Serves the
// startup blacklist, computes receive windows, serves the speed test file at a
// chosen rate, answers update checks and shows the few pages the program
// opens in the browser. One log line per request on standard error; SIGTERM
// or SIGINT stop it cleanly.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <mutex>
#include <pthread.h>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <httplib.h>

#include "rwin_rule.h"
#include "update_offer.h"

namespace {

struct Options {
    std::string host = "127.0.0.1";
    int port = 8080;
    std::string blacklist;     // file served as the startup blacklist
    long long kbps = 2048;     // speed test rate; 0 = as fast as possible
    std::string latestVersion; // newest program version offered, e.g. 1.6.0.0
    std::string installerUrl;  // its installer's address; "/..." is on this host
    std::string installerFile; // the installer, served at "/update/" + its name and signed
    std::string signingKey;    // PEM private key the installer is signed with
    bool misbehave = false;    // test endpoints with broken replies
};

std::atomic<bool> Stopping{false};
std::mutex LogMutex;

void usage() {
    std::fprintf(stderr,
                 "usage: vantrel-service [--host ADDR] [--port N (0 = any free)]\n"
                 "         [--blacklist FILE] [--rate dialup|dsl|lan|KBIT]\n"
                 "         [--latest-version X.Y.Z.W] [--installer FILE] [--installer-url URL]\n"
                 "         [--signing-key PEM] [--misbehave]\n");
}

bool parseOptions(int argc, char **argv, Options &options) {
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        auto value = [&](std::string &out) {
            if (i + 1 >= argc)
                return false;
            out = argv[++i];
            return true;
        };
        std::string text;
        if (arg == "--host") {
            if (!value(options.host))
                return false;
        } else if (arg == "--port") {
            if (!value(text))
                return false;
            options.port = std::atoi(text.c_str());
        } else if (arg == "--blacklist") {
            if (!value(options.blacklist))
                return false;
        } else if (arg == "--rate") {
            if (!value(text))
                return false;
            // Presets: a 56k modem, a 2 Mbit/s DSL line, a 100 Mbit/s LAN.
            if (text == "dialup")
                options.kbps = 56;
            else if (text == "dsl")
                options.kbps = 2048;
            else if (text == "lan")
                options.kbps = 100000;
            else
                options.kbps = std::atoll(text.c_str());
        } else if (arg == "--latest-version") {
            if (!value(options.latestVersion))
                return false;
        } else if (arg == "--installer-url") {
            if (!value(options.installerUrl))
                return false;
        } else if (arg == "--installer") {
            if (!value(options.installerFile))
                return false;
        } else if (arg == "--signing-key") {
            if (!value(options.signingKey))
                return false;
        } else if (arg == "--misbehave") {
            options.misbehave = true;
        } else {
            return false;
        }
    }
    return options.port >= 0 && options.port <= 65535 && options.kbps >= 0;
}

std::string htmlEscape(const std::string &text) {
    std::string out;
    for (char c : text) {
        switch (c) {
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '&':
            out += "&amp;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

std::string page(const std::string &title, const std::string &body) {
    return "<!DOCTYPE html>\n<html><head><meta charset=\"windows-1252\"><title>" +
           htmlEscape(title) + "</title></head>\n<body><h1>" + htmlEscape(title) + "</h1>\n" +
           body + "\n</body></html>\n";
}

int intParam(const httplib::Request &request, const char *name) {
    if (!request.has_param(name))
        return 0;
    std::string text = request.get_param_value(name);
    char *end = nullptr;
    long value = std::strtol(text.c_str(), &end, 10);
    if (end == text.c_str() || value < -1000000000L || value > 1000000000L)
        return 0;
    return static_cast<int>(value);
}

// Sleeps up to `ms`, waking early when the service stops.
void pause(long long ms) {
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!Stopping && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min<long long>(ms, 10)));
}

// The speed test file: generated bytes, paced so that they leave at `kbps`.
// `size` 0 chooses a size that keeps a transfer busy for about 8 s, past the
// program's 5.5 s window.
void serveSpeedTest(httplib::Response &response, long long kbps, long long size) {
    long long bytesPerSecond = kbps * 1000 / 8;
    if (size <= 0)
        size = kbps == 0 ? 64LL << 20 : std::max<long long>(bytesPerSecond * 8, 65536);
    auto start = std::make_shared<std::chrono::steady_clock::time_point>();
    response.set_content_provider(
        static_cast<size_t>(size), "image/jpeg",
        [size, bytesPerSecond, start](size_t offset, size_t, httplib::DataSink &sink) {
            if (offset == 0)
                *start = std::chrono::steady_clock::now();
            static const std::string block(4096, '\xA5');
            size_t n = std::min(block.size(), static_cast<size_t>(size) - offset);
            if (bytesPerSecond > 0) {
                // Not before the moment these bytes are due at the rate.
                auto due = *start + std::chrono::microseconds(static_cast<long long>(
                                        (offset + n) * 1000000.0 / bytesPerSecond));
                auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(
                    due - std::chrono::steady_clock::now());
                if (wait.count() > 0)
                    pause(wait.count());
            }
            return !Stopping && sink.write(block.data(), n);
        });
    response.set_header("Cache-Control", "no-cache");
}

// Replies that break the rules, for the program's tests. Each is bounded in
// size and time.
void addMisbehavingEndpoints(httplib::Server &server) {
    server.Get("/misbehave/empty", [](const httplib::Request &, httplib::Response &r) {
        r.set_content("", "text/plain");
    });
    server.Get("/misbehave/text", [](const httplib::Request &, httplib::Response &r) {
        r.set_content("not a number\n", "text/plain");
    });
    // A blacklist of blank and white-space-only lines: no pattern at all.
    server.Get("/misbehave/blank-lines", [](const httplib::Request &, httplib::Response &r) {
        r.set_content("\r\n   \r\n\t\n\n", "text/plain");
    });
    server.Get("/misbehave/huge", [](const httplib::Request &, httplib::Response &r) {
        std::string body;
        while (body.size() < 1000000)
            body += "1234567890";
        r.set_content(body, "text/plain");
    });
    // Ends by closing the connection, without a length or chunks.
    server.Get("/misbehave/no-length", [](const httplib::Request &, httplib::Response &r) {
        r.set_content_provider("text/plain", [](size_t offset, httplib::DataSink &sink) {
            if (offset == 0)
                sink.write("64240\n", 6);
            else
                sink.done();
            return true;
        });
    });
    // Announces 1000 bytes, sends 100 and closes.
    server.Get("/misbehave/short", [](const httplib::Request &, httplib::Response &r) {
        r.set_content_provider(1000, "text/plain",
                               [](size_t offset, size_t, httplib::DataSink &sink) {
                                   if (offset > 0)
                                       return false;
                                   std::string part(100, 's');
                                   sink.write(part.data(), part.size());
                                   return true;
                               });
        r.set_header("Connection", "close");
    });
    // Announces 100 bytes and sends 1000.
    server.Get("/misbehave/long", [](const httplib::Request &, httplib::Response &r) {
        r.set_content_provider(100, "text/plain", [](size_t, size_t, httplib::DataSink &sink) {
            std::string body(100, 'l');
            body += std::string(900, 'X');
            sink.write(body.data(), body.size());
            return true;
        });
        r.set_header("Connection", "close");
    });
    // Announces more than it can allocate, sends a little and closes.
    server.Get("/misbehave/huge-length", [](const httplib::Request &, httplib::Response &r) {
        r.set_content_provider(3000000000u, "text/plain",
                               [](size_t offset, size_t, httplib::DataSink &sink) {
                                   if (offset > 0)
                                       return false;
                                   sink.write("4096\n", 5);
                                   return true;
                               });
        r.set_header("Connection", "close");
    });
    // Sends the first bytes, then nothing for ?seconds=N (default 30).
    server.Get("/misbehave/stall", [](const httplib::Request &q, httplib::Response &r) {
        int seconds = q.has_param("seconds") ? intParam(q, "seconds") : 30;
        seconds = std::max(0, std::min(seconds, 120));
        r.set_content_provider(100000, "application/octet-stream",
                               [seconds](size_t offset, size_t, httplib::DataSink &sink) {
                                   if (offset > 0) {
                                       pause(seconds * 1000LL);
                                       return false;
                                   }
                                   std::string part(1000, 'z');
                                   sink.write(part.data(), part.size());
                                   return true;
                               });
        r.set_header("Connection", "close");
    });
}

void addEndpoints(httplib::Server &server, const Options &options) {
    server.Get(
        "/utilities/startup.txt", [&options](const httplib::Request &, httplib::Response &r) {
            std::ifstream file(options.blacklist, std::ios::binary);
            if (options.blacklist.empty() || !file) {
                r.status = 404;
                r.set_content(page("Not found", "<p>No blacklist is configured.</p>"), "text/html");
                return;
            }
            std::ostringstream content;
            content << file.rdbuf();
            r.set_content(content.str(), "text/plain");
            r.set_header("Cache-Control", "no-cache");
        });

    server.Get("/utilities/rwin.asp", [&options](const httplib::Request &q, httplib::Response &r) {
        // For tests: a previous window of -1 to -4 asks for a broken answer.
        static const char *const broken[] = {"0", "-5", "abc", ""};
        int previous = intParam(q, "prevRWIN");
        if (options.misbehave && previous <= -1 && previous >= -4) {
            r.set_content(broken[-previous - 1], "text/plain");
            return;
        }
        RwinQuery query;
        query.lanSpeed = q.get_param_value("LanSpeed");
        query.lbspeed = intParam(q, "lbspeed");
        query.ubspeed = intParam(q, "ubspeed");
        query.download = intParam(q, "download");
        query.ping = intParam(q, "ping");
        query.os = q.get_param_value("os");
        r.set_content(std::to_string(recommendedRwin(query)), "text/plain");
        r.set_header("Cache-Control", "no-cache");
    });

    server.Get("/bwimg/b8354137.jpg", [&options](const httplib::Request &q, httplib::Response &r) {
        // ?kbps=N and ?size=BYTES let one service offer several files to a
        // test; the size is at most 64 MiB.
        long long kbps = q.has_param("kbps") ? intParam(q, "kbps") : options.kbps;
        long long size = std::min<long long>(intParam(q, "size"), 64LL << 20);
        serveSpeedTest(r, std::max(0LL, kbps), size);
    });

    server.Get("/store/service.asp", [](const httplib::Request &q, httplib::Response &r) {
        std::string affiliate = q.get_param_value("Affiliate");
        r.set_content(page("Kestrova Vantrel support",
                           "<p>Questions about Kestrova Vantrel? Write to the support team "
                           "and quote your partner code: <b>" +
                               htmlEscape(affiliate.empty() ? "none" : affiliate) + "</b>.</p>"),
                      "text/html");
    });

    server.Get("/tralvisk/SWDetail.asp", [](const httplib::Request &q, httplib::Response &r) {
        std::string name = q.get_param_value("fn");
        r.set_content(page("Startup program " + name,
                           "<p><b>" + htmlEscape(name) +
                               "</b> is named on the startup blacklist: it starts with Windows "
                               "and is not needed for Windows to work. Kestrova Vantrel can "
                               "disable it, and undo that later.</p>"),
                      "text/html");
    });

    server.Get("/", [](const httplib::Request &, httplib::Response &r) {
        r.set_content(page("Kestrova Vantrel",
                           "<p>Kestrova Vantrel checks a PC for junk files, broken "
                           "registrations, unwanted startup programs and untuned Internet "
                           "settings, and undoes every change on request.</p>"
                           "<p><a href=\"/store/service.asp\">Support</a></p>"),
                      "text/html");
    });

    if (options.misbehave)
        addMisbehavingEndpoints(server);

    // Errors get a small page of their own, with a length like any answer.
    server.set_error_handler([](const httplib::Request &q, httplib::Response &r) {
        std::string title = std::to_string(r.status) + (r.status == 404 ? " Not found" : " Error");
        r.set_content(page(title, "<p>" + htmlEscape(q.path) + "</p>"), "text/html");
    });
}

// A decoded request text as it goes into the log: control characters
// (a line break above all) written as "\xHH", so that no request can end
// its line and forge another.
std::string logText(const std::string &text) {
    std::string shown;
    for (unsigned char c : text) {
        if (c < 0x20 || c == 0x7F) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\x%02X", c);
            shown += escape;
        } else {
            shown += static_cast<char>(c);
        }
    }
    return shown;
}

void logRequest(const httplib::Request &q, const httplib::Response &r) {
    std::string query;
    for (const auto &p : q.params)
        query += (query.empty() ? "?" : "&") + logText(p.first) + "=" + logText(p.second);
    std::lock_guard<std::mutex> lock(LogMutex);
    std::fprintf(stderr, "%s %s %s%s %d %zu\n", q.remote_addr.c_str(), logText(q.method).c_str(),
                 logText(q.path).c_str(), query.c_str(), r.status,
                 r.content_length_ ? r.content_length_ : r.body.size());
    std::fflush(stderr);
}

} // namespace

int main(int argc, char **argv) {
    Options options;
    if (!parseOptions(argc, argv, options)) {
        usage();
        return 2;
    }
    // Signals go to one waiting thread, so the server stops from an ordinary
    // thread rather than from a signal handler.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    UpdateOffer offer;
    offer.latestVersion = options.latestVersion;
    offer.installerUrl = options.installerUrl;
    offer.misbehave = options.misbehave;
    std::string error;
    if (!offer.prepare(options.installerFile, options.signingKey, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 2;
    }

    httplib::Server server;
    addEndpoints(server, options);
    addUpdateEndpoints(server, offer);
    server.set_logger(logRequest);

    int port = options.port;
    if (port == 0) {
        port = server.bind_to_any_port(options.host);
        if (port <= 0) {
            std::fprintf(stderr, "cannot listen on %s\n", options.host.c_str());
            return 1;
        }
    } else if (!server.bind_to_port(options.host, port)) {
        std::fprintf(stderr, "cannot listen on %s:%d\n", options.host.c_str(), port);
        return 1;
    }
    std::printf("listening on http://%s:%d\n", options.host.c_str(), port);
    std::fflush(stdout);

    std::thread waiter([&server, &signals] {
        int received = 0;
        sigwait(&signals, &received);
        Stopping = true;
        server.stop();
    });
    bool served = server.listen_after_bind();
    if (!Stopping) {
        // The server ended by itself; let the waiter go.
        Stopping = true;
        pthread_kill(waiter.native_handle(), SIGTERM);
    }
    waiter.join();
    std::fprintf(stderr, "stopped\n");
    return served || Stopping ? 0 : 1;
}
