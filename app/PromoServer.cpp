// The bundled cross-promotion server on cpp-httplib.
#include "app/PromoServer.h"

// The packaged library's build options come with its pkg-config flags; its types change
// layout with them, so nothing here defines them again.
#include <httplib.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>

namespace {
bool ReadFile(const std::string& path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::stringstream text;
    text << in.rdbuf();
    out = text.str();
    return true;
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
    if (!ReadFile(dir_ + "/apps.json", probe)) {
        error = dir_ + "/apps.json: cannot be read";
        return -1;
    }
    auto& server = impl_->server;
    server.set_keep_alive_max_count(1);  // no idle connection for Stop() to wait out
    server.Get("/promo/apps.json", [this](const httplib::Request&, httplib::Response& res) {
        std::string list;
        if (!ReadFile(dir_ + "/apps.json", list)) {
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
                   if (!PlainName(name) || !ReadFile(dir_ + "/icons/" + name + ".png", bytes)) {
                       res.status = 404;
                       return;
                   }
                   res.set_content(bytes, "image/png");
               });
    port_ = port == 0 ? server.bind_to_any_port("127.0.0.1")
                      : (server.bind_to_port("127.0.0.1", port) ? port : -1);
    if (port_ < 0) {
        error = "cannot listen on 127.0.0.1:" + std::to_string(port);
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
        return 1;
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
