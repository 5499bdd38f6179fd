#include "update/update_check.h"

#include <cstdio>
#include <shellapi.h>

#include "base/globals.h"
#include "base/http_fetch.h"
#include "base/language_file.h"
#include "base/log.h"
#include "base/registry_value.h"
#include "base/schedule.h"
#include "base/vendor_server.h"
#include "update/update_signature.h"
#include "update/update_texts.h"

namespace {

int showMessageBox(const char *text, UINT style) {
    return MessageBoxA(nullptr, text, ProductCaption, style);
}

bool openInstaller(const char *path) {
    return reinterpret_cast<INT_PTR>(
               ShellExecuteA(nullptr, "open", path, nullptr, nullptr, SW_SHOWNORMAL)) > 32;
}

// The smallest installer the service can mean; anything shorter is an error
// page or a cut transfer.
const unsigned long MinimumInstallerSize = 3000;

bool readWholeFile(const std::string &path, std::string &text) {
    FileHandle file;
    if (!file.open(path.c_str(), GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING))
        return false;
    char buffer[4096];
    DWORD read = 0;
    while (ReadFile(file.get(), buffer, sizeof buffer, &read, nullptr) && read > 0)
        text.append(buffer, read);
    return true;
}

std::string runningVersion() {
    // The start-up read the version resource; it says so when there is none.
    return ProductVersion[0] >= '0' && ProductVersion[0] <= '9' ? std::string(ProductVersion)
                                                                : std::string("0.0.0.0");
}

std::string affiliate() {
    RegStringValue value(HKEY_LOCAL_MACHINE, SettingsKeyPath, "Affiliate", "");
    value.noWriteBack = true;
    return value.value;
}

void storeLastCheck() {
    RegKey key;
    if (key.create(HKEY_LOCAL_MACHINE, SettingsKeyPath) != ERROR_SUCCESS)
        return;
    char text[32];
    snprintf(text, sizeof text, "%lld", CurrentTimeSeconds());
    RegSetValueExA(key, "LastCheckUpdate", 0, REG_SZ, reinterpret_cast<const BYTE *>(text),
                   static_cast<DWORD>(strlen(text) + 1));
    RegFlushKey(key);
}

// Runs on the transfer thread: the button's text says how much has arrived.
void showProgress(const UrlDownloadProgress &progress) {
    int percent = 100;
    if (!progress.done)
        percent = progress.announced > 0
                      ? static_cast<int>(static_cast<long long>(progress.received) * 100 /
                                         progress.announced)
                      : 0;
    std::string text = FormatWithNumber(GetText("Global", "Downloaded_pc"), percent);
    SetWindowTextA(static_cast<HWND>(progress.context), text.c_str());
}

// Logs why the update was refused and tells the user with `textKey`.
void refuse(const UpdateAnswer &answer, const std::string &reason, const char *textKey) {
    LogWrite("! Update %s not started: %s\n", answer.installerAddress.c_str(), reason.c_str());
    UpdateMessageBox(GetText("btnUpdate", textKey), MB_OK | MB_ICONERROR);
}

// The vendor's signed statement must hold before the user is even asked: an
// old answer replayed by someone on the way would otherwise offer a
// downgrade. False (after telling why) when the update is not for us.
bool manifestHolds(const UpdateAnswer &answer, CryptoOffer hash, UpdateManifest &manifest) {
    if (hash == CryptoNone) {
        LogWrite("! Update %s not started: %s\n", answer.installerAddress.c_str(),
                 SignatureProblem(SignatureUnverifiable));
        std::string site = VendorServerAddress() + "/";
        UpdateMessageBox(
            FormatLanguageText(GetText("btnUpdate", "NoSignatureCheck"), {site}).c_str(),
            MB_OK | MB_ICONINFORMATION);
        return false;
    }
    SignatureCheck check = SignatureAbsent;
    switch (ParseUpdateManifest(answer.details, manifest)) {
    case ManifestMissing:
        break;
    case ManifestMalformed:
        check = SignatureUnreadable;
        break;
    case ManifestParsed:
        check = CheckManifestSignature(manifest, hash);
        break;
    }
    if (check != SignatureValid) {
        refuse(answer, SignatureProblem(check), "UnsignedUpdate");
        return false;
    }
    if (manifest.product != UpdateProduct) {
        refuse(answer, "for another product (" + manifest.product + ")", "UnsignedUpdate");
        return false;
    }
    std::string running = runningVersion();
    if (!VersionIsNewer(manifest.version, running)) {
        refuse(answer, "version " + manifest.version + " is not newer than " + running,
               "NotNewerUpdate");
        return false;
    }
    return true;
}

// Reads the whole file through `file` and compares it with the bytes.
bool fileHolds(HANDLE file, const char *bytes, DWORD size) {
    if (SetFilePointer(file, 0, nullptr, FILE_BEGIN) != 0)
        return false;
    char buffer[65536];
    DWORD done = 0, read = 0;
    while (ReadFile(file, buffer, sizeof buffer, &read, nullptr) && read > 0) {
        if (read > size - done || memcmp(buffer, bytes + done, read) != 0)
            return false;
        done += read;
    }
    return done == size;
}

void downloadAndStart(HWND button, const UpdateAnswer &answer, const UpdateManifest &manifest,
                      CryptoOffer hash) {
    LogWrite("Downloading update\n");
    UrlDownload download(1024);
    char buttonText[256] = "";
    if (button) {
        GetWindowTextA(button, buttonText, sizeof buttonText);
        download.setProgressCallback(showProgress, button);
    }
    download.start(answer.installerAddress.c_str());
    download.wait();
    if (button)
        SetWindowTextA(button, buttonText);

    // A transfer cut short is a failed download, whatever its bytes hold.
    unsigned long received = download.received() > 0 ? download.received() : 0;
    if (received < MinimumInstallerSize || !download.data() || received < manifest.size ||
        (download.announced() > 0 && download.received() != download.announced())) {
        UpdateMessageBox(GetText("btnUpdate", "ErrorUpdateDownload"), MB_OK | MB_ICONERROR);
        return;
    }
    if (received != manifest.size) {
        refuse(answer, "size does not match", "UnsignedUpdate");
        return;
    }
    std::string digest = HashOfBytes(hash, download.data(), received);
    if (digest != (hash == CryptoSha256 ? manifest.sha256 : manifest.sha1)) {
        refuse(answer,
               digest.empty() ? SignatureProblem(SignatureUnverifiable) : "hash does not match",
               "UnsignedUpdate");
        return;
    }

    WrittenInstaller installer;
    if (!WriteInstaller(download.data(), received, installer)) {
        UpdateMessageBox(GetText("btnUpdate", "Cannot_create_temp_file"), MB_OK | MB_ICONERROR);
        return;
    }
    LogWrite("--------Installing update--------\n");
    LogFlush();
    // The open handles keep anyone from changing or replacing the installer
    // until it runs; the system's loader holds it from then on.
    if (!StartInstaller(installer.path.c_str()))
        LogWrite("! Update %s could not be started\n", installer.path.c_str());
}

void checkForUpdate(HWND button) {
    std::string iniText;
    if (!readWholeFile(std::string(ModuleDirectory) + "Updates.ini", iniText)) {
        std::string message = std::string(GetText("Global", "Cannot_load")) + " 'Updates.ini' " +
                              GetText("Global", "file") + ".";
        UpdateMessageBox(message.c_str(), MB_OK | MB_ICONERROR);
        return;
    }
    std::string address = UpdateAddressFromText(iniText);
    if (address.empty()) {
        std::string message =
            std::string("'Updates.ini' ") + GetText("Global", "is_incorrect") + ".";
        UpdateMessageBox(message.c_str(), MB_OK | MB_ICONERROR);
        return;
    }
    std::string query = UpdateQuery(address, runningVersion(), affiliate());
    LogWrite("Check updates: %s\n", query.c_str());

    UrlDownload download(1024);
    download.start(query.c_str());
    download.wait();
    if (download.received() <= 0 || !download.data()) {
        UpdateMessageBox(GetText("btnUpdate", "ErrorConnect"), MB_OK | MB_ICONERROR);
        return;
    }
    UpdateAnswer answer = ParseUpdateAnswer(download.data());
    switch (answer.kind) {
    case AnswerUpToDate:
        UpdateMessageBox(GetText("btnUpdate", "DontNeed"), MB_OK | MB_ICONINFORMATION);
        storeLastCheck();
        return;
    case AnswerNewVersion: {
        LogWrite("New update found, %s\n", download.data());
        std::string question = std::string(GetText("btnUpdate", "NewVersioExists")) + " " +
                               GetText("btnUpdate", "AskDownload");
        CryptoOffer hash = CryptoOffered();
        UpdateManifest manifest;
        if (!manifestHolds(answer, hash, manifest))
            return;
        if (UpdateMessageBox(question.c_str(), MB_YESNO | MB_ICONQUESTION) == IDYES)
            downloadAndStart(button, answer, manifest, hash);
        return;
    }
    case AnswerUnrecognized:
        UpdateMessageBox(GetText("btnUpdate", "ErrorConnect"), MB_OK | MB_ICONEXCLAMATION);
        LogWrite("Unrecognized response from update server\n");
        return;
    }
}

} // namespace

