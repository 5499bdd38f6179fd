// The update check against the real vendor service (with-service.sh starts
// it with the test key): the service address, the answers, the installer
// sizes and file numbers, and the signatures that must stop an installer.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <shlwapi.h>
#include <string>
#include <vector>

#include "base/globals.h"
#include "base/handles.h"
#include "base/log.h"
#include "support/captured_log.h"
#include "support/page_host.h"
#include "support/scratch_folder.h"
#include "update/update_check.h"

namespace {

struct ShownBox {
    std::string text;
    UINT style;
    bool buttonEnabled;
};

// What the seams saw during one check.
std::vector<ShownBox> Boxes;
std::vector<std::string> Started;
int Answer = IDYES;
HWND Button = nullptr;

int recordBox(const char *text, UINT style) {
    Boxes.push_back({text, style, Button ? IsWindowEnabled(Button) != FALSE : false});
    return (style & MB_YESNO) ? Answer : IDOK;
}

bool recordStart(const char *path) {
    Started.push_back(path);
    return true;
}

// The real settings key: CryptoAPI finds its providers under
// HKEY_LOCAL_MACHINE, so the machine hive is not replaced here.
void setSetting(const char *name, const char *text) {
    RegKey key;
    ASSERT_EQ(ERROR_SUCCESS, key.create(HKEY_LOCAL_MACHINE, SettingsKeyPath));
    RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE *>(text),
                   static_cast<DWORD>(strlen(text) + 1));
}

std::string setting(const char *name) {
    RegKey key;
    char text[256] = "";
    DWORD size = sizeof text - 1;
    if (key.open(HKEY_LOCAL_MACHINE, SettingsKeyPath) == ERROR_SUCCESS)
        RegQueryValueExA(key, name, nullptr, nullptr, reinterpret_cast<BYTE *>(text), &size);
    return text;
}

std::string server() {
    const char *address = std::getenv("VANTREL_TEST_SERVER");
    return address ? address : "";
}

class UpdateCheckTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_FALSE(server().empty()) << "run through with-service.sh (tools/test.sh does)";
        ASSERT_TRUE(UseEnglishTexts());
        SHDeleteKeyA(HKEY_LOCAL_MACHINE, SettingsKeyPath);
        strcpy(ModuleDirectory, program.path().c_str());
        strcpy(ProductVersion, "1.5.10.0");
        // The installers go to the temporary folder the system reports.
        GetEnvironmentVariableA("TMP", savedTemp, sizeof savedTemp);
        SetEnvironmentVariableA("TMP", temp.path().c_str());
        Boxes.clear();
        Started.clear();
        Answer = IDYES;
        Button = nullptr;
        UpdateMessageBox = recordBox;
        StartInstaller = recordStart;
    }
    void TearDown() override {
        SetEnvironmentVariableA("TMP", savedTemp);
        SHDeleteKeyA(HKEY_LOCAL_MACHINE, SettingsKeyPath);
    }

    void serviceAt(const std::string &path) {
        program.write("Updates.ini", "; update service\r\n" + server() + path + "\r\n");
    }
    // Runs one check on a thread of its own, as the frame does, and answers
    // the button's messages meanwhile.
    void check() {
        HANDLE thread = CreateThread(nullptr, 0, UpdateCheckThread, Button, 0, nullptr);
        ASSERT_TRUE(thread);
        while (MsgWaitForMultipleObjects(1, &thread, FALSE, 60000, QS_ALLINPUT) ==
               WAIT_OBJECT_0 + 1) {
            MSG message;
            while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE))
                DispatchMessageA(&message);
        }
        CloseHandle(thread);
    }
    std::string box(size_t i = 0) const { return i < Boxes.size() ? Boxes[i].text : ""; }
    std::string kvr() const { return temp / "KVR\\"; }

    ScratchFolder program;
    ScratchFolder temp;
    char savedTemp[1024] = "";
    CapturedLog log;
};

