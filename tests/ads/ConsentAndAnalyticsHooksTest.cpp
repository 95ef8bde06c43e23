// The small start-up hooks: consent and the network's start, analytics and its design
// event, the self-contained rewarded video and the ad check panel's counters.
#include <gtest/gtest.h>

#include "AdsSceneBuilder.h"
#include "ads/AdsCallingScript.h"
#include "ads/MobAdsNetwork.h"
#include "ads/RewardedVideo.h"
#include "core/Json.h"
#include "core/Log.h"
#include "core/UI.h"
#include "saved/SaveKeys.h"

namespace {
// The explicit json::array keeps the single component in a list. With plain braces nlohmann picks
// the type itself and turns a list of string-keyed pairs into an object.
nlohmann::json ObjectWith(const std::string& name, nlohmann::json component) {
    return {{"name", name}, {"components", nlohmann::json::array({component})}};
}
}  // namespace

// ConsentSet is seeded with the opposite of the expected value: privacy 0 starts from 1 and must
// end at 0, privacy 1 starts from 0 and must end at 1. A hook that wrote nothing would fail both
// passes.
TEST(ConsentAndAnalyticsHooksTest, NewBehaviourScriptRecordsThePlayersConsentAndStartsTheNetwork) {
    for (int privacy : {0, 1}) {
        SCOPED_TRACE(privacy);
        AdsTestEngine t;
        t.prefs().SetInt(SaveKeys::ConsentSet, 1 - privacy);
        // For privacy 0 the entry is left out altogether, so this pass also shows that a missing
        // Privacy entry counts as no consent.
        if (privacy) t.prefs().SetInt(SaveKeys::Privacy, 1);
        t.Load(
            SceneOf({MobAdsNetworkObject(), ObjectWith("Consent", {{"type", "NewBehaviourScript"}})}).dump());
        t.Frames(3);
        EXPECT_EQ(t.prefs().GetInt(SaveKeys::ConsentSet), privacy);
        EXPECT_TRUE(MobAdsNetwork::instance->initialized);
        EXPECT_EQ(t.sandbox().Mediation().fourthGdprConsentString, privacy ? "1" : "0");
        // The "npa" extra is present only without consent. With consent Extra gives an empty
        // string, not "0".
        EXPECT_EQ(MobAdsNetwork::instance->CreateAdRequest().Extra("npa"), privacy ? "" : "1");
    }
}

TEST(ConsentAndAnalyticsHooksTest, AcceptingThePolicyGivesConsentAtOnce) {
    AdsTestEngine t;
    t.Load(SceneOf({MobAdsNetworkObject(), ObjectWith("Consent", {{"type", "NewBehaviourScript"}})}).dump());
    t.Frames(3);
    // The partners must hold an explicit false here, not an unset value. That makes the checks
    // after GiveConsent show a change, and no frame runs in between, so the change has to be
    // immediate.
    ASSERT_EQ(t.sandbox().Mediation().secondHasUserConsent, false);
    MobAdsNetwork::instance->GiveConsent();
    EXPECT_EQ(t.prefs().GetInt(SaveKeys::ConsentSet), 1);
    const auto& partners = t.sandbox().Mediation();
    EXPECT_TRUE(partners.firstDataCollectionRestricted && partners.secondHasUserConsent &&
                partners.thirdGdprConsent && partners.fourthGdprRequired);
    EXPECT_EQ(partners.fourthGdprConsentString, "1");
    EXPECT_EQ(MobAdsNetwork::instance->CreateAdRequest().Extra("npa"), "");
}

TEST(ConsentAndAnalyticsHooksTest, GameAnalyticsScriptStartsAnalyticsAndSendsItsDesignEvent) {
    AdsTestEngine t;
    t.Load(SceneOf({ObjectWith("Analytics", {{"type", "GameAnalyticsScript"}}),
                    ObjectWith("Mediation", {{"type", "AdmobMediation"}})})
               .dump());
    // Loading the scene alone must send nothing; the event belongs to the first frame. The count
    // of one afterwards also shows that the AdmobMediation object adds no event of its own.
    EXPECT_EQ(t.analytics().EventCount(), 0u);
    t.Frames(1);
    EXPECT_EQ(t.analytics().Initializations(), 1);
    ASSERT_EQ(t.analytics().EventCount(), 1u);
    // The whole object is compared, so an additional or renamed field in the design event fails
    // the test as well.
    EXPECT_EQ(*t.analytics().EventAt(0),
              (nlohmann::json{{"event", "design"}, {"name", "eventName"}, {"value", 50.0}}));
}

