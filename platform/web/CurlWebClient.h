// Web requests on libcurl's multi interface: many transfers side by side,
// advanced once a frame by Poll() without ever blocking the frame loop.
#pragma once
#include <memory>
#include <string>

#include "core/IWebClient.h"

class CurlWebClient : public IWebClient {
public:
    explicit CurlWebClient(WebLimits limits = {});
    // Transfers still running are dropped and their requests finish with an error.
    ~CurlWebClient() override;
    CurlWebClient(const CurlWebClient&) = delete;
    CurlWebClient& operator=(const CurlWebClient&) = delete;

    // Only http:// and https:// addresses are fetched; anything else finishes
    // at once as a network error without any transfer.
    std::shared_ptr<WebRequest> GetText(const std::string& url) override;
    std::shared_ptr<WebRequest> GetImage(const std::string& url) override;
    void Poll() override;
    size_t InFlight() const override;

    const WebLimits& Limits() const { return limits_; }

private:
    struct Transfer;
    struct Impl;
    std::shared_ptr<WebRequest> Start(WebRequest::Kind kind, const std::string& url);
    void Finish(Transfer& transfer, int curlCode);

    WebLimits limits_;
    std::unique_ptr<Impl> impl_;
};
