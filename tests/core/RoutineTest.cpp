// Timed routines and delayed calls on the frame clock.
#include <gtest/gtest.h>

#include "core/Engine.h"
#include "core/Log.h"
#include "core/TypeRegistry.h"
#include "support/TestEngine.h"

namespace {

// Checks, on a test clock stepped at 60 frames per second, when routines and delayed calls run and
// when they end. A Ticker component records what reaches it: its routines push entries into a log,
// and Ping counts the calls made by name. The fixture loads one object with a Ticker and runs one
// frame, so a test starts from a live component, steps frames and then reads the log or the
// counters. Starting a routine runs it up to its first wait, so that part is recorded before any
// frame passes.
class Ticker : public Behaviour {
public:
    std::vector<std::string> log;
    int pings = 0;
    int restarts = 0;
    int restartLimit = 0;

    Routine Waits(double scaled, double real) {
        log.push_back("first");
        co_await WaitSeconds(scaled);
        log.push_back("scaled@" + std::to_string(engine().Clock().frameCount()));
        co_await WaitRealSeconds(real);
        log.push_back("real@" + std::to_string(engine().Clock().frameCount()));
        co_await NextFrame();
        log.push_back("next@" + std::to_string(engine().Clock().frameCount()));
    }
    Routine Forever() {
        for (;;) {
            co_await NextFrame();
            log.push_back("tick");
        }
    }
    Routine Restarting() {
        // The new routine is started from inside the first step of the old one. With a limit of 3,
        // the counter goes 1, 2, 3 and the third run starts nothing more.
        if (++restarts < restartLimit) StartRoutine(Restarting());
        co_return;
    }
    void Ping() { ++pings; }
};
GAME_REGISTER_COMPONENT(Ticker) {
    t.Op("Ping", &Ticker::Ping);
}

struct RoutineFixture : ::testing::Test {
    TestEngine t;
    Ticker* ticker = nullptr;
    void SetUp() override {
        t.Load(R"({"objects": [{"name": "T", "components": [{"type": "Ticker"}]}]})");
        ticker = t.Get<Ticker>("/T");
        t.Frames(1);
    }
};

TEST_F(RoutineFixture, FirstStepRunsInsideStartAndWaitsResumeOnTheFirstFrameTheirTimeHasPassed) {
    const int64_t f0 = t.engine().Clock().frameCount();
    ticker->StartRoutine(ticker->Waits(0.5, 0.25));
    ASSERT_EQ(ticker->log, (std::vector<std::string>{"first"}));
    t.Frames(50);
    // 0.5 s at 60 fps is 30 frames; 0.25 s more is 15; then one frame.
    EXPECT_EQ(ticker->log, (std::vector<std::string>{"first", "scaled@" + std::to_string(f0 + 30),
                                                     "real@" + std::to_string(f0 + 45),
                                                     "next@" + std::to_string(f0 + 46)}))
        << "frame 0 was " << f0;
}

TEST_F(RoutineFixture, ScaledWaitsStandStillAtTimeScaleZeroWhileRealWaitsGoOn) {
    t.engine().Clock().SetTimeScale(0.0f);
    ticker->StartRoutine(ticker->Waits(0.1, 0.1));
    t.Frames(120);
    EXPECT_EQ(ticker->log.size(), 1u) << "scaled wait must not pass while paused";
    t.engine().Clock().SetTimeScale(1.0f);
    // 0.1 s is 6 frames. The real wait begins only when the scaled one ends, so the 120 paused
    // frames did not use it up and the log holds just two entries.
    t.Frames(6);
    ASSERT_EQ(ticker->log.size(), 2u);

    // A routine waiting on real time goes on while paused.
    Ticker* other = t.engine().CreateGameObject("U")->AddComponent<Ticker>();
    t.engine().Clock().SetTimeScale(0.0f);
    // A scaled wait of zero seconds must pass even at time scale 0. The 0.5 s of real time then
    // take 30 of the 40 frames.
    other->StartRoutine(other->Waits(0.0, 0.5));
    t.Frames(40);
    EXPECT_GE(other->log.size(), 3u);
}

TEST_F(RoutineFixture, HidingOrDestroyingTheObjectEndsItsRoutines) {
    ticker->StartRoutine(ticker->Forever());
    t.Frames(3);
    // Forever waits before it logs, so the start adds no entry and three frames give three.
    EXPECT_EQ(ticker->log.size(), 3u);
    ticker->gameObject()->SetActive(false);
    t.Frames(3);
    ticker->gameObject()->SetActive(true);
    t.Frames(3);
    EXPECT_EQ(ticker->log.size(), 3u) << "a hidden object's routine ends and does not come back";
    EXPECT_EQ(t.engine().RoutineCount(), 0u);

    ticker->StartRoutine(ticker->Forever());
    t.engine().Destroy(ticker->gameObject());
    t.Frames(3);  // would resume on freed memory under ASan if it were not ended
    EXPECT_EQ(t.engine().RoutineCount(), 0u);
}

TEST_F(RoutineFixture, ARoutineThatRestartsItself100000TimesDoesNotGrowTheStack) {
    ticker->restartLimit = 100000;
    ticker->StartRoutine(ticker->Restarting());
    // Read before any frame runs: the whole chain of restarts has to finish within the one
    // StartRoutine call.
    EXPECT_EQ(ticker->restarts, 100000);
    t.Frames(1);
    EXPECT_EQ(t.engine().RoutineCount(), 0u);
}

TEST_F(RoutineFixture, DelayedCallsOnceRepeatingAndCancelled) {
    ticker->Invoke("Ping", 0.5f);
    t.Frames(29);
    EXPECT_EQ(ticker->pings, 0);
    t.Frames(1);
    EXPECT_EQ(ticker->pings, 1);
    t.Frames(60);
    EXPECT_EQ(ticker->pings, 1) << "once means once";

    ticker->InvokeRepeating("Ping", 0.25f, 0.25f);
    t.Frames(60);  // due at 0.25, 0.5, 0.75, 1.0
    // One ping from the single call above plus four repeats.
    EXPECT_EQ(ticker->pings, 5);
    EXPECT_TRUE(ticker->IsInvoking("Ping"));
    ticker->CancelInvoke("Ping");
    t.Frames(60);
    EXPECT_EQ(ticker->pings, 5);
    EXPECT_FALSE(ticker->IsInvoking("Ping"));

    LogCapture log;
    // The name is looked up when the call is made, so the message is there without running a
    // frame.
    ticker->Invoke("NoSuchOperation", 0.1f);
    EXPECT_TRUE(log.Contains("no operation 'NoSuchOperation'"));
}

}  // namespace
