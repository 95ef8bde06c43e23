// The browser's fetch behind the web client: limits on time and size are kept by the page's
// script, answers come back through one exported function and wait for the next Poll().
#include "platform/web/WebFetchClient.h"

#include <emscripten.h>

#include <cstdlib>
#include <unordered_map>

#include "platform/web/DownloadAnswer.h"
#include "platform/web/UrlScheme.h"

namespace {
// Clients by id, so an answer for a client that is gone finds nothing instead of freed memory.
std::unordered_map<int, WebFetchClient*>& LiveClients() {
    // Created on first use. The pointers do not own their clients: the constructor adds an entry
    // and the destructor removes it.
    static std::unordered_map<int, WebFetchClient*> clients;
    return clients;
}
// Only counts up, so a late answer for a destroyed client cannot reach a newer one under the same
// id.
int gNextClientId = 1;

std::string LimitText(size_t bytes) {
    return "the answer is larger than the limit of " + std::to_string(bytes) + " bytes";
}
}  // namespace

// Starts one fetch; the answer (or the reason there is none) goes to game_web_fetch_done.
// Same-origin credentials only, redirects followed by the browser up to its own limit.
// clang-format off
EM_JS(void, game_web_fetch_start, (int client, int id, const char* urlPtr, int timeoutMs, double maxBytes), {
    const url = UTF8ToString(urlPtr);
    const done = (status, bytes, error, limitHit) => {
        let ptr = 0;
        let len = 0;
        if (bytes && bytes.length > 0) {
            len = bytes.length;
            // Allocated on the module's heap so that C++ can read it. Ownership passes to
            // game_web_fetch_done, which frees both this buffer and the error text. An empty body
            // is passed as a null pointer with length 0.
            ptr = _malloc(len);
            HEAPU8.set(bytes, ptr);
        }
        const errLen = lengthBytesUTF8(error) + 1;
        const errPtr = _malloc(errLen);
        stringToUTF8(error, errPtr, errLen);
        _game_web_fetch_done(client, id, status, ptr, len, errPtr, limitHit ? 1 : 0);
    };
    const controller = new AbortController();
    const timer = setTimeout(() => controller.abort(), timeoutMs);
    (async() => {
        let response;
        try {
            // Resolves once the headers are in, before the body has been read. The timer therefore
            // keeps running through the read loop, so one timeout covers the whole request.
            response = await fetch(url, {signal : controller.signal, credentials : "same-origin"});
        } catch (e) {
            clearTimeout(timer);
            done(0, null, controller.signal.aborted ? "the request timed out" : String(e), false);
            return;
        }
        const announced = Number(response.headers.get("Content-Length") || 0);
        if (announced > maxBytes) {
            // An answer without Content-Length counts as 0 and passes this test; the running total
            // in the loop below catches it if it grows too large.
            clearTimeout(timer);
            controller.abort();
            done(0, null, "too large", true);
            return;
        }
        try {
            const reader = response.body.getReader();
            const parts = [];
            let total = 0;
            for (;;) {
                const {done : finished, value} = await reader.read();
                if (finished) break;
                total += value.length;
                // Tested before the chunk is kept. With a limit of 1000 and 900 bytes read, a
                // chunk of 100 is accepted and one of 101 ends the fetch.
                if (total > maxBytes) {
                    controller.abort();
                    clearTimeout(timer);
                    done(0, null, "too large", true);
                    return;
                }
                parts.push(value);
            }
            clearTimeout(timer);
            // The chunks are joined in arrival order: parts of 300 and 200 bytes land at offsets 0
            // and 300 of a 500-byte array.
            const bytes = new Uint8Array(total);
            let at = 0;
            for (const part of parts) {
                bytes.set(part, at);
                at += part.length;
            }
            done(response.status, bytes, "", false);
        } catch (e) {
            clearTimeout(timer);
            // The size checks return right after their own abort, so an aborted signal seen here
            // comes from the timer.
            done(0, null, controller.signal.aborted ? "the request timed out" : String(e), false);
        }
    })();
});
// clang-format on

// clang-format off
EM_JS(int, game_web_online, (), { return navigator.onLine ? 1 : 0; });
// clang-format on

