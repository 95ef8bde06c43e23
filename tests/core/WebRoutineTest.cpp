// A timed routine that waits on a web request resumes on the main thread once
// the frame loop has seen the transfer finish.
#include <gtest/gtest.h>

#include <thread>

#include "core/Engine.h"
#include "core/IWebClient.h"
#include "core/TypeRegistry.h"
#include "support/LoopbackHttp.h"
#include "support/TestEngine.h"

namespace {
class Fetcher : public Behaviour {
public:
    std::string url;
    std::string body;
    long status = 0;
    int64_t resumedFrame = -1;
    std::thread::id resumedOn;
    Routine Fetch() {
        auto request = engine().Web()->GetText(url);
        co_await WaitRequest(request);
        body = request->text;
        status = request->httpStatus;
        resumedFrame = engine().Clock().frameCount();
        resumedOn = std::this_thread::get_id();
    }
};
GAME_REGISTER_COMPONENT(Fetcher) {}

TEST(WebRoutine, ResumesOnTheMainThreadOnceTheRequestIsDone) {
    setenv("no_proxy", "127.0.0.1", 1);  // a proxy from the environment would bypass the loopback server
    httplib::Server server;
    server.set_keep_alive_max_count(1);  // no idle connection for stop() to wait out
    server.Get("/list", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(R"([{"name": "x"}])", "application/json");
    });
    const int port = server.bind_to_any_port("127.0.0.1");
    ASSERT_GT(port, 0);
    std::thread serving([&] { server.listen_after_bind(); });
    for (int i = 0; i < 5000 && !server.is_running(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));

    TestEngine t;
    auto* f = t.engine().CreateGameObject("F")->AddComponent<Fetcher>();
    f->url = "http://127.0.0.1:" + std::to_string(port) + "/list";
    f->StartRoutine(f->Fetch());
    EXPECT_EQ(f->resumedFrame, -1) << "the request cannot be done inside the start call";
    for (int i = 0; i < 600 && f->resumedFrame < 0; ++i) {
        t.Frames(1);
        if (f->resumedFrame < 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    server.stop();
    serving.join();
    ASSERT_GE(f->resumedFrame, 1) << "the routine never resumed";
    EXPECT_EQ(f->status, 200);
    EXPECT_EQ(f->body, R"([{"name": "x"}])");
    EXPECT_EQ(f->resumedOn, std::this_thread::get_id());
}
}  // namespace
