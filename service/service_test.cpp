// Runs the real service on a free loopback port and asks every endpoint.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <signal.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include <httplib.h>

namespace {

class Service {
  public:
    explicit Service(std::vector<std::string> arguments) {
        char logTemplate[] = "/tmp/vantrel-service-log-XXXXXX";
        int logFd = mkstemp(logTemplate);
        logPath_ = logTemplate;
        int out[2];
        if (pipe(out) != 0)
            return;
        pid_ = fork();
        if (pid_ == 0) {
            dup2(out[1], 1);
            dup2(logFd, 2);
            close(out[0]);
            std::vector<char *> argv;
            argv.push_back(const_cast<char *>(SERVICE_EXE));
            arguments.insert(arguments.begin(), {"--port", "0"});
            for (std::string &a : arguments)
                argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(SERVICE_EXE, argv.data());
            _exit(127);
        }
        close(out[1]);
        close(logFd);
        FILE *stream = fdopen(out[0], "r");
        char line[256] = "";
        if (stream && std::fgets(line, sizeof line, stream))
            std::sscanf(line, "listening on http://127.0.0.1:%d", &port_);
        if (stream)
            std::fclose(stream);
    }
    ~Service() {
        if (pid_ > 0 && !stopped_)
            stop();
        unlink(logPath_.c_str());
    }
    // SIGTERM; the exit status (-1 when it did not end within 5 s).
    int stop() {
        stopped_ = true;
        kill(pid_, SIGTERM);
        for (int i = 0; i < 500; ++i) {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_)
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        return -1;
    }
    int port() const { return port_; }
    std::string log() const {
        std::ifstream file(logPath_);
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }

