// The bundled cross-promotion server on cpp-httplib.
#include "app/PromoServer.h"

// The packaged library's build options come with its pkg-config flags; its types change
// layout with them, so nothing here defines them again.
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <thread>

#include "core/CheckedFile.h"

namespace {
// Each connection holds a worker for at most this long without sending: slow or idle
// clients are dropped instead of keeping the workers from everyone else.
constexpr time_t kReadTimeoutSeconds = 2;
constexpr time_t kWriteTimeoutSeconds = 2;
constexpr size_t kWorkers = 64;
constexpr size_t kMaxServedBytes = CheckedFile::kImageBytes;

// A regular file inside dir, read whole; a link that leads out of dir, a pipe, a
// folder or anything too large is not served.
bool ReadServedFile(const std::string& dir, const std::string& path, std::string& out) {
    std::error_code ec;
    const auto root = std::filesystem::canonical(dir, ec);
    if (ec) return false;
    const auto real = std::filesystem::canonical(path, ec);
    if (ec) return false;
    const auto [end, _] = std::mismatch(root.begin(), root.end(), real.begin(), real.end());
    if (end != root.end()) return false;
    std::string error;
    return CheckedFile::ReadText(real.string(), kMaxServedBytes, out, error);
}

// Why 127.0.0.1:port cannot be had, found by trying it the way the server does.
std::string BindProblem(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return std::strerror(errno);
    int yes = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string problem;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
        problem = errno == EADDRINUSE ? "the port is already in use" : std::strerror(errno);
    ::close(fd);
    return problem.empty() ? "the port cannot be used" : problem;
}

// Icon names come from the request path: letters, digits, '-' and '_' only, so a
// request can never name a file outside the icons folder.
bool PlainName(const std::string& name) {
    if (name.empty() || name.size() > 64) return false;
    for (char c : name)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
              c == '_'))
            return false;
    return true;
}

std::atomic<bool> gStop{false};
void OnSignal(int) {
    gStop = true;
}
}  // namespace

struct PromoServer::Impl {
    httplib::Server server;
    std::thread serving;
};

PromoServer::PromoServer(std::string dir) : impl_(std::make_unique<Impl>()), dir_(std::move(dir)) {}

PromoServer::~PromoServer() {
    Stop();
}

std::string PromoServer::BaseAddress() const {
    return "http://127.0.0.1:" + std::to_string(port_);
}

int PromoServer::Start(int port, std::string& error) {
    std::string probe;
    if (!CheckedFile::ReadText(dir_ + "/apps.json", kMaxServedBytes, probe, error)) return -1;
    auto& server = impl_->server;
    server.set_keep_alive_max_count(1);  // no idle connection for Stop() to wait out
    server.set_keep_alive_timeout(1);
    server.set_read_timeout(kReadTimeoutSeconds, 0);
    server.set_write_timeout(kWriteTimeoutSeconds, 0);
    server.new_task_queue = [] { return new httplib::ThreadPool(kWorkers); };
    // SO_REUSEADDR only: a port another server listens on is refused, not shared.
    server.set_socket_options([](int sock) {
        int yes = 1;
        ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    server.Get("/promo/apps.json", [this](const httplib::Request&, httplib::Response& res) {
        std::string list;
        if (!ReadServedFile(dir_, dir_ + "/apps.json", list)) {
            res.status = 500;
            return;
        }
        const std::string marker = "{{SERVER}}";
        for (size_t at = list.find(marker); at != std::string::npos; at = list.find(marker, at))
            list.replace(at, marker.size(), BaseAddress());
        res.set_content(list, "application/json");
    });
    server.Get(R"(/promo/icons/([A-Za-z0-9_-]+)\.png)",
               [this](const httplib::Request& req, httplib::Response& res) {
                   const std::string name = req.matches[1];
                   std::string bytes;
                   if (!PlainName(name) || !ReadServedFile(dir_, dir_ + "/icons/" + name + ".png", bytes)) {
                       res.status = 404;
                       return;
                   }
                   res.set_content(bytes, "image/png");
               });
    port_ = port == 0 ? server.bind_to_any_port("127.0.0.1")
                      : (server.bind_to_port("127.0.0.1", port) ? port : -1);
    if (port_ < 0) {
        error = "cannot listen on 127.0.0.1:" + std::to_string(port) + ": " + BindProblem(port);
        return -1;
    }
    impl_->serving = std::thread([this] { impl_->server.listen_after_bind(); });
    for (int i = 0; i < 5000 && !server.is_running(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return port_;
}

void PromoServer::Stop() {
    if (!impl_ || !impl_->serving.joinable()) return;
    impl_->server.stop();
    impl_->serving.join();
}

int RunPromoServer(int port, const std::string& dir) {
    PromoServer server(dir);
    std::string error;
    if (server.Start(port, error) < 0) {
        std::fprintf(stderr, "promo-server: %s\n", error.c_str());
        return 2;
    }
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    std::printf("promo-server: serving %s/promo/apps.json from %s\n", server.BaseAddress().c_str(),
                dir.c_str());
    std::fflush(stdout);
    while (!gStop) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    server.Stop();
    return 0;
}