int (*UpdateMessageBox)(const char *text, UINT style) = showMessageBox;
bool (*StartInstaller)(const char *path) = openInstaller;

std::string TempDirectory() {
    char path[1025] = "";
    DWORD length = GetTempPathA(sizeof path - 1, path);
    // A path that does not fit would be cut into a relative one.
    if (length == 0 || length >= sizeof path - 1 || path[length - 1] != '\\')
        return "";
    return path;
}

std::string CreateUniqueFile(const std::string &folder, const char *prefix, const char *extension,
                             FileHandle &file) {
    for (int number = 0; number <= 999; ++number) {
        std::string name = folder + prefix + std::to_string(number) + extension;
        // Never over an existing file: it may be an installer still running.
        if (GetFileAttributesA(name.c_str()) != INVALID_FILE_ATTRIBUTES)
            continue;
        // Nobody writes, renames or deletes it while it is being written.
        if (file.open(name.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, CREATE_NEW))
            return name;
    }
    return "";
}

std::string CreateFreshFolder(const std::string &parent, const char *prefix) {
    for (int number = 0; number <= 999; ++number) {
        std::string name = parent + prefix + std::to_string(number);
        // Only a folder this call created is fresh: an existing one may be
        // someone else's, with a file of theirs waiting in it.
        if (CreateDirectoryA(name.c_str(), nullptr))
            return name + "\\";
        if (GetLastError() != ERROR_ALREADY_EXISTS && GetLastError() != ERROR_FILE_EXISTS &&
            GetLastError() != ERROR_ACCESS_DENIED)
            return "";
    }
    return "";
}

