// HTTP GET from the vendor's web server through WinINet, so the user's proxy
// settings apply: a short request answered into a caller's buffer, a transfer
// of a document of announced length on a thread of its own, and the computer
// identifier sent with the receive-window query.
#pragma once

#include <string>
#include <windows.h>

#include "base/handles.h"

// Fetches `url` with one read of at most `maximum` bytes into `buffer`, which
// holds maximum + 1 bytes and is zero-terminated after what was read. Logs the
// request and the answer. True when at least one byte arrived.
bool GetUrl(const char *url, char *buffer, int maximum);

// What a transfer reports to its progress callback, on the transfer thread.
struct UrlDownloadProgress {
    int received;
    void *context; // the caller's value, typically a window to update
    const char *data;
    bool done;
    int announced;
};
typedef void (*UrlDownloadCallback)(const UrlDownloadProgress &progress);

// A transfer of a document with a Content-Length into memory. Without that
// header nothing is received; a longer body is cut at the announced length.
class UrlDownload {
  public:
    explicit UrlDownload(int chunkLimit); // largest read; 0 = no limit
    ~UrlDownload();                       // waits for a running transfer
    UrlDownload(const UrlDownload &) = delete;
    UrlDownload &operator=(const UrlDownload &) = delete;

    void setProgressCallback(UrlDownloadCallback callback, void *context);
    // Starts the transfer thread (after waiting for a previous one).
    bool start(const char *url);
    // Blocks until the transfer thread has ended.
    void wait();

    // Zero-terminated after the bytes received; null before a transfer.
    const char *data() const { return data_; }
    int received() const { return received_; }
    int announced() const { return announced_; }
    // The server's HTTP status code (200, 404, ...); 0 when none arrived.
    int status() const { return status_; }

  private:
    static DWORD WINAPI threadMain(void *self);
    void transfer();
    void report(bool done);

    std::string url_;
    int chunkLimit_;
    char *data_ = nullptr;
    int received_ = 0;
    int announced_ = 0;
    int status_ = 0;
    UrlDownloadCallback callback_ = nullptr;
    void *context_ = nullptr;
    HANDLE thread_ = nullptr;
};

// This machine's identifier: 32 lower-case hexadecimal digits of a GUID kept
// as 16 raw bytes in the settings value "ComputerId", created on first use.
std::string GetComputerId();

// Longest wait for the server to connect or to send the next bytes, so that a
// stalled server cannot hold a worker for long.
const DWORD HttpTimeoutMs = 10000;

// An HTTP GET opened through WinINet: the connection and the request handle,
// both closed when it goes (the request first).
struct HttpRequest {
    InternetHandle connection;
    InternetHandle request;
};
// Opens an "http://" URL like InternetOpenUrl, with `flags` on the request,
// but with connect, send and receive time-outs of `timeoutMs` that hold for
// every read (some WinINet versions ignore a session's time-outs for
// InternetOpenUrl). The request has been sent; any HTTP status counts.
bool OpenHttpUrl(void *session, const char *url, DWORD flags, DWORD timeoutMs, HttpRequest &opened);
// Closes the request and its connection before the owner goes.
void CloseHttpUrl(HttpRequest &opened);