// Both objects share the static ad unit and the one ad. A would log "GP" and B "MM", so the reward
// text tells which of the two instances answered.
TEST(ConsentAndAnalyticsHooksTest, TwoRewardedVideosLoadOneAdASecondAfterStart) {
    AdsTestEngine t;
    LogCapture log;
    t.Load(SceneOf({ObjectWith("A", {{"type", "RewardedVideo"}, {"activeScene", "Gameplay"}}),
                    ObjectWith("B", {{"type", "RewardedVideo"}, {"activeScene", "MainMenu"}})})
               .dump());
    t.Frames(1);
    auto* a = t.Get<RewardedVideo>("/A");
    a->ShowRewardedAd();
    EXPECT_TRUE(log.Contains("Rewarded ad is not ready yet")) << "the delayed load has not run yet";
    // The two steps bracket the one-second delay: at about 0.9 s there is no load yet, at about
    // 1.1 s there is exactly one, although two objects were started.
    t.Seconds(0.9);
    EXPECT_TRUE(t.Loads(AdFormat::Rewarded).empty());
    t.Seconds(0.2);
    EXPECT_EQ(t.Loads(AdFormat::Rewarded),
              std::vector<std::string>{"ca-app-pub-3940256099942544/5224354917"});
    EXPECT_EQ(RewardedVideo::adUnitId, RewardedVideo::AdmobRewardedVideoID);
    for (const auto& r : t.sandbox().Records()) {
        if (r.action == "load") {
            EXPECT_EQ(r.request.Extra("npa"), "1") << "without consent its requests are non-personalised";
        }
    }
    // The load has only been requested so far. These frames let the sandbox's answer reach the
    // handlers, without which the ad could not be shown.
    t.Frames(2);
    EXPECT_TRUE(log.Contains("RewardedAdLoaded event received"));
    a->ShowRewardedAd();
    ASSERT_TRUE(t.sandbox().Covering());
    EXPECT_EQ(t.sandbox().EarnReward(), "");
    t.sandbox().Close();
    t.Frames(3);
    EXPECT_TRUE(log.Contains("onSuccess: GP")) << "the first instance holds the ad's handlers";
    EXPECT_FALSE(log.Contains("onSuccess: MM"));
    EXPECT_TRUE(log.Contains("RewardedAdClosed event received"));
    EXPECT_EQ(t.Loads(AdFormat::Rewarded).size(), 1u) << "it never loads a second ad";
}

TEST(ConsentAndAnalyticsHooksTest, TheRewardTextFollowsTheScreen) {
    const std::pair<const char*, const char*> cases[] = {{"MainMenu", "onSuccess: MM"},
                                                         {"Selection", "onSuccess: SS"},
                                                         {"Level", "onSuccess: LS"},
                                                         {"Gameplay", "onSuccess: GP"}};
    for (const auto& [scene, text] : cases) {
        AdsTestEngine t;
        LogCapture log;
        t.Load(SceneOf({ObjectWith("A", {{"type", "RewardedVideo"}, {"activeScene", scene}})}).dump());
        // 1.1 s carries the test past the one-second delay before the load, and the two frames
        // after it deliver the loaded ad.
        t.Seconds(1.1);
        t.Frames(2);
        t.Get<RewardedVideo>("/A")->ShowRewardedAd();
        t.sandbox().EarnReward();
        t.Frames(2);
        int rewardLines = 0;
        // rfind with position 0 matches only at the start of a line, and each match adds 1. A
        // total of one rules out that a second screen's text was logged beside the expected one.
        for (const LogLine& l : log.Lines()) rewardLines += l.text.rfind("onSuccess: ", 0) == 0;
        EXPECT_TRUE(log.Contains(text)) << scene;
        EXPECT_EQ(rewardLines, 1) << scene;
    }
}

// The panel finds its two Text components by path, so the children must bear the names used in
// successCount and failCOunt. Without fill each ShowRewardedAd ends in the failure callback.
TEST(ConsentAndAnalyticsHooksTest, TheCheckPanelCountsOnAfterItsTextsAreReset) {
    AdsTestEngine t(true, /*fill=*/false);
    t.Load(SceneOf({MobAdsNetworkObject(),
                    {{"name", "Panel"},
                     {"components", nlohmann::json::array({{{"type", "AdsCallingScript"},
                                                            {"successCount", "/Panel/Success"},
                                                            {"failCOunt", "/Panel/Fails"}}})},
                     {"children", nlohmann::json::array({ObjectWith("Success", {{"type", "Text"}}),
                                                         ObjectWith("Fails", {{"type", "Text"}})})}}})
               .dump());
    auto* panel = t.Get<AdsCallingScript>("/Panel");
    // The component is looked up again on each call, so the lambda returns the text as it stands
    // at that moment.
    auto text = [&](const char* path) { return t.Get<Text>(path)->text; };
    panel->ShowRewardedAd();
    panel->ShowRewardedAd();
    EXPECT_EQ(text("/Panel/Fails"), "2");
    panel->InitializeAds();
    EXPECT_EQ(text("/Panel/Success"), "0");
    EXPECT_EQ(text("/Panel/Fails"), "0");
    // The reset touched only the texts: two failures came before it, this is the third, and the
    // text jumps from 0 to 3.
    panel->ShowRewardedAd();
    EXPECT_EQ(text("/Panel/Fails"), "3");
    EXPECT_EQ(panel->success, 0);
    // InitializeAds only asks for the start; the network reports itself initialised in a later
    // frame.
    t.Frames(3);
    EXPECT_TRUE(MobAdsNetwork::instance->initialized) << "its InitializeAds started the network";
    panel->ShowBanner();
    panel->ShowIntersitial();
    EXPECT_FALSE(t.sandbox().BannerVisible()) << "no fill: nothing to show";
    EXPECT_EQ(t.AnalyticsAdActions().back(), "failed-show");
}
