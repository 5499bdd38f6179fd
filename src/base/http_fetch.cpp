/*
 * Fetches over plain HTTP with WinINet. OpenHttpUrl splits a URL, connects, sets time-outs and
 * sends a GET, leaving connection and request in an HttpRequest that CloseHttpUrl or the handles'
 * destructors close. GetUrl does one read into a caller's buffer; UrlDownload runs a transfer on
 * its own thread into a buffer sized by Content-Length, calling a progress callback after each
 * chunk and once at the end. GetComputerId reads, or creates and stores, a GUID under the settings
 * key and returns it as hex.
 */
#include "base/http_fetch.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <objbase.h>
#include <wininet.h>

#include "base/globals.h"
#include "base/handles.h"
#include "base/http_reply.h"
#include "base/log.h"

namespace {

// Reload from the server, keep nothing in the cache, ask proxies for a fresh
// copy, never show WinINet's dialogs (0x84000300).
const DWORD FreshRequestFlags = INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE |
                                INTERNET_FLAG_PRAGMA_NOCACHE | INTERNET_FLAG_NO_UI;

HINTERNET openSession(const char *agent) {
    // INTERNET_OPEN_TYPE_PRECONFIG takes the proxy settings from the system configuration.
    return InternetOpenA(agent, INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
}

// The executable's name without its folder and extension.
std::string programName() {
    char path[MAX_PATH] = "";
    GetModuleFileNameA(nullptr, path, sizeof path);
    const char *name = path;
    for (const char *p = path; *p; ++p)
        if (*p == '\\' || *p == '/')
            name = p + 1;
    std::string base = name;
    size_t dot = base.rfind('.');
    // dot > 0 keeps a name that starts with its only dot: "C:\\x\\Vantrel.exe" gives "Vantrel",
    // but ".exe" stays ".exe".
    if (dot != std::string::npos && dot > 0)
        base.erase(dot);
    return base.empty() ? std::string("vantrel") : base;
}

} // namespace

bool OpenHttpUrl(HINTERNET session, const char *url, DWORD flags, DWORD timeoutMs,
                 HttpRequest &opened) {
    // Closes whatever the struct held, so one HttpRequest can be reused for many URLs.
    CloseHttpUrl(opened);
    char host[256] = "";
    char path[2048] = "";
    char extra[2048] = "";
    URL_COMPONENTSA parts = {};
    parts.dwStructSize = sizeof parts;
    parts.lpszHostName = host;
    parts.dwHostNameLength = sizeof host;
    parts.lpszUrlPath = path;
    parts.dwUrlPathLength = sizeof path;
    parts.lpszExtraInfo = extra;
    parts.dwExtraInfoLength = sizeof extra;
    // Cracking fails when a part does not fit its buffer; only the http scheme is accepted, so an
    // https address returns false.
    if (!InternetCrackUrlA(url, 0, 0, &parts) || parts.nScheme != INTERNET_SCHEME_HTTP)
        return false;
    opened.connection.reset(
        InternetConnectA(session, host, parts.nPort, nullptr, nullptr, INTERNET_SERVICE_HTTP, 0, 0));
    if (!opened.connection)
        return false;
    // Set here, before the request exists: a request takes its connection's
    // time-outs when it is created.
    for (DWORD option : {INTERNET_OPTION_CONNECT_TIMEOUT, INTERNET_OPTION_SEND_TIMEOUT,
                         INTERNET_OPTION_RECEIVE_TIMEOUT})
        InternetSetOptionA(opened.connection.get(), option, &timeoutMs, sizeof timeoutMs);
    std::string object = std::string(path[0] ? path : "/") + extra;
    opened.request.reset(HttpOpenRequestA(opened.connection.get(), "GET", object.c_str(), nullptr,
                                          nullptr, nullptr, flags, 0));
    // On failure both handles are closed, so the caller never holds a half-open request.
    if (!opened.request || !HttpSendRequestA(opened.request.get(), nullptr, 0, nullptr, 0)) {
        CloseHttpUrl(opened);
        return false;
    }
    return true;
}

void CloseHttpUrl(HttpRequest &opened) {
    opened.request.close();
    opened.connection.close();
}

bool GetUrl(const char *url, char *buffer, int maximum) {
    // The buffer is an empty string whenever false is returned.
    buffer[0] = '\0';
    InternetHandle session(openSession("Kestrova"));
    if (!session)
        return false;
    // Declared after the session, so its request and connection are closed before the session is.
    HttpRequest opened;
    if (!OpenHttpUrl(session.get(), url, FreshRequestFlags, HttpTimeoutMs, opened))
        return false;
    HINTERNET request = opened.request.get();
    LogWrite("--> GetURL %s\n", url);
    DWORD read = 0;
    // A single read of at most maximum bytes, then a terminator at buffer[read]: the buffer must
    // hold maximum + 1 bytes.
    if (maximum < 0 || !InternetReadFile(request, buffer, static_cast<DWORD>(maximum), &read))
        read = 0;
    buffer[read] = '\0';
    LogWrite("--> (returned %d chars) %s\n", static_cast<int>(read), buffer);
    // An empty body also counts as failure.
    return read > 0;
}

// A chunkLimit of zero or less puts no limit on the size of each read.
UrlDownload::UrlDownload(int chunkLimit) : chunkLimit_(chunkLimit) {}

UrlDownload::~UrlDownload() {
    // Waits for a running transfer first, so the thread never writes into a freed buffer or reads
    // a destroyed object.
    wait();
    std::free(data_);
}

void UrlDownload::setProgressCallback(UrlDownloadCallback callback, void *context) {
    callback_ = callback;
    context_ = context;
}

bool UrlDownload::start(const char *url) {
    // One transfer at a time: an earlier one finishes before its URL and counters are replaced.
    wait();
    url_ = url;
    received_ = 0;
    // The thread gets `this`, so the object must live until the transfer ends, which the
    // destructor enforces.
    thread_ = CreateThread(nullptr, 0, threadMain, this, 0, nullptr);
    return thread_ != nullptr;
}

void UrlDownload::wait() {
    if (!thread_)
        return;
    WaitForSingleObject(thread_, INFINITE);
    CloseHandle(thread_);
    thread_ = nullptr;
}

DWORD WINAPI UrlDownload::threadMain(void *self) {
    static_cast<UrlDownload *>(self)->transfer();
    return 0;
}

void UrlDownload::report(bool done) {
    if (!callback_)
        return;
    // Runs on the download thread, so the callback does too; it gets a snapshot of the counters
    // and the buffer pointer.
    UrlDownloadProgress progress = {received_, context_, data_, done, announced_};
    callback_(progress);
}

void UrlDownload::transfer() {
    std::free(data_);
    data_ = nullptr;
    received_ = 0;
    announced_ = 0;
    status_ = 0;
    InternetHandle session(openSession(programName().c_str()));
    if (!session) {
        // With no session, the only report is the final one, with nothing received.
        report(true);
        return;
    }
    HttpRequest opened;
    if (OpenHttpUrl(session.get(), url_.c_str(), INTERNET_FLAG_TRANSFER_BINARY, HttpTimeoutMs,
                    opened)) {
        HINTERNET request = opened.request.get();
        DWORD status = 0, statusSize = sizeof status;
        // status_ stays 0 when the query fails; the status does not stop the read, so an error
        // page's body is read like any other.
        if (HttpQueryInfoA(request, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status,
                           &statusSize, nullptr))
            status_ = static_cast<int>(status);
        char header[64] = "";
        DWORD size = sizeof header - 1;
        int length = 0;
        // The header's text is parsed here rather than by WinINet, which
        // takes "12abc" or "-5" as numbers.
        if (HttpQueryInfoA(request, HTTP_QUERY_CONTENT_LENGTH, header, &size, nullptr) &&
            parseContentLength(header, length))
            data_ = static_cast<char *>(std::malloc(static_cast<size_t>(length) + 1));
        if (data_) {
            data_[0] = '\0';
            announced_ = length;
            // Ends at the announced length, when no more data is available, or on a failed or
            // empty read; received_ can then fall short of announced_.
            while (received_ < announced_) {
                DWORD available = 0;
                if (!InternetQueryDataAvailable(request, &available, 0, 0) || available == 0)
                    break;
                DWORD wanted = available;
                // Example: 8000 bytes available, a 4096 limit and 1000 bytes left gives 8000, then
                // 4096, then 1000.
                if (chunkLimit_ > 0 && wanted > static_cast<DWORD>(chunkLimit_))
                    wanted = static_cast<DWORD>(chunkLimit_);
                // Never past the announced length: the buffer ends there.
                if (wanted > static_cast<DWORD>(announced_ - received_))
                    wanted = static_cast<DWORD>(announced_ - received_);
                DWORD read = 0;
                if (!InternetReadFile(request, data_ + received_, wanted, &read) || read == 0)
                    break;
                received_ += static_cast<int>(read);
                // Kept terminated so the callback can read the partial data as text.
                data_[received_] = '\0';
                report(false);
            }
        }
        CloseHttpUrl(opened);
    }
    // Each transfer ends with exactly one report marked done, whether or not any bytes arrived.
    report(true);
}

std::string GetComputerId() {
    GUID id;
    bool found = false;
    RegKey key;
    if (key.open(HKEY_LOCAL_MACHINE, SettingsKeyPath) == ERROR_SUCCESS) {
        DWORD type = 0;
        // A stored value of any size other than 16 bytes counts as missing and is replaced.
        DWORD size = sizeof id;
        found = RegQueryValueExA(key, "ComputerId", nullptr, &type, reinterpret_cast<BYTE *>(&id),
                                 &size) == ERROR_SUCCESS &&
                size == sizeof id;
    }
    if (!found) {
        if (CoCreateGuid(&id) != S_OK)
            std::memset(&id, 0, sizeof id);
        // Reopening with write access closes the read handle first; RegFlushKey writes the new
        // value to disk at once.
        if (key.create(HKEY_LOCAL_MACHINE, SettingsKeyPath, KEY_WRITE) == ERROR_SUCCESS) {
            RegSetValueExA(key, "ComputerId", 0, REG_BINARY, reinterpret_cast<const BYTE *>(&id),
                           sizeof id);
            RegFlushKey(key);
        }
    }
    char text[33];
    // 32 lower-case hex digits with no dashes, in field order; the 33-byte buffer holds them and
    // the terminator.
    std::snprintf(text, sizeof text, "%08lx%04x%04x%02x%02x%02x%02x%02x%02x%02x%02x",
                  static_cast<unsigned long>(id.Data1), id.Data2, id.Data3, id.Data4[0],
                  id.Data4[1], id.Data4[2], id.Data4[3], id.Data4[4], id.Data4[5], id.Data4[6],
                  id.Data4[7]);
    return text;
}