bool LockWrittenInstaller(const std::string &path, const char *bytes, unsigned long size,
                          FileHandle &file) {
    // Read only, sharing only reading: the system's loader can still open
    // it, nobody can change, rename or delete it while this is open.
    if (!file.open(path.c_str(), GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING))
        return false;
    if (fileHolds(file.get(), bytes, static_cast<DWORD>(size)))
        return true;
    file.close();
    return false;
}

bool HoldFolder(const std::string &path, FileHandle &folder) {
    // Windows 95, 98 and Me cannot open a folder, and have no other users
    // to fear.
    if (!IsNT)
        return true;
    return folder.open(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                       OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS);
}

bool WriteInstaller(const char *bytes, unsigned long size, WrittenInstaller &installer) {
    std::string temp = TempDirectory();
    if (temp.empty())
        return false;
    std::string parent = temp + "KVR";
    CreateDirectoryA(parent.c_str(), nullptr);
    if (!HoldFolder(parent, installer.parent))
        return false;
    std::string folder = CreateFreshFolder(parent + "\\", "update");
    if (folder.empty() || !HoldFolder(folder.substr(0, folder.size() - 1), installer.folder))
        return false;
    FileHandle written;
    std::string name = CreateUniqueFile(folder, "vtlsetup", ".exe", written);
    if (name.empty())
        return false;
    DWORD count = 0;
    bool complete = WriteFile(written.get(), bytes, static_cast<DWORD>(size), &count, nullptr) &&
                    count == static_cast<DWORD>(size) && FlushFileBuffers(written.get());
    // The loader cannot open a file that is open for writing: the written
    // file is opened anew, without write access, and read back, so that what
    // runs is what was checked even if it was swapped in between.
    written.close();
    if (!complete) {
        // A cut installer must not be run; a full disk is the usual cause.
        LogWrite("! Update %s could not be written completely\n", name.c_str());
        DeleteFileA(name.c_str());
        return false;
    }
    if (!LockWrittenInstaller(name, bytes, size, installer.file)) {
        LogWrite("! Update %s was changed after it was written\n", name.c_str());
        return false;
    }
    installer.path = name;
    return true;
}

DWORD WINAPI UpdateCheckThread(void *checkVersionButton) {
    HWND button = static_cast<HWND>(checkVersionButton);
    if (button)
        EnableWindow(button, FALSE);
    checkForUpdate(button);
    if (button)
        EnableWindow(button, TRUE);
    return 0;
}
