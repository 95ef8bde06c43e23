// The ads objects of the run and the shipped scenes: their prefabs, the run-long objects
// through Splash, MainMenu and GamePlay, the AdCheck scene and the store's video.
#include <gtest/gtest.h>

#include "AdsSceneBuilder.h"
#include "ads/AdsManager.h"
#include "ads/MobAdsNetwork.h"
#include "app/ScenarioRunner.h"
#include "core/Log.h"
#include "core/SceneLoader.h"
#include "core/Transform.h"
#include "progress/StoreManager.h"
#include "progress/StoreRewardedVideo.h"
#include "saved/SaveKeys.h"

// Every prefab name gets a fresh engine, so none can lean on objects another left behind. The
// template is asserted before it is dereferenced, and a failed load prints the loader's own error
// text.
TEST(AdsScenesTest, TheAdsPrefabsBuildOnTheirOwn) {
    for (const char* prefab : {"AdsManager", "MobAdsNetwork", "ServerIconAD"}) {
        SCOPED_TRACE(prefab);
        TestEngine t;
        std::string err;
        TemplateRef tree = SceneLoader::LoadPrefab(t.engine().AssetsDir(), prefab, err);
        ASSERT_TRUE(tree) << err;
        EXPECT_NE(t.engine().Instantiate(*tree), nullptr);
    }
}

TEST(AdsScenesTest, TheFirstScenesAdsObjectsLiveThroughTheWholeFlow) {
    AdsTestEngine t;
    AdsManager* firstManager = nullptr;
    MobAdsNetwork* firstNetwork = nullptr;
    for (const char* scene : {"Splash", "MainMenu", "GamePlay", "MainMenu"}) {
        SCOPED_TRACE(scene);
        // A null firstManager marks the first pass. Only that pass starts the engine; the later
        // scenes load into the same running engine, since a new one would have no earlier objects
        // to compare with.
        if (!firstManager)
            t.Start(scene);
        else
            ASSERT_EQ(t.engine().LoadSceneNow(scene), "");
        // The frames must run before the checks: a surplus copy brought by the new scene needs
        // them to remove itself, or the counts below could still see two.
        t.Frames(2);
        if (!firstManager) {
            firstManager = AdsManager::instance.Get();
            firstNetwork = MobAdsNetwork::instance.Get();
            ASSERT_NE(firstManager, nullptr);
            ASSERT_NE(firstNetwork, nullptr);
        }
        EXPECT_EQ(AdsManager::instance.Get(), firstManager);
        EXPECT_EQ(MobAdsNetwork::instance.Get(), firstNetwork);
        // Equal pointers alone would not show a second copy living beside the first, so the number
        // of objects is checked too.
        EXPECT_EQ(t.engine().FindObjectsOfType<AdsManager>(true).size(), 1u)
            << "later copies removed themselves";
        EXPECT_EQ(t.engine().FindObjectsOfType<MobAdsNetwork>(true).size(), 1u);
        ASSERT_TRUE(firstManager->UnlockLevelPopup);
        ASSERT_TRUE(firstManager->YourRewardIsHere);
        // The popup and the panel must hang under the surviving manager. References into a scene's
        // own objects would not last past the next scene load.
        EXPECT_EQ(firstManager->UnlockLevelPopup->transform()->parent(), firstManager->transform());
        EXPECT_EQ(firstManager->YourRewardIsHere->transform()->parent(), firstManager->transform());
        EXPECT_FALSE(firstNetwork->InterstitialIds.empty());
    }
    EXPECT_TRUE(firstNetwork->initialized);
}

