// libcurl multi-interface client: one easy handle per request, all driven by
// a single curl_multi_perform call per frame.
#include "platform/web/CurlWebClient.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <mutex>
#include <string_view>
#include <unordered_map>

#include "core/Log.h"
#include "platform/web/DownloadAnswer.h"
#include "platform/web/UrlScheme.h"

namespace {
// Anything but plain web addresses stays away from curl, which would also
// happily read local files or talk to mail and directory servers.
bool IsWebUrl(std::string_view url) {
    return UrlScheme::IsOneOf(url, {"http://", "https://"});
}

// Downloaded lists can carry any bytes; keep each log entry on one line.
std::string Printable(std::string text) {
    // Bytes below 0x20 and 0x7F (DEL) each become one '?', so a URL holding a line feed cannot
    // start a second log entry. Bytes from 0x80 up pass unchanged, which keeps UTF-8 text whole.
    // The cast matters because a signed char would make those bytes negative, and they would count
    // as below 0x20.
    for (char& c : text) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
    }
    return text;
}

// The constructor calls this before it creates its multi handle. The once_flag is shared by the
// whole process, so a second client does not initialise curl again, and a failed first attempt is
// logged but not repeated.
void GlobalInit() {
    static std::once_flag once;
    std::call_once(once, [] {
        CURLcode code = curl_global_init(CURL_GLOBAL_DEFAULT);
        if (code != CURLE_OK)
            Log::Error(std::string("curl: global init failed: ") + curl_easy_strerror(code));
    });
}

std::string LimitText(size_t limit) {
    return "response body exceeds the limit of " + std::to_string(limit) + " bytes";
}
}  // namespace

// The state curl writes into while one request runs. curl holds raw pointers to this object and to
// its errorBuffer, so it must stay at one address and outlive the easy handle.
struct CurlWebClient::Transfer {
    std::shared_ptr<WebRequest> request;
    CURL* easy = nullptr;
    std::string body;
    size_t bodyLimit = 0;
    bool bodyTooLarge = false;
    char errorBuffer[CURL_ERROR_SIZE] = {};

    static size_t Write(char* data, size_t size, size_t count, void* user) {
        auto* self = static_cast<Transfer*>(user);
        // curl delivers size * count bytes per call, and body data may be split anywhere. With a
        // limit of 1000 and 900 bytes held, a chunk of 100 still fits, while one of 101 is refused
        // whole.
        const size_t bytes = size * count;
        // The announced size is checked by curl; this catches chunked or
        // unannounced bodies that keep growing.
        if (self->body.size() + bytes > self->bodyLimit) {
            // curl reports the abort only as a write error, so this flag is how Finish() knows to
            // name the size limit instead.
            self->bodyTooLarge = true;
            return 0;  // anything but `bytes` makes curl abort the transfer
        }
        self->body.append(data, bytes);
        return bytes;
    }
};

struct CurlWebClient::Impl {
    CURLM* multi = nullptr;
    // Keyed by the easy handle because that is what curl's completion message carries. The map
    // owns each Transfer, and its size is what InFlight() reports.
    std::unordered_map<CURL*, std::unique_ptr<Transfer>> transfers;
};

CurlWebClient::CurlWebClient(WebLimits limits) : limits_(limits), impl_(std::make_unique<Impl>()) {
    GlobalInit();
    impl_->multi = curl_multi_init();
    if (!impl_->multi) Log::Error("curl: could not create the transfer pool; web requests will fail");
}

CurlWebClient::~CurlWebClient() {
    // Each handle leaves the multi handle and is cleaned up while its Transfer is still alive,
    // since curl keeps pointers into it. Callers may still hold their WebRequest, so it is marked
    // done here; no later Poll() could do it.
    for (auto& [easy, transfer] : impl_->transfers) {
        curl_multi_remove_handle(impl_->multi, easy);
        curl_easy_cleanup(easy);
        WebRequest& request = *transfer->request;
        request.done = true;
        request.networkError = true;
        request.error = "request cancelled: the web client shut down";
    }
    impl_->transfers.clear();
    if (impl_->multi) curl_multi_cleanup(impl_->multi);
}

std::shared_ptr<WebRequest> CurlWebClient::GetText(const std::string& url) {
    return Start(WebRequest::Kind::Text, url);
}

std::shared_ptr<WebRequest> CurlWebClient::GetImage(const std::string& url) {
    return Start(WebRequest::Kind::Image, url);
}

size_t CurlWebClient::InFlight() const {
    return impl_->transfers.size();
}

