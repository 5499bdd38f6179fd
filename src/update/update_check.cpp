#include "update/update_check.h"

#include <cstdio>
#include <shellapi.h>

#include "base/globals.h"
#include "base/http_fetch.h"
#include "base/language_file.h"
#include "base/log.h"
#include "base/registry_value.h"
#include "base/schedule.h"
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
const int MinimumInstallerSize = 3000;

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

void downloadAndStart(HWND button, const UpdateAnswer &answer) {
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

    if (download.received() < MinimumInstallerSize) {
        UpdateMessageBox(GetText("btnUpdate", "ErrorUpdateDownload"), MB_OK | MB_ICONERROR);
        return;
    }
    // Only an installer signed with the vendor's key is ever written or run:
    // anyone between the program and the service could answer otherwise.
    SignatureCheck check = CheckInstallerSignature(
        download.data(), static_cast<size_t>(download.received()), answer.signatureText);
    if (check != SignatureValid) {
        LogWrite("! Update %s not started: %s\n", answer.installerAddress.c_str(),
                 SignatureProblem(check));
        UpdateMessageBox(GetText("btnUpdate", "UnsignedUpdate"), MB_OK | MB_ICONERROR);
        return;
    }

    std::string folder = TempDirectory() + "KVR";
    CreateDirectoryA(folder.c_str(), nullptr);
    FileHandle file;
    std::string name = CreateUniqueFile(folder + "\\", "vtlsetup", ".exe", file);
    if (name.empty()) {
        UpdateMessageBox(GetText("btnUpdate", "Cannot_create_temp_file"), MB_OK | MB_ICONERROR);
        return;
    }
    DWORD written = 0;
    bool complete = WriteFile(file.get(), download.data(), static_cast<DWORD>(download.received()),
                              &written, nullptr) &&
                    written == static_cast<DWORD>(download.received());
    file.close();
    if (!complete) {
        // A cut installer must not be run; a full disk is the usual cause.
        LogWrite("! Update %s could not be written completely\n", name.c_str());
        DeleteFileA(name.c_str());
        UpdateMessageBox(GetText("btnUpdate", "Cannot_create_temp_file"), MB_OK | MB_ICONERROR);
        return;
    }
    LogWrite("--------Installing update--------\n");
    LogFlush();
    if (!StartInstaller(name.c_str()))
        LogWrite("! Update %s could not be started\n", name.c_str());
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
        if (UpdateMessageBox(question.c_str(), MB_YESNO | MB_ICONQUESTION) == IDYES)
            downloadAndStart(button, answer);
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
    if (length == 0 || length >= sizeof path - 1)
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
        if (file.open(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, CREATE_NEW))
            return name;
    }
    return "";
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