TEST_F(UpdateCheckTest, UpdatesIniMissingOrWithoutAddress) {
    check();
    ASSERT_EQ(1u, Boxes.size());
    EXPECT_EQ("Cannot load the 'Updates.ini' file.", box());
    EXPECT_EQ(UINT(MB_OK | MB_ICONERROR), Boxes[0].style);

    for (const char *content : {"", "   \r\n\t \r\n", "; only a comment\r\n", ";a\r\n  ;b\r\n"}) {
        SCOPED_TRACE(content);
        Boxes.clear();
        program.write("Updates.ini", content);
        check();
        ASSERT_EQ(1u, Boxes.size());
        EXPECT_EQ("'Updates.ini' is not usable because it contains no update address.", box());
        EXPECT_EQ(UINT(MB_OK | MB_ICONERROR), Boxes[0].style);
    }
    EXPECT_EQ("", log.take());
}

TEST_F(UpdateCheckTest, QueryCarriesVersionAndAffiliate) {
    struct Case {
        const char *version;
        const char *affiliate; // null: no value
        const char *query;
    } cases[] = {
        {"1.5.10.0", nullptr, "?ver=1.5.10.0&aff="},
        {"(Version Unknown)", "partner", "?ver=0.0.0.0&aff=partner"},
        {"1.5.10.0", "14characters14", "?ver=1.5.10.0&aff=14characters14"},
        {"1.5.10.0", "15characters-15", "?ver=1.5.10.0&aff="},
    };
    serviceAt("/misbehave/update/uptodate-words");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.query);
        strcpy(ProductVersion, c.version);
        if (c.affiliate)
            setSetting("Affiliate", c.affiliate);
        check();
        EXPECT_EQ("Check updates: " + server() + "/misbehave/update/uptodate-words" + c.query +
                      "\n",
                  log.take());
    }
}

TEST_F(UpdateCheckTest, UpToDateStoresTheCheckTime) {
    for (const char *path : {"/update/check.asp", "/misbehave/update/uptodate-words"}) {
        SCOPED_TRACE(path);
        strcpy(ProductVersion, "9.0.0.0"); // newer than the service offers
        setSetting("LastCheckUpdate", "12345");
        serviceAt(path);
        Boxes.clear();
        long long before = time(nullptr);
        check();
        ASSERT_EQ(1u, Boxes.size());
        EXPECT_EQ("You already have the latest version. No update is needed.", box());
        EXPECT_EQ(UINT(MB_OK | MB_ICONINFORMATION), Boxes[0].style);
        long long stored = atoll(setting("LastCheckUpdate").c_str());
        EXPECT_GE(stored, before);
        EXPECT_LE(stored, before + 60);
    }
}

