// Web requests (text and images) and internet reachability. The client is
// polled once a frame on the main thread; a timed routine can await a request.
#pragma once
#include <cstddef>
#include <memory>
#include <string>

#include "core/Texture.h"

struct WebRequest {
    enum class Kind { Text, Image };
    Kind kind = Kind::Text;
    std::string url;

    bool done = false;
    bool networkError = false;         // no HTTP answer at all: refused, timed out, bad URL, limit hit
    long httpStatus = 0;               // 0 when there was no HTTP answer
    std::string error;                 // empty on success
    std::string text;                  // the body (text requests)
    std::shared_ptr<Texture> texture;  // image requests, on success
    std::shared_ptr<Sprite> sprite;    // image requests, on success

    bool Succeeded() const {
        return done && !networkError && error.empty() && httpStatus >= 200 && httpStatus < 300;
    }
};

struct WebLimits {
    long timeoutMs = 10000;
    long connectTimeoutMs = 5000;
    size_t maxBodyBytes = 4 * 1024 * 1024;
    long maxRedirects = 5;
    size_t maxImagePixels = 2048 * 2048;
    size_t maxImageBytes = 4 * 1024 * 1024;
};

class IWebClient {
public:
    virtual ~IWebClient() = default;
    virtual std::shared_ptr<WebRequest> GetText(const std::string& url) = 0;
    virtual std::shared_ptr<WebRequest> GetImage(const std::string& url) = 0;
    // Advances every transfer without blocking and marks finished ones done.
    virtual void Poll() = 0;
    virtual size_t InFlight() const = 0;
};

class IReachability {
public:
    virtual ~IReachability() = default;
    virtual bool InternetReachable() = 0;
};
