// The ad network's events come from its worker thread; the wrapper's handlers, and
// the callbacks they run, see them on the frame-loop thread only. This test is also
// built on its own under ThreadSanitizer (the "tsan" preset), which reports any
// access the two threads share without the main-thread queue between them.
#include <gtest/gtest.h>

#include <memory>
#include <thread>

#include "ads/MobAdsNetwork.h"
#include "core/Engine.h"
#include "core/IAnalyticsSdk.h"
#include "core/IPreferences.h"
#include "core/Log.h"
#include "core/TypeRegistry.h"
#include "platform/ads/JsonLinesAnalytics.h"
#include "platform/ads/SandboxAdNetwork.h"
#include "platform/storage/SqlitePreferences.h"
#include "platform/web/SystemReachability.h"

namespace {
// An engine with only what the ad network needs: preferences, reachability, the
// sandbox on the engine's clock and analytics in memory.
struct AdsOnlyEngine {
    std::unique_ptr<Engine> engine;
    std::shared_ptr<SandboxAdNetwork> sandbox;
    AdsOnlyEngine() {
        StaticResets::RunAll();
        engine = std::make_unique<Engine>();
        engine->SetService<IPreferences>(SqlitePreferences::Open(":memory:"));
        auto reach = std::make_shared<SystemReachability>();
        reach->SetOverride(true);
        engine->SetService<IReachability>(reach);
        sandbox = SandboxAdNetwork::Install(*engine, {true, 0.0});
        engine->SetService<IAdNetworkSdk>(sandbox);
        engine->SetService<IAnalyticsSdk>(std::make_shared<JsonLinesAnalytics>(""));
    }
    void Frames(int n) { engine->RunFrames(n, 1.0f / 60.0f); }
};
}  // namespace

TEST(AdEventsThreadTest, SdkEventsReachTheWrappersHandlersOnTheFrameLoopThreadOnly) {
    AdsOnlyEngine e;
    GameObject* go = e.engine->CreateGameObject("MobAdsNetwork");
    auto* wrapper = go->AddComponent<MobAdsNetwork>();
    wrapper->InterstitialIds = {"inter-0", "inter-1"};
    e.Frames(1);
    wrapper->InitializeAds();
    e.Frames(3);
    ASSERT_TRUE(wrapper->initialized);

    const std::thread::id frameLoop = std::this_thread::get_id();
    int offThread = 0, rewards = 0, handlerLines = 0;
    LogCapture log;
    auto onFrameLoop = [&] { offThread += std::this_thread::get_id() != frameLoop; };
    // Many rounds of every kind of event: loads (some failing), shows, rewards, clicks, closes.
    for (int round = 0; round < 40; ++round) {
        e.sandbox->SetFill(round % 3 != 0);
        wrapper->ShowRewardedAd(
            [&] {
                onFrameLoop();
                ++rewards;
            },
            [&] { onFrameLoop(); });
        wrapper->ShowRewardedVideo();
        if (e.sandbox->Covering()) {
            e.sandbox->EarnReward();
            e.Frames(1);
            e.sandbox->Close();
        }
        wrapper->ShowInterstitial();
        if (e.sandbox->Covering()) {
            e.Frames(1);
            e.sandbox->Click();
            e.sandbox->Close();
        }
        e.Frames(70);  // past the 1 s pause that follows two failed loads in a row
    }
    for (const LogLine& l : log.Lines()) handlerLines += l.text.find("event received") != std::string::npos;
    EXPECT_NE(e.sandbox->WorkerId(), std::thread::id());
    EXPECT_NE(e.sandbox->WorkerId(), frameLoop) << "the SDK answered from a thread of its own";
    EXPECT_GT(rewards, 10);
    EXPECT_GT(handlerLines, 100);
    EXPECT_EQ(offThread, 0);
}
