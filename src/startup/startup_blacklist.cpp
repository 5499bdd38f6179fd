#include "startup/startup_blacklist.h"

#include <windows.h>

#include <objbase.h>

#include "base/globals.h"
#include "base/handles.h"
#include "base/http_fetch.h"
#include "base/ini_file.h"
#include "base/vendor_server.h"
#include "startup/blacklist.h"
#include "startup/startup_entries.h"

namespace {

// Letter case as the current code page has it: single bytes lowered by the
// system, double-byte characters left alone.
ByteCase codePageCase() {
    ByteCase letters;
    for (int c = 0; c < 256; ++c) {
        char text[2] = {static_cast<char>(c), '\0'};
        letters.lead[c] = IsDBCSLeadByte(static_cast<BYTE>(c)) != FALSE;
        if (c && !letters.lead[c])
            CharLowerBuffA(text, 1);
        letters.lower[c] = static_cast<unsigned char>(text[0]);
    }
    return letters;
}

// Replaces the cached copy with the bytes of a good download, written beside
// it and swapped in like the INI files: a write cut short leaves the earlier
// copy whole. A copy that cannot be written is left as it was.
void storeCachedCopy(const char *data, int length) {
    std::string path = cachedBlacklistPath();
    // A read-only copy is replaced all the same.
    SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    ReplaceFileContent(path.c_str(), std::string(data, static_cast<size_t>(length)));
}

std::string readCachedCopy() {
    FileHandle file;
    if (!file.open(cachedBlacklistPath().c_str(), GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING))
        return "";
    DWORD size = GetFileSize(file.get(), nullptr);
    // No blacklist is that large: such a file is not read into memory at all.
    if (size == INVALID_FILE_SIZE || size == 0 || size > MaxCachedBlacklistSize)
        return "";
    std::string content(size, '\0');
    DWORD read = 0;
    if (!ReadFile(file.get(), &content[0], size, &read, nullptr))
        return "";
    content.resize(read);
    return content;
}

std::vector<std::string> downloadBlacklist(const std::string &url) {
    UrlDownload download(1024);
    if (!download.start(url.c_str()))
        return {};
    download.wait();
    // An error page has a length too, but it is no blacklist: it must
    // neither replace the cached copy nor give patterns.
    int received = download.received();
    if (download.status() / 100 != 2 || received <= 0 || received != download.announced() ||
        !download.data())
        return {};
    storeCachedCopy(download.data(), received);
    return parseBlacklist(download.data(), static_cast<size_t>(received));
}

} // namespace

std::string cachedBlacklistPath() {
    return std::string(ModuleDirectory) + "startup.txt";
}

bool isBlacklisted(const std::string &command, const std::vector<std::string> &blacklist) {
    static const ByteCase letters = codePageCase();
    return blacklistMatches(command, blacklist, letters);
}

void findStartupProgramsFrom(StartupLists &startup, const std::string &url) {
    std::vector<std::string> blacklist = downloadBlacklist(url);
    if (blacklist.empty()) {
        std::string cached = readCachedCopy();
        blacklist = parseBlacklist(cached.data(), cached.size());
    }
    if (blacklist.empty())
        return;
    // COM only for the shortcuts, and only on this thread while they are read.
    HRESULT com = CoInitialize(nullptr);
    collectStartupEntries(startup, [&blacklist](const std::string &command) {
        return isBlacklisted(command, blacklist);
    });
    if (SUCCEEDED(com))
        CoUninitialize();
}

void findStartupPrograms(StartupLists &startup) {
    findStartupProgramsFrom(startup, VendorUrl("/utilities/startup.txt"));
}
