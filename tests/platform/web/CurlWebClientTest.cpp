// The web client against a real HTTP server on loopback: bodies and statuses,
// refused addresses, timeouts, size limits, redirects and image decoding.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "support/LoopbackHttp.h"

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

#include "core/Log.h"
#include "platform/image/ImageDecoder.h"
#include "platform/web/CurlWebClient.h"

namespace {
using Clock = std::chrono::steady_clock;

// Fills width * height RGBA pixels from a formula, so the same size always gives the same bytes.
// The cast wraps at 256: the first pixel is 11, 48, 85, 122, and byte 7 is 270, stored as 14.
// Alpha varies too, so a decoder that dropped or altered it would show up in a comparison.
std::vector<uint8_t> Pixels(int width, int height) {
    std::vector<uint8_t> rgba(static_cast<size_t>(width) * height * 4);
    for (size_t i = 0; i < rgba.size(); ++i) rgba[i] = static_cast<uint8_t>(i * 37 + 11);
    return rgba;
}

// Sink for the image writers: context is the std::string they were handed. It appends rather than
// assigns, because a writer may deliver one file in several pieces.
void AppendBytes(void* context, void* data, int size) {
    auto* out = static_cast<std::string*>(context);
    out->append(static_cast<const char*>(data), static_cast<size_t>(size));
}

std::string Png(int width, int height, const std::vector<uint8_t>& rgba) {
    std::string out;
    // The last argument is the row stride in bytes; rows are packed with no padding, so rgba must
    // hold exactly width * 4 bytes per row.
    stbi_write_png_to_func(&AppendBytes, &out, width, height, 4, rgba.data(), width * 4);
    return out;
}

std::string Jpeg(int width, int height) {
    std::string out;
    // The temporary pixel vector lives until the end of this statement, so its pointer stays valid
    // for the whole call. JPEG is lossy and has no alpha, so the tests compare only sizes for
    // these images, not pixels.
    stbi_write_jpg_to_func(&AppendBytes, &out, width, height, 4, Pixels(width, height).data(), 90);
    return out;
}

// The CRC-32 a PNG chunk ends with, over its type and data.
uint32_t ChunkCrc(const char* data, size_t size) {
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < size; ++i) {
        // Without the cast, a byte of 0x80 or more could be sign-extended and disturb the upper
        // bits of the checksum.
        crc ^= static_cast<uint8_t>(data[i]);
        // 0u - (crc & 1u) is all ones when the low bit is set and zero otherwise, so the
        // polynomial is mixed in only for a set bit, without a branch.
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// A valid PNG whose header claims another size (with its checksum made to match), so
// only the size check can stop it before the pixel data is touched.
std::string PngClaiming(uint32_t width, uint32_t height) {
    std::string png = Png(2, 2, Pixels(2, 2));
    // Signature (8), chunk length (4), "IHDR" (4), then width and height; the CRC after 13 bytes of data.
    const uint32_t w = htonl(width), h = htonl(height);
    // PNG stores integers big-endian, hence htonl. The width sits at 8 + 4 + 4 = 16 and the height
    // right after it at 20.
    std::memcpy(png.data() + 16, &w, 4);
    std::memcpy(png.data() + 20, &h, 4);
    // Must follow both size writes. The sum covers the 4 type bytes from offset 12 and the 13 data
    // bytes, 17 in all, which ends at offset 29, where the checksum itself is stored.
    const uint32_t crc = htonl(ChunkCrc(png.data() + 12, 4 + 13));
    std::memcpy(png.data() + 29, &crc, 4);
    return png;
}

// A view, not a copy: the string must outlive the span. Passing a temporary string is fine only
// while the span is used within the same full expression, as the decoder tests do.
std::span<const uint8_t> Bytes(const std::string& s) {
    return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

// Gives each test its own server on its own port, with the listening loop on a second thread. The
// client under test runs on the test's thread and moves forward only when it is polled.
class CurlWebClientTest : public ::testing::Test {
protected:
    // Width and height differ, so swapping them anywhere would fail the size checks.
    static constexpr int kImageWidth = 3;
    static constexpr int kImageHeight = 2;

    void SetUp() override {
        pngPixels_ = Pixels(kImageWidth, kImageHeight);
        png_ = Png(kImageWidth, kImageHeight, pngPixels_);
        capture_ = std::make_unique<LogCapture>();
        // A proxy from the environment would take our loopback server out of the picture.
        setenv("no_proxy", "127.0.0.1", 1);

        // One request per connection, so the server does not linger on an idle connection waiting
        // for another request.
        server_.set_keep_alive_max_count(1);
        server_.Get("/text", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("hello web", "text/plain");
        });
        server_.Get("/missing", [](const httplib::Request&, httplib::Response& res) {
            res.status = 404;
            res.set_content("not here", "text/plain");
        });
        server_.Get("/slow", [this](const httplib::Request&, httplib::Response& res) {
            // Bounded, and cut short when the test ends, so teardown never waits long.
            const auto until = Clock::now() + std::chrono::seconds(3);
            while (!stopping_ && Clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            res.set_content("late", "text/plain");
        });
        // set_content knows the whole body, so this answer announces its length of 5000 up front.
        server_.Get("/big", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(std::string(5000, 'x'), "text/plain");
        });
        server_.Get("/big-chunked", [](const httplib::Request&, httplib::Response& res) {
            // offset counts the bytes already sent, so the body goes out as ten chunks of 500 and
            // ends when offset reaches 5000. No total length is announced, which leaves the client
            // to count. Returning true keeps the transfer going.
            res.set_chunked_content_provider("text/plain", [](size_t offset, httplib::DataSink& sink) {
                if (offset >= 5000) {
                    sink.done();
                } else {
                    const std::string chunk(500, 'y');
                    sink.write(chunk.data(), chunk.size());
                }
                return true;
            });
        });
        server_.Get("/redirect",
                    [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/text"); });
        // Points away from the web to a local file, a hop the client has to turn down instead of
        // following.
        server_.Get("/redirect-file", [](const httplib::Request&, httplib::Response& res) {
            res.status = 302;
            res.set_header("Location", "file:///etc/passwd");
        });
        // Redirects to itself without end, so only the client's own redirect limit can finish the
        // request.
        server_.Get("/loop",
                    [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/loop"); });
        // Each handler owns its body, moved into the closure, and so outlives this local lambda.
        // The type is kept as a bare pointer, so pass a string literal.
        auto serve = [this](const std::string& path, std::string body, const char* type) {
            server_.Get(path,
                        [body = std::move(body), type](const httplib::Request&, httplib::Response& res) {
                            res.set_content(body, type);
                        });
        };
        serve("/image.png", png_, "image/png");
        serve("/image.jpg", Jpeg(8, 4), "image/jpeg");
        // 20 x 20 is 400 pixels, above the 100-pixel limit used in one of the image error cases.
        serve("/large.png", Png(20, 20, Pixels(20, 20)), "image/png");
        serve("/corrupt.png", "this is not an image at all", "image/png");
        // The first half still holds the PNG signature, so the format is recognised and the
        // failure comes from decoding.
        serve("/truncated.png", png_.substr(0, png_.size() / 2), "image/png");

        // Binding before the thread starts means port_ is settled before any test builds an
        // address. The system picks a free port; a failed bind gives a value that is not positive.
        port_ = server_.bind_to_any_port("127.0.0.1");
        ASSERT_GT(port_, 0);
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        // stop() is ignored until the accept loop runs, so wait for it.
        const auto until = Clock::now() + std::chrono::seconds(5);
        while (!server_.is_running() && Clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_TRUE(server_.is_running());
    }

    void TearDown() override {
        // Set before stop() and join(), so a running /slow handler leaves its loop within about 10
        // ms instead of holding up the join for the rest of its 3 seconds.
        stopping_ = true;
        // TearDown also runs when an assertion in SetUp failed, possibly before the thread was
        // started. A started thread must be joined, since destroying a joinable std::thread ends
        // the process.
        if (thread_.joinable()) {
            server_.stop();
            thread_.join();
        }
    }

    std::string Url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }

    // Polls until the request is done or 5 seconds have passed. Polling serves the client's other
    // transfers as well. A failed ASSERT returns only from this helper, so the calling test
    // carries on with its own checks.
    static void Await(CurlWebClient& client, const WebRequest& request) {
        const auto until = Clock::now() + std::chrono::seconds(5);
        while (!request.done && Clock::now() < until) {
            client.Poll();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        ASSERT_TRUE(request.done) << request.url << " did not finish";
    }

    std::unique_ptr<LogCapture> capture_;
    httplib::Server server_;
    std::thread thread_;
    // Written by the test's thread and read by the /slow handler on a server thread, hence atomic.
    std::atomic<bool> stopping_{false};
    int port_ = 0;
    std::vector<uint8_t> pngPixels_;
    std::string png_;
};

TEST_F(CurlWebClientTest, TextRequestsRunSideBySideAndReturnBodiesAndStatuses) {
    CurlWebClient client;
    auto ok = client.GetText(Url("/text"));
    auto missing = client.GetText(Url("/missing"));
    auto redirected = client.GetText(Url("/redirect"));
    // All three are started before the first poll, so they are in flight together and none can be
    // done yet.
    EXPECT_EQ(client.InFlight(), 3u);
    EXPECT_FALSE(ok->done);

    // The order of waiting does not matter: a request that finished during an earlier wait makes
    // its own Await return at once.
    Await(client, *ok);
    Await(client, *missing);
    Await(client, *redirected);
    EXPECT_EQ(client.InFlight(), 0u);

    EXPECT_TRUE(ok->Succeeded());
    EXPECT_FALSE(ok->networkError);
    EXPECT_EQ(ok->httpStatus, 200);
    EXPECT_EQ(ok->text, "hello web");
    EXPECT_EQ(ok->error, "");

    // An error status is an answer: no network error, but not a success either.
    EXPECT_FALSE(missing->Succeeded());
    EXPECT_FALSE(missing->networkError);
    EXPECT_EQ(missing->httpStatus, 404);
    EXPECT_EQ(missing->error, "HTTP 404");

    EXPECT_TRUE(redirected->Succeeded());
    EXPECT_EQ(redirected->text, "hello web");
}

TEST_F(CurlWebClientTest, SchemeIsCaseInsensitive) {
    CurlWebClient client;
    // Built by hand because Url() writes the scheme in lower case.
    auto request = client.GetText("HTTP://127.0.0.1:" + std::to_string(port_) + "/text");
    Await(client, *request);
    EXPECT_TRUE(request->Succeeded()) << request->error;
}

TEST_F(CurlWebClientTest, ConnectionRefusedIsNetworkError) {
    // A bound socket that never listens: the port stays ours and refuses every connection.
    const int sock = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(sock, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port in the zeroed address is 0, which asks the system to choose one; getsockname then
    // reads back the number it chose.
    ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    socklen_t length = sizeof address;
    ASSERT_EQ(getsockname(sock, reinterpret_cast<sockaddr*>(&address), &length), 0);

    CurlWebClient client;
    auto request = client.GetText("http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/text");
    Await(client, *request);
    // Closed only after the request has ended, so nobody else can take the port and answer in the
    // meantime.
    close(sock);
    EXPECT_TRUE(request->networkError);
    EXPECT_EQ(request->httpStatus, 0);
    EXPECT_FALSE(request->error.empty());
    EXPECT_FALSE(request->Succeeded());
}

TEST_F(CurlWebClientTest, SlowAnswerHitsTheTimeout) {
    WebLimits limits;
    // 300 ms is well under the 3 seconds /slow may take, so finishing before 3 seconds means the
    // client's timeout ended the wait.
    limits.timeoutMs = 300;
    CurlWebClient client(limits);
    const auto start = Clock::now();
    auto request = client.GetText(Url("/slow"));
    Await(client, *request);
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(3)) << "gave up only when the server answered";
    EXPECT_TRUE(request->networkError);
    EXPECT_NE(request->error.find("timed out"), std::string::npos) << request->error;
    EXPECT_EQ(request->text, "");
}

TEST_F(CurlWebClientTest, OversizedBodyIsRefusedAnnouncedOrNot) {
    WebLimits limits;
    limits.maxBodyBytes = 1000;
    CurlWebClient client(limits);
    // Both bodies are 5000 bytes against a limit of 1000. The first is announced as too long; the
    // second passes the limit only with its third chunk. Either way no partial text may be left in
    // the request.
    for (const char* path : {"/big", "/big-chunked"}) {
        SCOPED_TRACE(path);
        auto request = client.GetText(Url(path));
        Await(client, *request);
        EXPECT_TRUE(request->networkError);
        EXPECT_NE(request->error.find("limit of 1000 bytes"), std::string::npos) << request->error;
        EXPECT_EQ(request->text, "");
        EXPECT_FALSE(request->Succeeded());
    }
}

TEST_F(CurlWebClientTest, OnlyWebAddressesAreFetched) {
    CurlWebClient client;
    const std::string port = std::to_string(port_);
    for (const std::string& url : {std::string("file:///etc/passwd"), "ftp://127.0.0.1:" + port + "/text",
                                   "gopher://127.0.0.1:" + port + "/", "127.0.0.1:" + port + "/text",
                                   std::string("http://"), std::string("")}) {
        SCOPED_TRACE(url);
        // Both requests are made before the loop body first runs, so the in-flight check covers
        // the text and the image request together.
        for (auto request : {client.GetText(url), client.GetImage(url)}) {
            // Refused on the spot: no transfer, nothing to poll.
            EXPECT_TRUE(request->done);
            EXPECT_TRUE(request->networkError);
            EXPECT_FALSE(request->error.empty());
            EXPECT_EQ(client.InFlight(), 0u);
        }
    }
    EXPECT_TRUE(capture_->Contains("only http and https"));
}

TEST_F(CurlWebClientTest, RedirectsStayOnTheWebAndAreBounded) {
    WebLimits limits;
    limits.maxRedirects = 3;
    CurlWebClient client(limits);
    // The first path fails on where it leads, the second on how often: /loop would need a fourth
    // hop when 3 are allowed.
    for (const char* path : {"/redirect-file", "/loop"}) {
        SCOPED_TRACE(path);
        auto request = client.GetText(Url(path));
        Await(client, *request);
        EXPECT_TRUE(request->networkError);
        EXPECT_FALSE(request->error.empty());
        EXPECT_EQ(request->text, "");
    }
}

TEST_F(CurlWebClientTest, ImagesDecodeIntoTextureAndSprite) {
    CurlWebClient client;
    auto png = client.GetImage(Url("/image.png"));
    auto jpeg = client.GetImage(Url("/image.jpg"));
    Await(client, *png);
    Await(client, *jpeg);

    ASSERT_TRUE(png->Succeeded()) << png->error;
    ASSERT_TRUE(png->texture);
    ASSERT_TRUE(png->sprite);
    EXPECT_EQ(png->texture->width, kImageWidth);
    EXPECT_EQ(png->texture->height, kImageHeight);
    // PNG is lossless, so the decoded bytes must equal the source exactly, alpha included.
    EXPECT_EQ(png->texture->rgba, pngPixels_);
    // The sprite refers to the very same texture, not to a second copy of it.
    EXPECT_EQ(png->sprite->texture, png->texture);
    EXPECT_EQ(png->sprite->width, kImageWidth);
    EXPECT_EQ(png->sprite->height, kImageHeight);
    EXPECT_EQ(png->text, "");

    ASSERT_TRUE(jpeg->Succeeded()) << jpeg->error;
    ASSERT_TRUE(jpeg->sprite);
    EXPECT_EQ(jpeg->texture->width, 8);
    EXPECT_EQ(jpeg->texture->height, 4);
    // Four bytes per pixel, 128 in all, even though a JPEG carries no alpha channel.
    EXPECT_EQ(jpeg->texture->rgba.size(), 8u * 4u * 4u);
}

TEST_F(CurlWebClientTest, BadOrOversizedImagesAreErrors) {
    struct Case {
        const char* path;
        size_t maxPixels;
        size_t maxBytes;
        // Separates the two kinds of failure: going over a limit counts as a network error, while
        // a full answer with a bad status or unusable bytes does not.
        bool networkError;
        const char* errorPart;
    };
    const Case cases[] = {
        {"/corrupt.png", 1 << 20, 1 << 20, false, "not a PNG or JPEG"},
        {"/truncated.png", 1 << 20, 1 << 20, false, "could not be decoded"},
        {"/large.png", 100, 1 << 20, true, "exceeds the limit of 100 pixels"},
        {"/large.png", 1 << 20, 20, true, "limit of 20 bytes"},
        {"/missing", 1 << 20, 1 << 20, false, "HTTP 404"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        WebLimits limits;
        limits.maxImagePixels = c.maxPixels;
        limits.maxImageBytes = c.maxBytes;
        // Limits are handed over at construction, so each case needs a client of its own.
        CurlWebClient client(limits);
        auto request = client.GetImage(Url(c.path));
        Await(client, *request);
        EXPECT_FALSE(request->Succeeded());
        EXPECT_EQ(request->networkError, c.networkError);
        EXPECT_NE(request->error.find(c.errorPart), std::string::npos) << request->error;
        EXPECT_FALSE(request->texture);
        EXPECT_FALSE(request->sprite);
    }
}

TEST_F(CurlWebClientTest, ShuttingDownFinishesTransfersInFlight) {
    std::shared_ptr<WebRequest> request;
    {
        CurlWebClient client;
        request = client.GetText(Url("/slow"));
        // One poll gets the transfer going while /slow is still holding back its answer, so the
        // client is destroyed with work in flight.
        client.Poll();
        EXPECT_EQ(client.InFlight(), 1u);
    }
    // The shared pointer keeps the request alive after its client is gone; the client's destructor
    // must have marked it done and failed, or a caller waiting on it would never finish.
    EXPECT_TRUE(request->done);
    EXPECT_TRUE(request->networkError);
    EXPECT_FALSE(request->error.empty());
}

TEST(CurlWebClientImageDecoder, SizeIsCheckedFromTheHeaderBeforeDecoding) {
    ImageDecodeLimits limits;
    limits.maxPixels = 1000 * 1000;
    // The pixel data is only 2x2: reaching the decoder would report broken
    // data, so the limit's message shows the header alone decided.
    const DecodedImage claimed = ImageDecoder::Decode(Bytes(PngClaiming(1001, 1000)), limits);
    EXPECT_FALSE(claimed.texture);
    EXPECT_TRUE(claimed.limitHit);
    EXPECT_NE(claimed.error.find("1001x1000 pixels exceeds the limit"), std::string::npos) << claimed.error;

    // With no pixel limit to speak of, the decoder's own dimension guard still holds.
    limits.maxPixels = SIZE_MAX;
    // 100000 x 2 is only 200,000 pixels, so the area is modest and just the width is extreme.
    const DecodedImage huge = ImageDecoder::Decode(Bytes(PngClaiming(100000, 2)), limits);
    EXPECT_FALSE(huge.texture);
    EXPECT_FALSE(huge.error.empty());

    const DecodedImage empty = ImageDecoder::Decode({}, limits);
    EXPECT_FALSE(empty.texture);
    EXPECT_FALSE(empty.error.empty());
}
// A file that defines a Huffman table of more than 256 codes, or decodes with
// tables it never defined, is refused (decoders have overrun their tables on both).
TEST(CurlWebClientImageDecoder, JpegWithUnsafeHuffmanTablesIsRefused) {
    const std::string good = Jpeg(8, 8);
    // Shows that the untouched file decodes, so the refusals below come from the edits made to it.
    ASSERT_TRUE(ImageDecoder::Decode(Bytes(good), {}).texture);

    // An extra table of 300 codes right after the start-of-image marker.
    std::string oversized = good.substr(0, 2);
    const int symbols = 300;
    // The segment length counts its own 2 bytes, then the table id and 16 counts (17), then the
    // symbols: 319, written high byte first as 0x01 0x3F.
    const int length = 2 + 17 + symbols;
    oversized += {'\xFF', '\xC4', static_cast<char>(length >> 8), static_cast<char>(length & 0xFF), '\x00'};
    std::string counts(16, '\0');
    // There is one count byte per code length from 1 to 16, and a byte holds at most 255, so the
    // 300 codes are split: 45 of length 15 and 255 of length 16.
    counts[14] = 45;
    counts[15] = static_cast<char>(255);
    oversized += counts + std::string(symbols, '\x01') + good.substr(2);

    // The scan asks for DC and AC tables 3, which the file never defines.
    std::string undefined = good;
    const size_t scan = undefined.find("\xFF\xDA");
    ASSERT_NE(scan, std::string::npos);
    const int components = static_cast<unsigned char>(undefined[scan + 4]);
    // After the marker (2), the length (2) and the component count (1) come pairs of component id
    // and table byte, so the table bytes sit at scan + 6, + 8 and so on. In 0x33 the high half
    // picks the DC table and the low half the AC table.
    for (int i = 0; i < components; ++i) undefined[scan + 6 + 2 * i] = '\x33';

    for (const std::string* bytes : {&oversized, &undefined}) {
        const DecodedImage image = ImageDecoder::Decode(Bytes(*bytes), {});
        EXPECT_FALSE(image.texture);
        // The refusal must be reported as bad data, not as a size limit being hit.
        EXPECT_FALSE(image.limitHit);
        EXPECT_NE(image.error.find("Huffman table"), std::string::npos) << image.error;
    }
}
}  // namespace
