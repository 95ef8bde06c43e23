// Work posted from other threads runs on the main thread at the start of the next frame.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "core/Engine.h"
#include "core/TypeRegistry.h"
#include "support/TestEngine.h"

namespace {
class SeesQueue : public Behaviour {
public:
    int* counter = nullptr;
    // Starts at -1, which no count can be, so an Update that never ran shows.
    int seenAtUpdate = -1;
    void Update() override { seenAtUpdate = *counter; }
};
GAME_REGISTER_COMPONENT(SeesQueue) {}

TEST(MainThreadQueue, PostsFromAnyThreadRunBeforeTheFrameUpdates) {
    TestEngine t;
    int counter = 0;
    auto* s = t.engine().CreateGameObject("S")->AddComponent<SeesQueue>();
    // Must be set before the first frame, since Update reads through it unchecked.
    s->counter = &counter;
    t.Frames(1);
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i)
        threads.emplace_back([&] {
            // The increments need no lock because they run later, on the main thread: 4 threads
            // times 100 posts give the 400 below.
            for (int k = 0; k < 100; ++k) t.engine().MainQueue().Post([&counter] { ++counter; });
        });
    for (auto& th : threads) th.join();
    EXPECT_EQ(counter, 0) << "nothing runs off the main thread";
    t.Frames(1);
    EXPECT_EQ(s->seenAtUpdate, 400);
}
}  // namespace
