// The sandbox ad network on its own: latency and fill, events on the frame-loop
// thread only, late events of destroyed ads dropped, the screen an ad covers.
#include <gtest/gtest.h>

#include <cmath>
#include <thread>

#include "core/MainThreadQueue.h"
#include "platform/ads/SandboxAdNetwork.h"

namespace {
// A network on its own queue, stepped like the engine does it: the clock moves at
// the end of a frame, the queue is drained at the start of the next one.
struct Sandbox {
    // Declared before the network because the network is built from it, and because members are
    // destroyed in reverse order, so the queue outlives the network.
    MainThreadQueue queue;
    SandboxAdNetwork net;
    explicit Sandbox(double latency = 0.5, bool fill = true) : net(queue, {fill, latency}) {}
    // Runs n frames of 1/60 s each, so latencies can be counted in frames: 0.5 s is 30 of them.
    void Frames(int n) {
        for (int i = 0; i < n; ++i) {
            queue.Drain();
            net.Advance(1.0 / 60.0);
        }
        // The last Advance may have queued answers that no later frame of this call would pick up.
        // This extra drain delivers them before the test looks at the results.
        queue.Drain();
    }
};

// Counts every event of an ad object and where it ran.
struct Listener {
    std::vector<std::string> events;
    std::vector<std::string> messages;
    bool offThread = false;
    // Taken when the listener is constructed, so a Listener has to be created on the thread that
    // drains the queue.
    std::thread::id main = std::this_thread::get_id();
    // Subscribes one handler per event. The handlers capture this, so the listener must neither
    // move nor go away while the ad can still raise events.
    void Listen(AdObject& ad) {
        auto on = [this](AdEvent& e, const char* name) {
            e.Add([this, name](const AdEventArgs& args) {
                // Sticky: one handler on a wrong thread keeps the flag set, whatever the later
                // ones do.
                offThread = offThread || std::this_thread::get_id() != main;
                events.push_back(name);
                // Empty messages are left out, so the two lists do not match index by index.
                if (!args.message.empty()) messages.push_back(args.message);
            });
        };
        on(ad.OnAdLoaded, "loaded");
        on(ad.OnAdFailedToLoad, "failed-to-load");
        on(ad.OnAdOpening, "opening");
        on(ad.OnAdClosed, "closed");
        on(ad.OnAdLeavingApplication, "left");
        on(ad.OnAdFailedToShow, "failed-to-show");
        on(ad.OnUserEarnedReward, "reward");
    }
};
}  // namespace

TEST(SandboxAdNetworkTest, LoadsAnswerAfterTheirLatencyWithFillOrNoFill) {
    for (bool fill : {true, false}) {
        SCOPED_TRACE(fill ? "fill on" : "fill off");
        Sandbox s(0.5, fill);
        auto ad = s.net.CreateInterstitial("unit-a");
        Listener l;
        l.Listen(*ad);
        ad->LoadAd({});
        // 29 frames are 0.483 s, just short of the 0.5 s latency. The two further frames below
        // reach 0.517 s, one more than needed so that rounding in the sum of sixtieths cannot
        // matter.
        s.Frames(29);
        EXPECT_TRUE(l.events.empty()) << "nothing before the latency has passed";
        EXPECT_FALSE(ad->IsLoaded());
        s.Frames(2);
        ASSERT_EQ(l.events, std::vector<std::string>{fill ? "loaded" : "failed-to-load"});
        EXPECT_EQ(ad->IsLoaded(), fill);
        EXPECT_EQ(l.messages, fill ? std::vector<std::string>{} : std::vector<std::string>{"No fill"});
        EXPECT_FALSE(l.offThread) << "handlers run on the thread that drains the queue";
        // A default-constructed id stands for no thread, so this proves that a worker was recorded
        // at all. The next check proves that it was not the test's own thread.
        EXPECT_NE(s.net.WorkerId(), std::thread::id()) << "the answer came by the network's own thread";
        EXPECT_NE(s.net.WorkerId(), std::this_thread::get_id());
    }
}

TEST(SandboxAdNetworkTest, FillIsReadWhenTheLoadCompletes) {
    Sandbox s(0.5, true);
    auto ad = s.net.CreateRewarded("unit-r");
    Listener l;
    l.Listen(*ad);
    ad->LoadAd({});
    // The load was requested while fill was on. Switching it off before the first frame tells a
    // decision made at completion from one made at the request.
    s.net.SetFill(false);
    s.Frames(32);
    EXPECT_EQ(l.events, std::vector<std::string>{"failed-to-load"});
}

