// Web requests in the browser: each one is the page's own fetch(), finished by the browser
// between frames and marked done by Poll() on the main thread.
#pragma once
#include <map>
#include <memory>
#include <string>

#include "core/IWebClient.h"

class WebFetchClient : public IWebClient {
public:
    explicit WebFetchClient(WebLimits limits = {});
    // Fetches still running are abandoned; their answers, when they come, are dropped.
    ~WebFetchClient() override;
    WebFetchClient(const WebFetchClient&) = delete;
    WebFetchClient& operator=(const WebFetchClient&) = delete;

    // http:// and https:// addresses, and paths on the page's own origin ("/promo/...");
    // anything else finishes at once as a network error without a fetch.
    std::shared_ptr<WebRequest> GetText(const std::string& url) override;
    std::shared_ptr<WebRequest> GetImage(const std::string& url) override;
    void Poll() override;
    size_t InFlight() const override { return running_.size(); }

    // Whether an address is one this client fetches.
    static bool IsFetchable(const std::string& url);

    // Called by the page's script when a fetch ends (status 0: no HTTP answer).
    void Arrived(int id, int status, std::string body, std::string error, bool limitHit);

private:
    struct Arrival {
        int status = 0;
        std::string body;
        std::string error;
        bool limitHit = false;
    };
    std::shared_ptr<WebRequest> Start(WebRequest::Kind kind, const std::string& url);
    void Finish(WebRequest& request, Arrival arrival) const;

    WebLimits limits_;
    int clientId_;
    int nextId_ = 1;
    std::map<int, std::shared_ptr<WebRequest>> running_;
    std::map<int, Arrival> arrived_;
};

// Reachability in the browser: its own online flag.
class WebReachability : public IReachability {
public:
    bool InternetReachable() override;
};
