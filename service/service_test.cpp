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

// Runs the service binary as a child process with "--port 0" prepended. Its standard output goes
// to a pipe and its standard error to a temporary log file. The constructor blocks until it has
// read the first output line and learned the port from it. port_ stays 0 if the launch fails or
// that line does not match, which is why tests assert a port above 0.
class Service {
  public:
    explicit Service(std::vector<std::string> arguments) {
        // mkstemp creates the file and fills in the XXXXXX. The path is kept so that log() can
        // reread the file after the child exits and the destructor can unlink it.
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
            // parseOptions sets the port on each occurrence of the option, so a later "--port"
            // among the arguments would override this one.
            arguments.insert(arguments.begin(), {"--port", "0"});
            for (std::string &a : arguments)
                argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(SERVICE_EXE, argv.data());
            // Reached only when execv fails. _exit skips atexit handlers and stdio flushing, which
            // belong to the parent.
            _exit(127);
        }
        // The parent must drop its copy of the write end. Otherwise fgets would never see
        // end-of-file if the child died before printing, and it would block forever.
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
        // 500 checks of 10 ms each make the 5 s limit.
        for (int i = 0; i < 500; ++i) {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_)
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        // The blocking waitpid reaps the killed child so it does not linger as a zombie.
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
    Service service({"--blacklist", blacklist});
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
    // For lanmax the MSS is 1460. The product is 8000 × 50 / 8 = 50000 bytes, which rounds up to
    // 35 segments, and 35 × 1460 = 51100.
    EXPECT_EQ(got->body, "51100");

    // Without an answer file no update is offered.
    got = client.Get("/update/check.asp?ver=2.0&aff=x");
    ASSERT_TRUE(got);
    EXPECT_EQ(got->body, "UPTODATE");

    for (const char *path :
         {"/", "/store/service.asp?Affiliate=A1", "/tralvisk/SWDetail.asp?fn=%3Cscript%3E.exe"}) {
        got = client.Get(path);
        ASSERT_TRUE(got) << path;
        EXPECT_EQ(got->status, 200) << path;
        EXPECT_NE(got->body.find("<html>"), std::string::npos) << path;
        // The fn value decodes to "<script>.exe". htmlEscape turns the "<" into "&lt;", so no
        // literal tag may appear.
        EXPECT_EQ(got->body.find("<script>"), std::string::npos) << path;
    }

    // The misbehaving endpoints exist only on request.
    got = client.Get("/misbehave/empty");
    ASSERT_TRUE(got);
    // The service was started without --misbehave, so these routes are never registered.
    EXPECT_EQ(got->status, 404);

    EXPECT_EQ(service.stop(), 0);
    std::string log = service.log();
    EXPECT_NE(log.find("127.0.0.1 GET /utilities/startup.txt 200 "), std::string::npos) << log;
    // httplib keeps query parameters in a multimap sorted by name, so aff is logged before ver.
    // The 8 is the length of "UPTODATE".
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
    // %0D%0A decodes to CR LF. logText must print these as \x0D\x0A so the forged text stays on
    // the same line.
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
    // The forged request text must never start a line of its own.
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

// The client receives the first 1000 bytes, and then the provider pauses for 60 s. pause() checks
// Stopping every 10 ms or less, so the stop must finish within 3 s with exit status 0.
TEST(Service, StopsWhileATransferStalls) {
    Service service({"--misbehave"});
    std::thread reader([&] {
        httplib::Client client("127.0.0.1", service.port());
        client.set_read_timeout(20, 0);
        client.Get("/misbehave/stall?seconds=60");
    });
    // Gives the request time to reach the stalled part before the stop.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(service.stop(), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
    reader.join();
}

} // namespace

// The answer and the installers are the vendor's files, served as they are:
// the service has no key and changes nothing in them.
TEST(Service, ServesTheAnswerFileToOlderProgramsAndTheFilesAsTheyAre) {
    char folderName[] = "/tmp/vantrel-update-XXXXXX";
    ASSERT_TRUE(mkdtemp(folderName));
    std::string folder = folderName;
    std::string installer(5000, '\0');
    for (size_t i = 0; i < installer.size(); ++i)
        installer[i] = static_cast<char>(i * 31);
    std::ofstream(folder + "/setup-1.6.0.0.exe", std::ios::binary) << installer;
    const std::string answer = "http://downloads.example.com/setup-1.6.0.0.exe product=vantrel "
                               "version=1.6.0.0 size=5000 rsa-sha256=00ff\r\n";
    std::ofstream(folder + "/check.txt", std::ios::binary) << answer;
    std::ofstream(folder + "/.hidden", std::ios::binary) << "secret";

    // The test expects the service to accept these two options.
    Service service({"--update-answer", folder + "/check.txt", "--update-files", folder});
    ASSERT_GT(service.port(), 0);
    httplib::Client client("127.0.0.1", service.port());
    struct Case {
        const char *version;
        std::string answer;
    } cases[] = {{"1.5.10.0", answer},
                 {"0.0.0.0", answer},
                 {"1.6.0.0", "UPTODATE"},
                 {"1.10.0.0", "UPTODATE"},
                 {"2.0", "UPTODATE"}};
    for (const Case &c : cases) {
        auto got =
            client.Get((std::string("/update/check.asp?ver=") + c.version + "&aff=").c_str());
        ASSERT_TRUE(got);
        EXPECT_EQ(200, got->status);
        EXPECT_EQ(c.answer, got->body) << c.version;
    }
    auto got = client.Get("/update/setup-1.6.0.0.exe");
    ASSERT_TRUE(got);
    EXPECT_EQ(installer, got->body);
    for (const char *path :
         {"/update/.hidden", "/update/..%2Fetc%2Fpasswd", "/update/missing.exe"}) {
        got = client.Get(path);
        ASSERT_TRUE(got) << path;
        EXPECT_EQ(404, got->status) << path;
    }

    // A new answer is served without a restart; one without a version is an
    // error, not "no update".
    std::ofstream(folder + "/check.txt", std::ios::binary) << "http://x/s.exe product=vantrel";
    got = client.Get("/update/check.asp?ver=1.0.0.0&aff=");
    ASSERT_TRUE(got);
    EXPECT_EQ(500, got->status);
    service.stop();
    // Removes the temporary folder and everything written into it.
    std::system(("rm -rf '" + folder + "'").c_str());
}

// The private key has no place on the server.
TEST(Service, TakesNoSigningKey) {
    Service service({"--signing-key", "/etc/vantrel/release.pem"});
    // The test expects the service to refuse this option. No "listening" line means the port stays
    // 0, and the usage text is expected in the log.
    EXPECT_EQ(0, service.port());
    EXPECT_NE(service.log().find("usage:"), std::string::npos) << service.log();
}