TEST(SandboxAdNetworkTest, InitialisationCompletesOnceAfterTheLatency) {
    Sandbox s(0.25);
    int completions = 0;
    s.net.Initialize([&](const AdInitStatus&) { ++completions; });
    // 14 frames are 0.233 s, under the 0.25 s latency, and 16 are 0.267 s, past it. The further
    // second shows that the callback does not repeat.
    s.Frames(14);
    EXPECT_EQ(completions, 0);
    s.Frames(2);
    EXPECT_EQ(completions, 1);
    s.Frames(60);
    EXPECT_EQ(completions, 1);
}

TEST(SandboxAdNetworkTest, LateEventsOfADestroyedOrDroppedAdAreDropped) {
    Sandbox s(0.1);
    auto destroyed = s.net.CreateInterstitial("unit-d");
    auto dropped = s.net.CreateInterstitial("unit-x");
    auto reloaded = s.net.CreateInterstitial("unit-y");
    Listener ld, lx, ly;
    ld.Listen(*destroyed);
    lx.Listen(*dropped);
    ly.Listen(*reloaded);
    destroyed->LoadAd({});
    dropped->LoadAd({});
    reloaded->LoadAd({});
    // Two frames are 0.033 s of the 0.1 s latency, so all three loads are still in flight when
    // their ads are reloaded, destroyed or dropped.
    s.Frames(2);
    reloaded->LoadAd({});  // the first answer is now stale
    destroyed->Destroy();
    // Releases the test's handle without calling Destroy, the other way for an ad to go away.
    dropped.reset();
    // Brings the total to 12 frames or 0.2 s, past the first loads, due at 0.1 s, and past the
    // reload, due at about 0.133 s. A stale answer would have shown up by now.
    s.Frames(10);
    EXPECT_TRUE(ld.events.empty());
    EXPECT_FALSE(destroyed->IsLoaded());
    EXPECT_TRUE(lx.events.empty());
    EXPECT_EQ(ly.events, std::vector<std::string>{"loaded"}) << "one answer, for the latest load";
}