std::shared_ptr<WebRequest> CurlWebClient::Start(WebRequest::Kind kind, const std::string& url) {
    // The caller always gets a request object, never null. One that fails here is already done
    // when it is returned, so callers must check done straight away and not wait for a Poll().
    auto request = std::make_shared<WebRequest>();
    request->kind = kind;
    request->url = url;
    auto fail = [&](std::string error) {
        request->done = true;
        request->networkError = true;
        request->error = std::move(error);
        Log::Error("web request to '" + Printable(url) + "' refused: " + request->error);
        return request;
    };
    if (!IsWebUrl(url)) return fail("only http and https addresses are fetched");
    if (!impl_->multi) return fail("the transfer pool is not available");

    auto transfer = std::make_unique<Transfer>();
    transfer->request = request;
    // An image has to satisfy both limits, so the smaller one counts: with 8 MB for bodies and 5
    // MB for images, an image stops at 5 MB and a text at 8 MB.
    transfer->bodyLimit = kind == WebRequest::Kind::Image
                              ? std::min(limits_.maxBodyBytes, limits_.maxImageBytes)
                              : limits_.maxBodyBytes;
    transfer->easy = curl_easy_init();
    if (!transfer->easy) return fail("could not create a transfer");
    CURL* easy = transfer->easy;

    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    // Without these a redirect could still lead elsewhere, so a curl that
    // does not take them gets no transfer at all.
    if (curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https") != CURLE_OK ||
        curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https") != CURLE_OK) {
        // The handle is not in the multi handle yet, so cleaning it up is enough. Transfer has no
        // destructor that would do it, which is why each failure after curl_easy_init() needs this
        // call.
        curl_easy_cleanup(easy);
        return fail("this curl cannot restrict transfers to http and https");
    }
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, limits_.maxRedirects);
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, limits_.timeoutMs);
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, limits_.connectTimeoutMs);
    curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(transfer->bodyLimit));
    // No signals: the resolver's timeouts must not raise SIGALRM in a game
    // that never installed a handler for it.
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Transfer::Write);
    // The raw pointer stays valid when the unique_ptr moves into the map below, because only the
    // ownership moves and not the object.
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, transfer.get());
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, transfer->errorBuffer);
    curl_easy_setopt(easy, CURLOPT_PRIVATE, transfer.get());

    CURLMcode added = curl_multi_add_handle(impl_->multi, easy);
    if (added != CURLM_OK) {
        curl_easy_cleanup(easy);
        return fail(std::string("could not start the transfer: ") + curl_multi_strerror(added));
    }
    // From here on the map owns the Transfer and Poll() releases the handle. Adding the handle
    // only queued it; the data moves during curl_multi_perform().
    impl_->transfers.emplace(easy, std::move(transfer));
    return request;
}

void CurlWebClient::Poll() {
    if (impl_->transfers.empty()) return;
    int running = 0;
    // Does whatever work is possible now and returns without waiting. The running count is not
    // used, since finished transfers are found through the message queue below. An error is
    // logged, and messages already queued are still handled.
    CURLMcode performed = curl_multi_perform(impl_->multi, &running);
    if (performed != CURLM_OK)
        Log::Error(std::string("curl: transfers stalled: ") + curl_multi_strerror(performed));

    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(impl_->multi, &queued)) {
        if (message->msg != CURLMSG_DONE) continue;
        // The message dies with the handle, so take what we need first.
        CURL* easy = message->easy_handle;
        const CURLcode code = message->data.result;
        auto found = impl_->transfers.find(easy);
        if (found == impl_->transfers.end()) continue;
        // Taken out of the map but kept alive until the end of this pass, because Finish() reads
        // its body and error text and the handle refers to it until cleanup.
        std::unique_ptr<Transfer> transfer = std::move(found->second);
        impl_->transfers.erase(found);
        // Must come before the cleanup, because Finish() still asks the handle for its response
        // code.
        Finish(*transfer, code);
        curl_multi_remove_handle(impl_->multi, easy);
        curl_easy_cleanup(easy);
    }
}

void CurlWebClient::Finish(Transfer& transfer, int curlCode) {
    WebRequest& request = *transfer.request;
    request.done = true;
    long status = 0;
    // Stays 0 when no response arrived. It is read before the error check, so a transfer that
    // broke off after its headers still reports the server's status next to the network error.
    curl_easy_getinfo(transfer.easy, CURLINFO_RESPONSE_CODE, &status);
    request.httpStatus = status;

    const auto code = static_cast<CURLcode>(curlCode);
    if (code != CURLE_OK) {
        request.networkError = true;
        // The size limit shows up in two ways: curl refuses an announced length itself, or Write()
        // stops a body that grew too large. Both give the same text. Otherwise curl's detailed
        // message is preferred, and the general text for the code is used when the buffer is
        // empty.
        if (transfer.bodyTooLarge || code == CURLE_FILESIZE_EXCEEDED) {
            request.error = LimitText(transfer.bodyLimit);
        } else if (transfer.errorBuffer[0] != '\0') {
            request.error = transfer.errorBuffer;
        } else {
            request.error = curl_easy_strerror(code);
        }
        return;
    }
    // Reaching this point only means that the transfer completed. A 404 also comes through here
    // and is turned into an error by its status.
    FillFromAnswer(request, status, std::move(transfer.body), transfer.bodyLimit, limits_.maxImagePixels);
}