TEST(AdsScenesTest, TheCheckPanelDrivesTheWrapperThroughItsButtons) {
    ScenarioOptions o;
    o.start = "AdCheck";
    o.memoryPrefs = true;
    o.ads.fill = false;
    o.ads.latency = 0.0;
    Scenario s(o);
    ASSERT_EQ(s.StartError(), "");
    EXPECT_EQ(s.Frames(3), "");
    EXPECT_EQ(s.Resolve("MobAdsNetwork.initialized").value, true) << "the scene's consent hook started it";
    // Without fill no rewarded ad can be loaded, so each press runs the failure callback, and two
    // presses bring the text to 2.
    EXPECT_EQ(s.Press("AdsCallingScript.ShowRewardedAd"), "");
    EXPECT_EQ(s.Press("AdsCallingScript.ShowRewardedAd"), "");
    EXPECT_EQ(s.Resolve("/Canvas/AdCheck/Failures/Count.Text.text").value, "2");
    // InitializeAds sets the texts to 0 but leaves the counter behind them at 2, so the next
    // failed press writes 3 and not 1.
    EXPECT_EQ(s.Press("AdsCallingScript.InitializeAds"), "");
    EXPECT_EQ(s.Resolve("/Canvas/AdCheck/Failures/Count.Text.text").value, "0");
    EXPECT_EQ(s.Resolve("/Canvas/AdCheck/Successes/Count.Text.text").value, "0");
    EXPECT_EQ(s.Press("AdsCallingScript.ShowRewardedAd"), "");
    EXPECT_EQ(s.Resolve("/Canvas/AdCheck/Failures/Count.Text.text").value, "3");
    EXPECT_EQ(s.Ad("fill-on"), "");
    // At 60 frames a second this is 61 s, one second more than the longest pause, so a retry with
    // fill is bound to have come.
    EXPECT_EQ(s.Frames(60 * 61), "");  // the failed loads' retry pause is at most 60 s
    EXPECT_EQ(s.Press("AdsCallingScript.ShowBanner"), "");
    EXPECT_EQ(s.Snapshot("banner")["banner"], false) << "its one load failed without fill and is not retried";
    EXPECT_EQ(s.Press("AdsCallingScript.HideBanner"), "");
    EXPECT_EQ(s.Press("AdsCallingScript.ShowIntersitial"), "");
    EXPECT_EQ(s.Snapshot("interstitial")["ad"], "interstitial") << "failed interstitial loads are retried";
    EXPECT_TRUE(s.Ok()) << s.Report().dump();
}

// Without fill the cash must stay as it was; with fill it must grow by kVideoReward exactly once,
// even after a second rewarded ad has been watched to its reward.
TEST(AdsScenesTest, TheStoreVideoPaysTheStoreOncePerWatchedVideo) {
    for (bool fill : {false, true}) {
        SCOPED_TRACE(fill ? "a video loaded" : "no video loaded");
        AdsTestEngine t(true, fill);
        LogCapture log;
        t.prefs().SetInt(SaveKeys::Privacy, 1);
        t.Start("MainMenu");
        t.Frames(4);
        auto* video = t.engine().FindObjectOfType<StoreRewardedVideo>(true);
        ASSERT_NE(video, nullptr);
        ASSERT_TRUE(video->store);
        const int cash = t.prefs().GetInt(SaveKeys::Cash);
        video->WatchVideo();
        EXPECT_EQ(t.sandbox().Covering().has_value(), fill);
        EXPECT_EQ(log.Contains("Store video: no rewarded video is loaded"), !fill);
        // Both calls are made in either pass. Without a covering ad they must not lead to a
        // payment, and their returned texts are not looked at.
        t.sandbox().EarnReward();
        t.sandbox().Close();
        t.Frames(4);
        EXPECT_EQ(t.prefs().GetInt(SaveKeys::Cash), cash + (fill ? StoreManager::kVideoReward : 0));
        // The second half needs a loaded ad to show, which only the pass with fill has.
        if (!fill) continue;
        // The next rewarded ad goes through the offer's own callbacks, not the store's.
        MobAdsNetwork::instance->ShowRewardedAd([] {}, [] {});
        MobAdsNetwork::instance->ShowRewardedVideo();
        t.sandbox().EarnReward();
        t.sandbox().Close();
        t.Frames(4);
        EXPECT_EQ(t.prefs().GetInt(SaveKeys::Cash), cash + StoreManager::kVideoReward);
    }
}