TEST(SandboxAdNetworkTest, AShownAdCoversTheScreenUntilClosed) {
    struct Case {
        const char* name;
        AdFormat format;
        // Turned into whole frames below. The rewarded rows lie on either side of the reward
        // countdown: 5.1 s is 306 frames and earns the reward, 4.8 s is 288 frames and does not.
        double secondsOnScreen;
        std::vector<std::string> events;
    };
    const Case cases[] = {
        {"interstitial", AdFormat::Interstitial, 10.0, {"loaded", "opening", "closed"}},
        {"rewarded watched", AdFormat::Rewarded, 5.1, {"loaded", "opening", "reward", "closed"}},
        {"rewarded closed early", AdFormat::Rewarded, 4.8, {"loaded", "opening", "closed"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Sandbox s(0.0);
        // The ad is local to its branch below. This handle and the copy captured by show keep it
        // alive until its events have been delivered.
        std::shared_ptr<AdObject> keep;
        Listener l;
        // Hides which of the two ad types is shown, so that the steps after the branch are written
        // once.
        std::function<void()> show;
        if (c.format == AdFormat::Interstitial) {
            auto ad = s.net.CreateInterstitial("unit");
            l.Listen(*ad);
            ad->LoadAd({});
            show = [ad] { ad->Show(); };
            keep = ad;
        } else {
            auto ad = s.net.CreateRewarded("unit");
            l.Listen(*ad);
            ad->LoadAd({});
            show = [ad] { ad->Show(); };
            keep = ad;
        }
        s.Frames(2);
        EXPECT_FALSE(s.net.Covering());
        show();
        ASSERT_TRUE(s.net.Covering());
        EXPECT_EQ(s.net.Covering()->format, c.format);
        EXPECT_TRUE(s.net.PausesGame());
        s.Frames(static_cast<int>(c.secondsOnScreen * 60));
        ASSERT_TRUE(s.net.Covering()) << "only the close button takes it away";
        // Of the rows above, the one with four events is the one that includes the reward.
        EXPECT_EQ(s.net.Covering()->rewardEarned, c.events.size() == 4);
        // The result is a reason for refusal: empty means the ad was closed, and text means there
        // was nothing to close.
        EXPECT_EQ(s.net.Close(), "");
        EXPECT_FALSE(s.net.Covering());
        // The closing event still has to pass through the queue, so the event list is complete
        // only after more frames.
        s.Frames(2);
        EXPECT_EQ(l.events, c.events);
        EXPECT_NE(s.net.Close(), "") << "nothing left to close";
    }
}

TEST(SandboxAdNetworkTest, TheRewardStepPaysAtOnceAndComesBeforeTheClose) {
    Sandbox s(0.0);
    auto ad = s.net.CreateRewarded("unit");
    Listener l;
    l.Listen(*ad);
    ad->LoadAd({});
    s.Frames(2);
    ad->Show();
    // Read before any frame runs, while the countdown still has its full value.
    EXPECT_DOUBLE_EQ(s.net.Covering()->rewardCountdown, SandboxAdNetwork::kRewardCountdown);
    EXPECT_EQ(s.net.EarnReward(), "");
    EXPECT_EQ(s.net.Close(), "");  // in the same frame: the order still holds
    s.Frames(2);
    EXPECT_EQ(l.events, (std::vector<std::string>{"loaded", "opening", "reward", "closed"}));
    EXPECT_NE(s.net.EarnReward(), "") << "no rewarded ad on the screen now";
}

TEST(SandboxAdNetworkTest, ShowingWithoutALoadedAdFails) {
    Sandbox s(0.0, false);
    auto rewarded = s.net.CreateRewarded("unit-r");
    auto inter = s.net.CreateInterstitial("unit-i");
    Listener l;
    // Listens to the rewarded ad alone, so one failure is expected here, while the network's
    // records below must hold both.
    l.Listen(*rewarded);
    rewarded->Show();
    inter->Show();
    s.Frames(2);
    EXPECT_FALSE(s.net.Covering());
    EXPECT_EQ(l.events, std::vector<std::string>{"failed-to-show"});
    EXPECT_EQ(l.messages, std::vector<std::string>{"Ad is not ready"});
    int failedShows = 0;
    for (const auto& r : s.net.Records()) failedShows += r.action == "failed-to-show";
    EXPECT_EQ(failedShows, 2);
}

TEST(SandboxAdNetworkTest, ABannerIsVisibleOnceShownAndLoaded) {
    Sandbox s(0.0);
    auto banner = s.net.CreateBanner("unit-b", AdSize::SmartBanner, AdPosition::Top);
    // Shown before it is loaded: the request is remembered, and the banner appears once the load
    // is answered.
    banner->Show();
    EXPECT_FALSE(s.net.BannerVisible()) << "not loaded yet";
    banner->LoadAd({});
    s.Frames(2);
    EXPECT_TRUE(s.net.BannerVisible());
    // Attached after the load was answered, which is why "loaded" is absent from the expected
    // events.
    Listener l;
    l.Listen(*banner);
    EXPECT_EQ(s.net.Click(), "");
    s.Frames(1);
    EXPECT_EQ(l.events, (std::vector<std::string>{"opening", "left"}));
    banner->Hide();
    EXPECT_FALSE(s.net.BannerVisible());
    EXPECT_NE(s.net.Click(), "") << "nothing on the screen to click";
    // Shown again so that it is Destroy, not the earlier Hide, that takes the banner off the
    // screen.
    banner->Show();
    banner->Destroy();
    EXPECT_FALSE(s.net.BannerVisible());
}

TEST(SandboxAdNetworkTest, ALatencyThatIsNoNumberOfSecondsBecomesZero) {
    Sandbox s;
    // NaN needs its own case because every ordered comparison with it is false, so a plain test
    // for values below zero would let it through.
    for (double bad : {-1.0, std::nan("")}) {
        s.net.SetLatency(bad);
        EXPECT_EQ(s.net.Latency(), 0.0);
    }
}

TEST(SandboxAdNetworkTest, WhilePausedThePumpDeliversAndCountsDown) {
    Sandbox s(0.0);
    auto ad = s.net.CreateRewarded("unit");
    Listener l;
    l.Listen(*ad);
    ad->LoadAd({});
    s.Frames(2);
    ad->Show();
    // Frames is not used here, so the pump alone has to deliver the events. Its 360 steps are 6 s,
    // longer than the countdown, and there is no "closed" because nobody closes the ad.
    for (int i = 0; i < 6 * 60; ++i) s.net.PumpWhilePaused(1.0 / 60.0);
    EXPECT_EQ(l.events, (std::vector<std::string>{"loaded", "opening", "reward"}));
}