extern "C" EMSCRIPTEN_KEEPALIVE void game_web_fetch_done(int client, int id, int status, char* body,
                                                         int length, char* error, int limitHit) {
    // The length is passed explicitly because an image body can contain zero bytes. Both texts are
    // copied before the buffers are freed, and the buffers are freed even when the client no
    // longer exists.
    std::string text = body ? std::string(body, static_cast<size_t>(length)) : std::string();
    std::string why = error ? std::string(error) : std::string();
    std::free(body);
    std::free(error);
    auto it = LiveClients().find(client);
    if (it != LiveClients().end())
        it->second->Arrived(id, status, std::move(text), std::move(why), limitHit != 0);
}

WebFetchClient::WebFetchClient(WebLimits limits) : limits_(limits), clientId_(gNextClientId++) {
    // Registers the object's own address, which holds because the class cannot be copied.
    LiveClients()[clientId_] = this;
}

WebFetchClient::~WebFetchClient() {
    // Unregistered first, so an answer that comes later finds no client. The requests may still be
    // held by callers, so they are marked done here.
    LiveClients().erase(clientId_);
    for (auto& [id, request] : running_) {
        request->done = true;
        request->networkError = true;
        request->error = "the web client was shut down";
    }
}

bool WebFetchClient::IsFetchable(const std::string& url) {
    // A path on the page's own origin; "//host" would leave it, so it is not a path.
    const bool ownPath = url.size() > 1 && url[0] == '/' && url[1] != '/' && url[1] != '\\';
    // Browsers drop tabs and line breaks when they parse a URL. "/\t/host" would pass the path
    // test above, since its second character is a tab, and then be read as "//host".
    const bool controls = url.find_first_of("\r\n\t") != std::string::npos;
    return !controls && (ownPath || UrlScheme::IsOneOf(url, {"http://", "https://"}));
}

std::shared_ptr<WebRequest> WebFetchClient::GetText(const std::string& url) {
    return Start(WebRequest::Kind::Text, url);
}

std::shared_ptr<WebRequest> WebFetchClient::GetImage(const std::string& url) {
    return Start(WebRequest::Kind::Image, url);
}

std::shared_ptr<WebRequest> WebFetchClient::Start(WebRequest::Kind kind, const std::string& url) {
    auto request = std::make_shared<WebRequest>();
    request->kind = kind;
    request->url = url;
    // A refused address uses no id and never enters running_, so InFlight() does not count it and
    // the request comes back already done.
    if (!IsFetchable(url)) {
        request->done = true;
        request->networkError = true;
        request->error = "only http and https addresses, or paths on this page's site, are fetched";
        return request;
    }
    const int id = nextId_++;
    // Entered before the fetch starts, because Arrived() drops answers whose id is not listed
    // here.
    running_[id] = request;
    // Finish() picks its limit by the same rule; keep the two alike, or the error text will name a
    // different limit from the one the script applied.
    const size_t limit = kind == WebRequest::Kind::Image ? limits_.maxImageBytes : limits_.maxBodyBytes;
    game_web_fetch_start(clientId_, id, url.c_str(), static_cast<int>(limits_.timeoutMs),
                         static_cast<double>(limit));
    return request;
}

void WebFetchClient::Arrived(int id, int status, std::string body, std::string error, bool limitHit) {
    if (!running_.count(id)) return;
    // Only stored here. The request stays unfinished until Poll(), so callers see it change at
    // that one point in the frame and not whenever the browser calls in.
    arrived_[id] = Arrival{status, std::move(body), std::move(error), limitHit};
}

void WebFetchClient::Poll() {
    // The map is ordered by id, so answers waiting together finish in the order their requests
    // were started: 3 before 5, even if 5 arrived first.
    for (auto& [id, arrival] : arrived_) {
        auto it = running_.find(id);
        if (it == running_.end()) continue;
        Finish(*it->second, std::move(arrival));
        running_.erase(it);
    }
    arrived_.clear();
}

void WebFetchClient::Finish(WebRequest& request, Arrival arrival) const {
    request.done = true;
    request.httpStatus = arrival.status;
    const size_t limit =
        request.kind == WebRequest::Kind::Image ? limits_.maxImageBytes : limits_.maxBodyBytes;
    // The script sends status 0 when it gives up, whatever the server had answered. For a size
    // stop its short text is replaced by one that names the limit; other errors keep the script's
    // text.
    if (arrival.status == 0) {
        request.networkError = true;
        request.error = arrival.limitHit ? LimitText(limit) : arrival.error;
        return;
    }
    FillFromAnswer(request, arrival.status, std::move(arrival.body), limit, limits_.maxImagePixels);
}

bool WebReachability::InternetReachable() {
    // Reads the flag anew on each call, so a change shows at the next question.
    return game_web_online() != 0;
}
