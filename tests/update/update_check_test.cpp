// The update check against the real vendor service, which serves the answers
// make-answers.sh signed with the test key: the service address, the
// answers, the installer sizes and folders, the statements and files that
// must stop an installer, the SHA-1 path of older systems, and the file that
// runs being the file that was checked.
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
#include "support/test_paths.h"
#include "update/update_check.h"
#include "update/update_signature.h"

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

// What the seam that starts the installer also does, for the test that tries
// to swap the file at that moment.
void (*WhileStarting)(const char *path) = nullptr;

bool recordStart(const char *path) {
    Started.push_back(path);
    if (WhileStarting)
        WhileStarting(path);
    return true;
}

CryptoOffer offersSha1() {
    return CryptoSha1;
}
CryptoOffer offersNothing() {
    return CryptoNone;
}

// A file the service serves, as make-answers.sh made it.
std::string served(const std::string &name) {
    return ReadFileBytes(WinePath(UPDATE_FILES) + "\\" + name);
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
  public:
    void SetUp() override {
        ASSERT_FALSE(server().empty()) << "run through with-service.sh (tools/test.sh does)";
        ASSERT_TRUE(UseEnglishTexts());
        SHDeleteKeyA(HKEY_LOCAL_MACHINE, SettingsKeyPath);
        strcpy(ModuleDirectory, program.path().c_str());
        strcpy(ProductVersion, "1.5.10.0");
        // As the start-up finds it: the test prefix is of the NT family.
        IsNT = (GetVersion() & 0x80000000) == 0;
        // The installers go to the temporary folder the system reports.
        GetEnvironmentVariableA("TMP", savedTemp, sizeof savedTemp);
        SetEnvironmentVariableA("TMP", temp.path().c_str());
        Boxes.clear();
        Started.clear();
        Answer = IDYES;
        Button = nullptr;
        UpdateMessageBox = recordBox;
        StartInstaller = recordStart;
        WhileStarting = nullptr;
        CryptoOffered = systemOffer;
    }
    void TearDown() override {
        CryptoOffered = systemOffer;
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
    // Where the n-th download of a test goes: a folder of its own.
    std::string installer(int folder = 0) const {
        return kvr() + "update" + std::to_string(folder) + "\\vtlsetup0.exe";
    }
    CryptoOffer (*const systemOffer)() = CryptoOffered;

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

TEST_F(UpdateCheckTest, InstallerSizesAndFolders) {
    const char *question = "A newer version is available. Would you like to download and "
                           "install it now?";
    serviceAt("/update/size-2999.txt");
    check();
    ASSERT_EQ(2u, Boxes.size());
    EXPECT_EQ(question, box(0));
    EXPECT_EQ(UINT(MB_YESNO | MB_ICONQUESTION), Boxes[0].style);
    EXPECT_EQ("The update could not be downloaded completely. Please try again later.", box(1));
    EXPECT_EQ(UINT(MB_OK | MB_ICONERROR), Boxes[1].style);
    EXPECT_TRUE(Started.empty());
    EXPECT_FALSE(FileExists(kvr()));
    log.take();

    // Only the address before the blank is downloaded; the rest of the
    // answer is the signed statement and words the program ignores.
    serviceAt("/update/size-3000.txt");
    Boxes.clear();
    check();
    ASSERT_EQ(1u, Boxes.size()) << box(1);
    ASSERT_EQ(1u, Started.size());
    EXPECT_EQ(installer(0), Started[0]);
    EXPECT_EQ(served("gen-3000.exe"), ReadFileBytes(Started[0]));
    std::string text = log.take();
    EXPECT_NE(std::string::npos, text.find("\nNew update found, " + server() +
                                           "/update/gen-3000.exe product=vantrel version=1.6.0.0 "
                                           "size=3000 sha256="))
        << text;
    EXPECT_NE(std::string::npos,
              text.find("\nDownloading update\n--------Installing update--------\n"))
        << text;

    // Each download gets a folder it made itself: a folder that was there
    // already, with a file waiting in it, is passed over and left alone.
    temp.write("KVR\\update1\\vtlsetup0.exe", "theirs");
    Started.clear();
    check();
    ASSERT_EQ(1u, Started.size());
    EXPECT_EQ(installer(2), Started[0]);
    EXPECT_EQ(served("gen-3000.exe"), ReadFileBytes(Started[0]));
    EXPECT_EQ("theirs", ReadFileBytes(installer(1)));
    EXPECT_EQ(served("gen-3000.exe"), ReadFileBytes(installer(0)));
}

TEST_F(UpdateCheckTest, NoMeansNothingIsDownloaded) {
    Answer = IDNO;
    setSetting("LastCheckUpdate", "12345");
    serviceAt("/update/size-3000.txt");
    check();
    EXPECT_EQ(1u, Boxes.size());
    // Only "UPTODATE" counts as a finished check.
    EXPECT_EQ("12345", setting("LastCheckUpdate"));
    EXPECT_TRUE(Started.empty());
    EXPECT_EQ(std::string::npos, log.take().find("Downloading update"));
}

const char Unsigned[] = "The downloaded update does not carry a valid Kestrova signature, so "
                        "it was not started. Please try again later.";
const char NotNewer[] =
    "The update offered is not newer than the version you have, so it was not installed.";
const char CutDownload[] = "The update could not be downloaded completely. Please try again later.";

struct Refusal {
    const char *answer;
    bool asked;          // the statement holds, so the user was asked first
    const char *problem; // after "not started: "; null: no such line
    const char *message;
};

// Runs each case and checks that nothing was written or started, with the
// log line and message of the case.
void expectRefusals(UpdateCheckTest &test, const Refusal *cases, size_t count);

TEST_F(UpdateCheckTest, StatementsAndInstallersThatDoNotHoldAreRefused) {
    const Refusal cases[] = {
        // The vendor's statement, checked before the user is asked.
        {"older.txt", false, "version 1.5.0.0 is not newer than 1.5.10.0", NotNewer},
        {"same.txt", false, "version 1.5.10.0 is not newer than 1.5.10.0", NotNewer},
        {"other-key.txt", false, "signature does not match", Unsigned},
        {"sha1-only.txt", false, "signature does not match", Unsigned},
        {"unsigned.txt", false, "no signature", Unsigned},
        {"bad-signature.txt", false, "unreadable signature", Unsigned},
        {"other-product.txt", false, "for another product (other)", Unsigned},
        // The downloaded file against the statement.
        {"tampered.txt", true, "hash does not match", Unsigned},
        {"longer.txt", true, "size does not match", Unsigned},
        {"cut.txt", true, nullptr, CutDownload},
    };
    expectRefusals(*this, cases, sizeof cases / sizeof cases[0]);
}

// Windows 98 to 2000 and XP before SP3 have SHA-1 only: they check the SHA-1
// signature and the installer's SHA-1.
TEST_F(UpdateCheckTest, WithoutSha256TheSha1SignatureIsChecked) {
    ASSERT_EQ(CryptoSha256, CryptoOffered()) << "the system's own answer";
    CryptoOffered = offersSha1;
    serviceAt("/update/sha1-only.txt");
    check();
    ASSERT_EQ(1u, Started.size()) << box(1) << log.text();
    EXPECT_EQ(served("gen-3000.exe"), ReadFileBytes(Started[0]));

    const Refusal cases[] = {
        {"sha256-only.txt", false, "signature does not match", Unsigned},
        {"other-key.txt", false, "signature does not match", Unsigned},
        {"older.txt", false, "version 1.5.0.0 is not newer than 1.5.10.0", NotNewer},
        {"tampered.txt", true, "hash does not match", Unsigned},
    };
    DeleteTree(kvr());
    Started.clear();
    expectRefusals(*this, cases, sizeof cases / sizeof cases[0]);

    // The SHA-256 signature alone does for a system that has SHA-256.
    CryptoOffered = systemOffer;
    serviceAt("/update/sha256-only.txt");
    check();
    EXPECT_EQ(1u, Started.size()) << box(1) << log.text();
}

TEST_F(UpdateCheckTest, WithoutCryptoApiTheWebSiteIsNamed) {
    CryptoOffered = offersNothing;
    serviceAt("/update/size-3000.txt");
    check();
    ASSERT_EQ(1u, Boxes.size());
    EXPECT_EQ("This version of Windows cannot check the signature of updates, so updates cannot "
              "be installed from here. You can download the newest setup program from "
              "http://www.kestrova.com/",
              box());
    EXPECT_EQ(UINT(MB_OK | MB_ICONINFORMATION), Boxes[0].style);
    EXPECT_TRUE(Started.empty());
    std::string text = log.take();
    EXPECT_NE(std::string::npos,
              text.find("\n! Update " + server() +
                        "/update/gen-3000.exe not started: signatures cannot be checked on this "
                        "system\n"))
        << text;
    EXPECT_EQ(std::string::npos, text.find("Downloading update")) << text;
}

// From the moment it is checked until it has started, the installer is open
// without write or delete sharing: nobody can change, replace or remove it.
std::vector<std::string> SwapsThatWorked;
void trySwaps(const char *path) {
    std::string file = path;
    std::string folder = file.substr(0, file.find_last_of('\\'));
    std::string parent = folder.substr(0, folder.find_last_of('\\'));
    // The system's loader opens it as this does.
    HANDLE loader =
        CreateFileA(path, GENERIC_READ | GENERIC_EXECUTE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
    if (loader == INVALID_HANDLE_VALUE)
        SwapsThatWorked.push_back("(the loader cannot open it)");
    else
        CloseHandle(loader);
    if (DeleteFileA(path))
        SwapsThatWorked.push_back("delete");
    if (MoveFileA(path, (folder + "\\moved.exe").c_str()))
        SwapsThatWorked.push_back("rename");
    if (MoveFileA(folder.c_str(), (folder + "-moved").c_str()))
        SwapsThatWorked.push_back("rename the folder");
    if (MoveFileA(parent.c_str(), (parent + "-moved").c_str()))
        SwapsThatWorked.push_back("rename the folder's parent");
    HANDLE writer =
        CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
    if (writer != INVALID_HANDLE_VALUE) {
        SwapsThatWorked.push_back("open for writing");
        CloseHandle(writer);
    }
    std::string theirs = folder + "-theirs.exe";
    HANDLE made = CreateFileA(theirs.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (made != INVALID_HANDLE_VALUE) {
        DWORD written = 0;
        WriteFile(made, "MZ theirs", 9, &written, nullptr);
        CloseHandle(made);
    }
    if (CopyFileA(theirs.c_str(), path, FALSE))
        SwapsThatWorked.push_back("copy over it");
    if (MoveFileExA(theirs.c_str(), path, MOVEFILE_REPLACE_EXISTING))
        SwapsThatWorked.push_back("move over it");
    DeleteFileA(theirs.c_str());
}

TEST_F(UpdateCheckTest, TheCheckedInstallerCannotBeSwappedBeforeItStarts) {
    SwapsThatWorked.clear();
    WhileStarting = trySwaps;
    serviceAt("/update/size-3000.txt");
    check();
    ASSERT_EQ(1u, Started.size());
    EXPECT_EQ(std::vector<std::string>{}, SwapsThatWorked);
    EXPECT_EQ(served("gen-3000.exe"), ReadFileBytes(Started[0]));
    // Once it has started the program lets go of it.
    EXPECT_TRUE(DeleteFileA(Started[0].c_str()));
}

// A file changed between writing and locking is not the file that was
// checked: it is not kept open, and so not started.
TEST_F(UpdateCheckTest, AWrittenInstallerIsLockedOnlyWhenItHoldsTheCheckedBytes) {
    const std::string checked = "MZ checked installer";
    std::string path = temp.write("vtlsetup0.exe", checked);
    FileHandle file;
    EXPECT_TRUE(LockWrittenInstaller(path, checked.data(), checked.size(), file));
    EXPECT_TRUE(static_cast<bool>(file));
    EXPECT_FALSE(DeleteFileA(path.c_str()));
    file.close();
    for (const std::string &other : {std::string("MZ swapped installer"), checked + "!",
                                     checked.substr(0, 5), std::string()}) {
        temp.write("vtlsetup0.exe", other);
        EXPECT_FALSE(LockWrittenInstaller(path, checked.data(), checked.size(), file)) << other;
        EXPECT_FALSE(static_cast<bool>(file)) << other;
    }
    DeleteFileA(path.c_str());
    EXPECT_FALSE(LockWrittenInstaller(path, checked.data(), checked.size(), file));
}

// A temporary path the system cannot report whole gives no folder at all,
// never a relative one.
TEST_F(UpdateCheckTest, AnOverlongTemporaryPathIsNoPlaceForTheInstaller) {
    std::string longPath = temp.path() + std::string(300, 'x');
    SetEnvironmentVariableA("TMP", longPath.c_str());
    EXPECT_EQ("", TempDirectory());
    char current[MAX_PATH];
    GetCurrentDirectoryA(sizeof current, current);
    SetCurrentDirectoryA(temp.path().c_str());
    serviceAt("/update/size-3000.txt");
    check();
    SetCurrentDirectoryA(current);
    ASSERT_EQ(2u, Boxes.size());
    EXPECT_EQ("No temporary file could be created for the update.", box(1));
    EXPECT_TRUE(Started.empty());
    EXPECT_FALSE(FileExists(temp / "KVR"));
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
    serviceAt("/update/size-300000.txt");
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

void expectRefusals(UpdateCheckTest &test, const Refusal *cases, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        const Refusal &c = cases[i];
        SCOPED_TRACE(c.answer);
        test.serviceAt(std::string("/update/") + c.answer);
        Boxes.clear();
        test.log.take();
        test.check();
        ASSERT_EQ(c.asked ? 2u : 1u, Boxes.size()) << (Boxes.empty() ? "" : Boxes[0].text);
        EXPECT_EQ(c.message, Boxes.back().text);
        EXPECT_EQ(UINT(MB_OK | MB_ICONERROR), Boxes.back().style);
        EXPECT_TRUE(Started.empty());
        EXPECT_FALSE(FileExists(test.kvr()));
        std::string text = test.log.take();
        if (c.problem)
            EXPECT_NE(std::string::npos,
                      text.find(" not started: " + std::string(c.problem) + "\n"))
                << text;
        else
            EXPECT_EQ(std::string::npos, text.find(" not started: ")) << text;
        EXPECT_EQ(c.asked, text.find("\nDownloading update\n") != std::string::npos) << text;
    }
}

} // namespace