  private:
    pid_t pid_ = -1;
    int port_ = 0;
    bool stopped_ = false;
    std::string logPath_;
};

TEST(Service, AnswersEveryEndpointAndStopsCleanly) {
    std::string blacklist = SERVICE_SOURCE_DIR "/../tests/internet/data/startup.txt";
    Service service({"--blacklist", blacklist, "--latest-version", "1.6.0.0", "--installer-url",
                     "http://127.0.0.1/setup.exe"});
    ASSERT_GT(service.port(), 0);
    httplib::Client client("127.0.0.1", service.port());
    client.set_read_timeout(5, 0);

    std::ifstream file(blacklist);
    std::stringstream expected;
    expected << file.rdbuf();
    auto got = client.Get("/utilities/startup.txt");
    ASSERT_TRUE(got);
    EXPECT_EQ(got->status, 200);
    EXPECT_EQ(got->body, expected.str());
    EXPECT_EQ(got->get_header_value("Content-Length"), std::to_string(expected.str().size()));

    got = client.Get("/utilities/rwin.asp?LanSpeed=lanmax&lbspeed=0&ubspeed=0&download=8000"
                     "&upload=0&ping=50&os=winxp&prevRWIN=0&ComputerId=00");
    ASSERT_TRUE(got);
    EXPECT_EQ(got->body, "51100");

    struct UpdateCase {
        const char *version;
        const char *answer;
    };
    for (UpdateCase c : {UpdateCase{"1.5.10.0", "http://127.0.0.1/setup.exe"},
                         UpdateCase{"1.6.0.0", "UPTODATE"}, UpdateCase{"2.0", "UPTODATE"}}) {
        got = client.Get((std::string("/update/check.asp?ver=") + c.version + "&aff=x").c_str());
        ASSERT_TRUE(got);
        EXPECT_EQ(got->body, c.answer) << c.version;
    }

    for (const char *path :
         {"/", "/store/service.asp?Affiliate=A1", "/tralvisk/SWDetail.asp?fn=%3Cscript%3E.exe"}) {
        got = client.Get(path);
        ASSERT_TRUE(got) << path;
        EXPECT_EQ(got->status, 200) << path;
        EXPECT_NE(got->body.find("<html>"), std::string::npos) << path;
        EXPECT_EQ(got->body.find("<script>"), std::string::npos) << path;
    }

    // The misbehaving endpoints exist only on request.
    got = client.Get("/misbehave/empty");
    ASSERT_TRUE(got);
    EXPECT_EQ(got->status, 404);

    EXPECT_EQ(service.stop(), 0);
    std::string log = service.log();
    EXPECT_NE(log.find("127.0.0.1 GET /utilities/startup.txt 200 "), std::string::npos) << log;
    EXPECT_NE(log.find("127.0.0.1 GET /update/check.asp?aff=x&ver=2.0 200 8\n"), std::string::npos)
        << log;
    EXPECT_NE(log.find("stopped\n"), std::string::npos) << log;
}

// Decoded query values and paths go into the log with their control
// characters escaped: a request cannot end its log line and forge another.
TEST(Service, ARequestCannotForgeLogLines) {
    Service service(std::vector<std::string>{});
    ASSERT_GT(service.port(), 0);
    httplib::Client client("127.0.0.1", service.port());
    auto got = client.Get("/update/check.asp?ver=1.0%0D%0A127.0.0.1%20GET%20/forged%20200%200"
                          "&aff=a%09b%1B%7F");
    ASSERT_TRUE(got);
    got = client.Get("/gone%0Aforged");
    ASSERT_TRUE(got);
    EXPECT_EQ(service.stop(), 0);
    std::string log = service.log();
    EXPECT_NE(log.find("127.0.0.1 GET /update/check.asp?aff=a\\x09b\\x1B\\x7F&ver=1.0\\x0D\\x0A"
                       "127.0.0.1 GET /forged 200 0 200 "),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("127.0.0.1 GET /gone\\x0Aforged 404 "), std::string::npos) << log;
    EXPECT_EQ(log.find("\n127.0.0.1 GET /forged"), std::string::npos) << log;
    EXPECT_EQ(log.find("\nforged"), std::string::npos) << log;
}

TEST(Service, WithoutABlacklistTheBlacklistIsNotFound) {
    Service service({});
    httplib::Client client("127.0.0.1", service.port());
    auto got = client.Get("/utilities/startup.txt");
    ASSERT_TRUE(got);
    EXPECT_EQ(got->status, 404);
}

TEST(Service, StopsWhileATransferStalls) {
    Service service({"--misbehave"});
    std::thread reader([&] {
        httplib::Client client("127.0.0.1", service.port());
        client.set_read_timeout(20, 0);
        client.Get("/misbehave/stall?seconds=60");
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(service.stop(), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
    reader.join();
}

} // namespace

namespace {

// Verifies the answer's signature word over `bytes` with the public half of
// the PEM key at `keyPath`, through OpenSSL's command line.
bool signatureVerifies(const std::string &word, const std::string &bytes,
                       const std::string &keyPath) {
    const std::string prefix = "rsa-sha256=";
    if (word.compare(0, prefix.size(), prefix) != 0)
        return false;
    std::string signature;
    for (size_t i = prefix.size(); i + 1 < word.size(); i += 2)
        signature += static_cast<char>(std::stoi(word.substr(i, 2), nullptr, 16));
    std::string folder = "/tmp/vantrel-signature-XXXXXX";
    if (!mkdtemp(folder.data()))
        return false;
    std::ofstream(folder + "/data", std::ios::binary) << bytes;
    std::ofstream(folder + "/signature", std::ios::binary) << signature;
    std::string command = "openssl pkey -in '" + keyPath + "' -pubout -out '" + folder +
                          "/public.pem' 2>/dev/null && openssl dgst -sha256 -verify '" + folder +
                          "/public.pem' -signature '" + folder + "/signature' '" + folder +
                          "/data' >/dev/null 2>&1";
    bool verified = std::system(command.c_str()) == 0;
    std::system(("rm -rf '" + folder + "'").c_str());
    return verified;
}

} // namespace

TEST(Service, SignsTheInstallerItServes) {
    char folderName[] = "/tmp/vantrel-release-XXXXXX";
    ASSERT_TRUE(mkdtemp(folderName));
    std::string folder = folderName;
    std::string key = folder + "/release.pem";
    ASSERT_EQ(0, std::system(("openssl genrsa -out '" + key + "' 2048 2>/dev/null").c_str()));
    std::string installer(5000, '\0');
    for (size_t i = 0; i < installer.size(); ++i)
        installer[i] = static_cast<char>(i * 31);
    std::ofstream(folder + "/setup-1.6.0.0.exe", std::ios::binary) << installer;

    Service service({"--latest-version", "1.6.0.0", "--installer", folder + "/setup-1.6.0.0.exe",
                     "--signing-key", key});
    ASSERT_GT(service.port(), 0);
    httplib::Client client("127.0.0.1", service.port());
    auto got = client.Get("/update/check.asp?ver=1.5.10.0&aff=");
    ASSERT_TRUE(got);
    std::string address =
        "http://127.0.0.1:" + std::to_string(service.port()) + "/update/setup-1.6.0.0.exe";
    ASSERT_EQ(address + " ", got->body.substr(0, address.size() + 1));
    std::string word = got->body.substr(address.size() + 1);
    EXPECT_EQ(11u + 512u, word.size());
    EXPECT_TRUE(signatureVerifies(word, installer, key));
    installer[100] ^= 1;
    EXPECT_FALSE(signatureVerifies(word, installer, key));
    installer[100] ^= 1;

    got = client.Get("/update/setup-1.6.0.0.exe");
    ASSERT_TRUE(got);
    EXPECT_EQ(installer, got->body);
    got = client.Get("/update/check.asp?ver=1.6.0.0&aff=");
    ASSERT_TRUE(got);
    EXPECT_EQ("UPTODATE", got->body);
    service.stop();
    std::system(("rm -rf '" + folder + "'").c_str());
}

TEST(Service, RefusesToStartWithoutAUsableKey) {
    Service service({"--signing-key", "/nonexistent/key.pem"});
    EXPECT_EQ(0, service.port());
    EXPECT_NE(service.log().find("cannot open /nonexistent/key.pem"), std::string::npos);
}
