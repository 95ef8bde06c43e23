// The bundled promotion server under load and misuse, on loopback: slow clients do not
// stall it, a port in use is refused, and only regular files inside its folder are served.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/PromoServer.h"
#include "support/GameProcess.h"
#include "support/LoopbackHttp.h"

namespace fs = std::filesystem;

namespace {

// Runs the promotion server on loopback against a scratch folder and asks it over real sockets for
// files. SetUp lays out the served promo folder with its apps.json and, one level up, a file that
// must stay out of reach. Each test starts its server on port 0, takes the port Start returns and
// then plays the client: many unfinished requests beside a full one, a second server on the same
// port, or icons that are links, a pipe and a folder.
class PromoServerTest : public TempFolderTest {
protected:
    void SetUp() override {
        TempFolderTest::SetUp();
        fs::create_directories(dir_ / "promo" / "icons");
        std::ofstream(dir_ / "promo" / "apps.json")
            << R"([{"id": 1, "bundle_id": "org.one", "active": true}])";
        std::ofstream(dir_ / "secret.png") << "outside the served folder";
    }
    std::string Promo() const { return (dir_ / "promo").string(); }
};

// A client that connects and then sends nothing more than half a request line.
int SlowClient(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) return -1;
    // The length written leaves out the terminating null, so the server gets a request line that
    // stops inside the protocol name, with no line end.
    const char half[] = "GET /promo/apps.json HT";
    (void)!::write(fd, half, sizeof half - 1);
    return fd;
}

TEST_F(PromoServerTest, ThirtyTwoSlowClientsDoNotKeepANormalRequestWaiting) {
    PromoServer server(Promo());
    std::string error;
    const int port = server.Start(0, error);
    ASSERT_GT(port, 0) << error;
    std::vector<int> slow;
    for (int i = 0; i < 32; ++i) {
        const int fd = SlowClient(port);
        ASSERT_GE(fd, 0);
        slow.push_back(fd);
    }
    httplib::Client client("127.0.0.1", port);
    // A server held up by the slow clients shows as a failed request after three seconds rather
    // than as a test that hangs.
    client.set_read_timeout(3, 0);
    client.set_connection_timeout(3, 0);
    const auto res = client.Get("/promo/apps.json");
    ASSERT_TRUE(res) << "no answer while 32 slow clients are connected";
    EXPECT_EQ(res->status, 200);
    EXPECT_NE(res->body.find("org.one"), std::string::npos);
    // The slow sockets stay open until the answer has been checked; closed earlier, they would put
    // no load on the server.
    for (int fd : slow) ::close(fd);
}

TEST_F(PromoServerTest, ASecondServerOnAPortInUseIsRefusedWithTheReason) {
    PromoServer first(Promo());
    std::string error;
    const int port = first.Start(0, error);
    ASSERT_GT(port, 0) << error;
    PromoServer second(Promo());
    EXPECT_EQ(second.Start(port, error), -1);
    EXPECT_NE(error.find("the port is already in use"), std::string::npos) << error;
    // If the binary did start serving, timeout would stop it after 20 s with status 124, which
    // fails the check for 2.
    const GameRun run = RunCommand("timeout 20 " + QuotedGameBinary() + " promo-server --port " +
                                       std::to_string(port) + " --dir '" + Promo() + "'",
                                   dir_ / "stderr.txt");
    EXPECT_EQ(run.exitCode, 2) << run.out << run.err;
    EXPECT_NE(run.err.find("already in use"), std::string::npos) << run.err;
}

TEST_F(PromoServerTest, OnlyRegularFilesInsideItsFolderAreServed) {
    const fs::path icons = dir_ / "promo" / "icons";
    std::ofstream(icons / "plain.png") << "an icon";
    // This link leads out of the served folder and the next one stays inside, so a server that
    // refused all links would fail too.
    fs::create_symlink(dir_ / "secret.png", icons / "outside.png");
    fs::create_symlink(icons / "plain.png", icons / "inside.png");
    // A pipe with no writer blocks whoever opens it for reading, so a server that opened it would
    // run into the client's read timeout below.
    ASSERT_EQ(mkfifo((icons / "pipe.png").c_str(), 0644), 0);
    fs::create_directory(icons / "folder.png");
    PromoServer server(Promo());
    std::string error;
    const int port = server.Start(0, error);
    ASSERT_GT(port, 0) << error;
    httplib::Client client("127.0.0.1", port);
    client.set_read_timeout(5, 0);
    struct Case {
        const char* name;
        int status;
    };
    for (Case c : {Case{"plain", 200}, Case{"inside", 200}, Case{"outside", 404}, Case{"pipe", 404},
                   Case{"folder", 404}}) {
        const auto res = client.Get("/promo/icons/" + std::string(c.name) + ".png");
        ASSERT_TRUE(res) << c.name;
        EXPECT_EQ(res->status, c.status) << c.name;
        if (c.status == 200) {
            EXPECT_EQ(res->body, "an icon");
        }
    }
}

}  // namespace
