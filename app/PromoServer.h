// The cross-promotion server we ship: serves the promoted-apps list and its icons
// from a folder (assets/promo by default) on the loopback address.
#pragma once
#include <memory>
#include <string>

class PromoServer {
public:
    // dir holds apps.json (the list in the wire format; "{{SERVER}}" in it becomes this
    // server's own address) and icons/*.png.
    explicit PromoServer(std::string dir);
    ~PromoServer();
    PromoServer(const PromoServer&) = delete;
    PromoServer& operator=(const PromoServer&) = delete;

    // Binds 127.0.0.1:port (0: any free port) and serves on a thread of its own.
    // Returns the bound port, or -1 with the reason in error.
    int Start(int port, std::string& error);
    void Stop();
    int port() const { return port_; }
    std::string BaseAddress() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    std::string dir_;
    int port_ = -1;
};

// `game promo-server`: serves until interrupted (SIGINT/SIGTERM). Returns the exit code.
int RunPromoServer(int port, const std::string& dir);