TEST_F(UpdateCheckTest, ErrorsLeaveTheCheckTimeAlone) {
    struct Case {
        const char *path;
        UINT style;
        const char *logged;
    } cases[] = {
        {"/misbehave/update/garbage", MB_OK | MB_ICONEXCLAMATION,
         "Unrecognized response from update server\n"},
        {"/misbehave/empty", MB_OK | MB_ICONERROR, ""},
        {"/no/such/page", MB_OK | MB_ICONEXCLAMATION, "Unrecognized response from update server\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        setSetting("LastCheckUpdate", "12345");
        serviceAt(c.path);
        Boxes.clear();
        check();
        ASSERT_EQ(1u, Boxes.size());
        EXPECT_EQ("The update server could not be reached. Please check your Internet connection "
                  "and try again later.",
                  box());
        EXPECT_EQ(c.style, Boxes[0].style);
        std::string text = log.take();
        EXPECT_EQ(c.logged, text.substr(text.find('\n') + 1));
        EXPECT_EQ("12345", setting("LastCheckUpdate"));
    }
    // No service at all.
    program.write("Updates.ini", "http://127.0.0.1:9/update/check.asp");
    Boxes.clear();
    check();
    EXPECT_EQ(UINT(MB_OK | MB_ICONERROR), Boxes.at(0).style);
}

TEST_F(UpdateCheckTest, InstallerSizesAndNumbers) {
    const char *question = "A newer version is available. Would you like to download and "
                           "install it now?";
    serviceAt("/misbehave/update/size/2999");
    check();
    ASSERT_EQ(2u, Boxes.size());
    EXPECT_EQ(question, box(0));
    EXPECT_EQ(UINT(MB_YESNO | MB_ICONQUESTION), Boxes[0].style);
    EXPECT_EQ("The update could not be downloaded completely. Please try again later.", box(1));
    EXPECT_EQ(UINT(MB_OK | MB_ICONERROR), Boxes[1].style);
    EXPECT_TRUE(Started.empty());
    EXPECT_FALSE(FileExists(kvr() + "vtlsetup0.exe"));
    log.take();

    // Only the address before the blank is downloaded; the rest of the
    // answer is the signature and words the program ignores.
    serviceAt("/misbehave/update/size/3000");
    Boxes.clear();
    check();
    ASSERT_EQ(1u, Boxes.size()) << box(1);
    ASSERT_EQ(1u, Started.size());
    EXPECT_EQ(kvr() + "vtlsetup0.exe", Started[0]);
    EXPECT_EQ(3000u, ReadFileBytes(Started[0]).size());
    std::string text = log.take();
    EXPECT_NE(std::string::npos, text.find("\nNew update found, " + server() +
                                           "/misbehave/installer/3000 rsa-sha256="))
        << text;
    EXPECT_NE(std::string::npos,
              text.find("\nDownloading update\n--------Installing update--------\n"))
        << text;

    for (int i = 1; i <= 4; ++i)
        temp.write("KVR\\vtlsetup" + std::to_string(i) + ".exe", "taken");
    Started.clear();
    check();
    ASSERT_EQ(1u, Started.size());
    EXPECT_EQ(kvr() + "vtlsetup5.exe", Started[0]);
    EXPECT_EQ("taken", ReadFileBytes(kvr() + "vtlsetup4.exe"));
}

TEST_F(UpdateCheckTest, NoMeansNothingIsDownloaded) {
    Answer = IDNO;
    serviceAt("/misbehave/update/size/3000");
    check();
    EXPECT_EQ(1u, Boxes.size());
    EXPECT_TRUE(Started.empty());
    EXPECT_EQ(std::string::npos, log.take().find("Downloading update"));
}

TEST_F(UpdateCheckTest, InstallersWithoutTheVendorsSignatureAreRefused) {
    struct Case {
        const char *path;
        const char *problem;
    } cases[] = {
        {"/misbehave/update/tampered", "signature does not match"},
        {"/misbehave/update/other-key", "signature does not match"},
        {"/misbehave/update/unsigned", "no signature"},
        {"/misbehave/update/bad-signature", "unreadable signature"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        serviceAt(c.path);
        Boxes.clear();
        check();
        ASSERT_EQ(2u, Boxes.size());
        EXPECT_EQ("The downloaded update does not carry a valid Kestrova signature, so it was not "
                  "started. Please try again later.",
                  box(1));
        EXPECT_EQ(UINT(MB_OK | MB_ICONERROR), Boxes[1].style);
        EXPECT_TRUE(Started.empty());
        EXPECT_FALSE(FileExists(kvr() + "vtlsetup0.exe"));
        std::string text = log.take();
        EXPECT_NE(std::string::npos, text.find(std::string(" not started: ") + c.problem + "\n"))
            << text;
        EXPECT_NE(std::string::npos, text.find("\n! Update http://")) << text;
    }
}

// The button is disabled while the check runs, shows the download's progress
// and gets its text back.
WNDPROC ButtonProcedure;
std::vector<std::string> ButtonTexts;
LRESULT CALLBACK recordText(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_SETTEXT)
        ButtonTexts.push_back(reinterpret_cast<const char *>(lParam));
    return CallWindowProcA(ButtonProcedure, window, message, wParam, lParam);
}

TEST_F(UpdateCheckTest, ButtonShowsProgress) {
    Button = CreateWindowA("BUTTON", "Check for updates", WS_POPUP, 0, 0, 100, 20, nullptr, nullptr,
                           nullptr, nullptr);
    ASSERT_TRUE(Button);
    ButtonProcedure = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(Button, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(recordText)));
    ButtonTexts.clear();
    serviceAt("/misbehave/update/size/300000");
    check();
    ASSERT_EQ(1u, Boxes.size());
    EXPECT_FALSE(Boxes[0].buttonEnabled);
    EXPECT_EQ(1u, Started.size());
    EXPECT_TRUE(IsWindowEnabled(Button));
    ASSERT_GE(ButtonTexts.size(), 3u);
    EXPECT_EQ("Downloaded 0%", ButtonTexts.front());
    EXPECT_EQ("Downloaded 100%", ButtonTexts[ButtonTexts.size() - 2]);
    EXPECT_EQ("Check for updates", ButtonTexts.back());
    DestroyWindow(Button);
    Button = nullptr;
}

} // namespace
