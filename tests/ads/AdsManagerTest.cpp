// Ad placements: start-up, the placement table, the pause's once-only advertising,
// advertising before the network is up, and the rewarded offer after a failed level.
#include <gtest/gtest.h>

#include "AdsSceneBuilder.h"
#include "ads/AdsManager.h"
#include "ads/MobAdsNetwork.h"
#include "core/Transform.h"
#include "core/TypeRegistry.h"
#include "level/GamePlaySceneBuilder.h"
#include "level/gameManager.h"
#include "saved/SaveKeys.h"

namespace {
// Checks which ads appear at each point of the game by calling AdsManager and reading what reaches
// the sandbox network. Scenes are put together from JSON objects for AdsManager and MobAdsNetwork;
// a request goes from the manager through the network wrapper to the sandbox, where the tests read
// the banner, the covering ad and the records. The singletons are set by loading a scene, so Load
// must come before any use of instance, and ads need a few frames to load before they can show.
// IsOnce, the manager's memory of a pause already advertised, is read through the type registry.
// FailedLevel adds a gameplay scene that has just been lost, for the rewarded offer.
bool IsOnce(AdsManager& ads) {
    // Dumps the registered field to JSON and converts it back to bool, so both strings must match
    // the names in the registry.
    return TypeRegistry::Find("AdsManager")->FindField("IsOnce")->dump(&ads).get<bool>();
}

// AdsManager and MobAdsNetwork, started, with banner, interstitial and rewarded ad loaded.
AdsManager& StartAds(AdsTestEngine& t) {
    t.Load(SceneOf({AdsManagerObject(), MobAdsNetworkObject()}).dump());
    // Initialization and the first loads finish over several frames; a placement asked for earlier
    // would find no interstitial.
    t.Frames(4);
    // EXPECT is used because ASSERT macros need a function that returns void.
    EXPECT_TRUE(MobAdsNetwork::instance->initialized);
    EXPECT_TRUE(MobAdsNetwork::interstitial->IsLoaded());
    // The manager belongs to the engine, so the reference must not outlive t.
    return *AdsManager::instance;
}

int InterstitialShows(AdsTestEngine& t) {
    return t.Count(AdFormat::Interstitial, "show");
}
}  // namespace

TEST(AdsManagerTest, EveryStartUpWritesThePlayersConsentAndStartsTheNetwork) {
    struct Case {
        // An empty optional means the key is never written, as on a first run, which differs from
        // a stored 0.
        std::optional<int> privacy, consentBefore;
        int consent;
    };
    // Consent follows the privacy panel's answer, whatever an earlier run left in "ConsentSet".
    const Case cases[] = {
        {std::nullopt, std::nullopt, 0}, {std::nullopt, 1, 0}, {0, 1, 0}, {1, std::nullopt, 1}, {1, 0, 1}};
    for (const Case& c : cases) {
        AdsTestEngine t;
        // Both values must be stored before the load, since consent is worked out as the manager
        // starts. In the case {1, 0, 1} the panel's 1 replaces the older 0.
        if (c.privacy) t.prefs().SetInt(SaveKeys::Privacy, *c.privacy);
        if (c.consentBefore) t.prefs().SetInt(SaveKeys::ConsentSet, *c.consentBefore);
        t.Load(SceneOf({AdsManagerObject(), MobAdsNetworkObject()}).dump());
        // Checked before a single frame has run.
        EXPECT_EQ(t.analytics().Initializations(), 1) << "analytics starts on creation";
        t.Frames(3);
        EXPECT_EQ(t.prefs().GetInt(SaveKeys::ConsentSet), c.consent);
        EXPECT_TRUE(MobAdsNetwork::instance->initialized);
        const auto& partners = t.sandbox().Mediation();
        // The same answer reaches one partner as a bool and another as the text "1" or "0".
        EXPECT_EQ(partners.secondHasUserConsent, c.consent == 1);
        EXPECT_EQ(partners.fourthGdprConsentString, c.consent == 1 ? "1" : "0");
        int loads = 0;
        for (const auto& r : t.sandbox().Records()) {
            if (r.action != "load") continue;
            ++loads;
            // Requests carry npa = "1" without consent and leave the extra out with it, and this
            // holds for each load, whatever its format.
            EXPECT_EQ(r.request.Extra("npa"), c.consent == 1 ? "" : "1") << "consent " << c.consent;
        }
        EXPECT_GE(loads, 3) << "banner, interstitial and rewarded ad were asked for";
    }
}

TEST(AdsManagerTest, TheFirstCopySurvivesSceneLoadsAndLaterCopiesRemoveThemselves) {
    AdsTestEngine t;
    t.Load(SceneOf({AdsManagerObject(), MobAdsNetworkObject()}).dump());
    // Kept as a plain pointer so that the identity of the surviving object can be compared after
    // the second load.
    AdsManager* first = AdsManager::instance.Get();
    t.Frames(1);
    t.Load(SceneOf({AdsManagerObject(), MobAdsNetworkObject()}).dump(), "Second");
    // Gives the second copy a frame to remove itself; until then two managers may be found.
    t.Frames(1);
    EXPECT_EQ(AdsManager::instance.Get(), first);
    EXPECT_EQ(t.engine().FindObjectsOfType<AdsManager>().size(), 1u);
    EXPECT_EQ(t.analytics().Initializations(), 2) << "the copy still starts analytics before it goes";
    ASSERT_NE(first->UnlockLevelPopup.Get(), nullptr) << "the panels inside it came along";
    // The popup is still a child of the first manager, so it was carried across the load with its
    // parent and not taken from the second scene.
    EXPECT_EQ(first->UnlockLevelPopup->transform()->parent(), first->transform());
}

TEST(AdsManagerTest, EachPlacementShowsItsFormats) {
    struct Case {
        // A plain int, cast when used, so that a value outside the table, such as 12, can be
        // passed as well.
        int location;
        bool bannerBefore;
        // The state expected right after the call. Pause (5) has no row because IsOnce is already
        // set here and would hold its ads back; the next test covers it.
        bool banner, interstitial, isOnce;
    };
    // IsOnce is set beforehand (a pause before the network was up), so the table shows who clears it.
    const Case cases[] = {
        {0, false, true, true, true},     // MainMenu
        {1, false, true, true, true},     // ModeSelection
        {2, false, true, true, true},     // LevelSelection
        {3, false, false, false, true},   // Store: nothing
        {3, true, true, false, true},     // Store: the banner stays as it was
        {4, false, true, true, false},    // Loading
        {6, true, false, false, false},   // Resume
        {7, true, false, false, false},   // GamePlay
        {8, false, true, true, true},     // LevelComplete
        {9, false, true, true, true},     // LevelFail
        {10, false, true, true, false},   // Restart
        {11, false, false, false, true},  // RewardedVideo: nothing
        {12, false, false, false, true},  // outside the table: nothing
        {12, true, true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("location " + std::to_string(c.location) + (c.bannerBefore ? ", banner shown" : ""));
        // Starts offline so that PauseAds can set IsOnce without leaving a banner or an
        // interstitial behind to confuse the row.
        AdsTestEngine t(/*online=*/false);
        t.Load(SceneOf({AdsManagerObject(), MobAdsNetworkObject()}).dump());
        AdsManager& ads = *AdsManager::instance;
        ads.PauseAds();  // before the network: shows nothing, but sets IsOnce
        t.SetOnline(true);
        // Started by hand instead of waiting for the wrapper to notice the connection; the frames
        // after it let the ads load.
        MobAdsNetwork::instance->InitializeAds();
        t.Frames(3);
        ASSERT_TRUE(IsOnce(ads));
        // Rows 3 and 12 run with and without a banner, which separates "leaves it alone" from
        // "hides it".
        if (c.bannerBefore) MobAdsNetwork::instance->showBanner();
        ASSERT_EQ(t.sandbox().BannerVisible(), c.bannerBefore);
        ads.showAd(static_cast<adLocation>(c.location));
        // Nothing waits for a frame: the effect is there when showAd returns.
        EXPECT_EQ(t.sandbox().BannerVisible(), c.banner);
        // Covering holds the full-screen ad now on display and is empty when there is none.
        EXPECT_EQ(t.sandbox().Covering().has_value(), c.interstitial);
        EXPECT_EQ(IsOnce(ads), c.isOnce);
    }
}

TEST(AdsManagerTest, APauseShowsItsAdvertisingOnceUntilTheNextResume) {
    struct Case {
        const char* name;
        std::vector<int> locations;
        int shows;
    };
    // The first pause shows an ad and sets IsOnce. A second pause then shows nothing, but Resume
    // and GamePlay clear the flag without an ad of their own, giving 2. Loading clears it and
    // shows its own interstitial too, giving 1 + 1 + 1 = 3.
    const Case cases[] = {
        {"Pause, Pause", {5, 5}, 1},
        {"Pause, Resume, Pause", {5, 6, 5}, 2},
        {"Pause, GamePlay, Pause", {5, 7, 5}, 2},
        {"Pause, Loading, Pause", {5, 4, 5}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AdsTestEngine t;
        AdsManager& ads = StartAds(t);
        for (int location : c.locations) {
            ads.showAd(static_cast<adLocation>(location));
            // Takes the interstitial off the screen so the next one can load and show. After
            // Resume or GamePlay there is none to close.
            t.sandbox().Close();
            t.Frames(4);  // the next interstitial loads
        }
        EXPECT_EQ(InterstitialShows(t), c.shows);
    }
}

TEST(AdsManagerTest, AdvertisingBeforeTheNetworkIsUpIsNotRememberedForLater) {
    AdsTestEngine t(/*online=*/false);
    t.Load(SceneOf({AdsManagerObject(), MobAdsNetworkObject()}).dump());
    t.Frames(1);
    AdsManager& ads = *AdsManager::instance;
    // All five would show advertising with the network up, the pause included, because IsOnce is
    // not yet set.
    for (int location : {0, 4, 5, 8, 9}) ads.showAd(static_cast<adLocation>(location));
    t.SetOnline(true);
    // InitializeAds is not called here, so the wait covers the wrapper starting by itself once the
    // connection is back.
    t.Seconds(6.0);
    ASSERT_TRUE(MobAdsNetwork::instance->initialized);
    // With an interstitial ready, the zero shows below mean that the early requests were dropped,
    // not that there was nothing to show.
    ASSERT_TRUE(MobAdsNetwork::interstitial->IsLoaded());
    EXPECT_FALSE(t.sandbox().BannerVisible());
    EXPECT_FALSE(t.sandbox().Covering());
    EXPECT_EQ(InterstitialShows(t), 0);
    EXPECT_TRUE(t.AnalyticsAdActions().empty());
}

TEST(AdsManagerTest, TheLoadingRoutineShowsAtOnceAndEndsAfterAFifthOfASecond) {
    AdsTestEngine t;
    AdsManager& ads = StartAds(t);
    // Other routines may be running already, so the test compares against this count and not
    // against zero.
    const size_t before = t.engine().RoutineCount();
    ads.LoadingAds();
    // Read before any frame runs: the ads come with the call itself, and the routine that remains
    // is just the wait.
    EXPECT_TRUE(t.sandbox().Covering());
    EXPECT_TRUE(t.sandbox().BannerVisible());
    EXPECT_EQ(t.engine().RoutineCount(), before + 1);
    t.engine().Clock().SetTimeScale(0.0f);
    t.Seconds(1.0);
    EXPECT_EQ(t.engine().RoutineCount(), before + 1) << "it waits on scaled time";
    t.engine().Clock().SetTimeScale(1.0f);
    // Slightly more than the 0.2 s wait, which leaves room for whole frames.
    t.Seconds(0.25);
    EXPECT_EQ(t.engine().RoutineCount(), before);
}

// ---------------------------------------------------------------- the rewarded offer

namespace {
// Brings a level to the moment after its failure, with the LevelFail interstitial already closed
// and the offer open if a rewarded ad was loaded. The constructor steps the engine, so a test
// starts with over a second of level time gone.
struct FailedLevel {
    AdsTestEngine t;
    AdsManager* ads = nullptr;
    // The engine is online in both variants; fill decides whether the sandbox has ads to give.
    explicit FailedLevel(bool fill) : t(true, fill) {
        t.prefs().SetInt(SaveKeys::LevelNumber, 1);
        // Two levels, so that the reward has a level 2 to move on to.
        auto scene = GamePlayScene({{true, 60.0f}, {true, 60.0f}});
        scene["objects"].push_back(AdsManagerObject());
        scene["objects"].push_back(MobAdsNetworkObject());
        t.Load(scene.dump(), "GamePlay");
        // The ads must be loaded before the level fails, because the offer depends on a rewarded
        // ad being ready.
        t.Frames(4);
        ads = AdsManager::instance.Get();
        gameManager::instance->OnLevelFail();
        t.Seconds(1.05);      // the level-failed routine asks for LevelFail and the offer at 1 s
        // The interstitial covers the screen and has to go before the rewarded ad can take its
        // place.
        t.sandbox().Close();  // the LevelFail interstitial
        t.Frames(1);
    }
    // Also false when a parent is inactive, so it tells whether the panel can really be seen.
    bool Shown(const char* path) { return t.Obj(path)->activeInHierarchy(); }
};
}  // namespace

TEST(AdsManagerTest, AWatchedRewardedVideoRewardsTheFailedLevelBeforeTheClaim) {
    FailedLevel f(true);
    EXPECT_TRUE(f.ads->OnFailReward);
    ASSERT_TRUE(f.Shown("/AdsManager/UnlockLevelPopup"));
    EXPECT_TRUE(f.Shown("/Canvas/Failed"));
    // Accepting closes the popup and puts up the video at once, but pays nothing yet: the cash is
    // still 0.
    f.ads->RewardedVideo();
    EXPECT_FALSE(f.Shown("/AdsManager/UnlockLevelPopup"));
    ASSERT_TRUE(f.t.sandbox().Covering());
    EXPECT_EQ(f.t.sandbox().Covering()->format, AdFormat::Rewarded);
    EXPECT_EQ(f.t.prefs().GetInt(SaveKeys::Cash), 0);

    // Leaves the ad running just past its countdown without closing it, so the payment can be seen
    // to come from the reward and not from the close.
    f.t.Seconds(5.2);  // the countdown runs out: the reward is earned while the ad is still up
    ASSERT_TRUE(f.t.sandbox().Covering());
    EXPECT_TRUE(f.Shown("/AdsManager/YourRewardIsHere"));
    EXPECT_EQ(f.t.prefs().GetInt(SaveKeys::Cash), 100) << "paid before the claim";
    // The saved level has moved from 1 to 2 already, which is what lets the claim simply load the
    // gameplay scene again.
    EXPECT_EQ(f.t.prefs().GetInt(SaveKeys::LevelNumber), 2);
    EXPECT_EQ(f.t.prefs().GetInt(SaveKeys::LevelUnlock(0, 1)), 1);

    EXPECT_EQ(f.t.sandbox().Close(), "");
    f.t.Frames(3);
    EXPECT_TRUE(MobAdsNetwork::rewardedAd->IsLoaded()) << "the next rewarded ad is ready";
    std::string loaded;
    // Added after the fixture's own load of "GamePlay", so the name can only come from the load
    // that the claim starts.
    f.t.engine().AddSceneLoadedListener([&](const std::string& name) { loaded = name; });
    f.ads->Claim();
    // Time runs again as soon as Claim returns, while the scene load is seen after the frames
    // below.
    EXPECT_FLOAT_EQ(f.t.engine().Clock().timeScale(), 1.0f);
    EXPECT_FALSE(f.Shown("/AdsManager/YourRewardIsHere"));
    f.t.Frames(2);
    EXPECT_EQ(loaded, "GamePlay") << "the claim plays the next level";
    EXPECT_EQ(AdsManager::instance.Get(), f.ads) << "the ads object lives on";
}

TEST(AdsManagerTest, AnOfferThatDoesNotPayOutLeavesTheFailedLevelAsItIs) {
    struct Case {
        const char* name;
        bool fill;
        // Matters only when fill is true, since without a rewarded ad there is no popup to answer.
        bool accept;
    };
    // Without a fill the popup never opens; the other two cases open it and then leave by
    // cancelling or by closing the video early.
    for (const Case& c : {Case{"no rewarded ad loaded", false, false}, Case{"popup cancelled", true, false},
                          Case{"video closed before the reward", true, true}}) {
        SCOPED_TRACE(c.name);
        FailedLevel f(c.fill);
        EXPECT_EQ(f.Shown("/AdsManager/UnlockLevelPopup"), c.fill);
        if (c.fill && c.accept) {
            f.ads->RewardedVideo();
            // Two seconds is short of the roughly five-second countdown, so the video closes
            // before its reward is earned.
            f.t.Seconds(2.0);
            EXPECT_EQ(f.t.sandbox().Close(), "");
        } else if (c.fill) {
            f.ads->RewardedVideoCancel();
        }
        // Long enough for a whole countdown, so a payment still pending from the closed video
        // would show up in the checks below.
        f.t.Seconds(6.0);
        EXPECT_FALSE(f.Shown("/AdsManager/UnlockLevelPopup"));
        EXPECT_FALSE(f.Shown("/AdsManager/YourRewardIsHere"));
        EXPECT_TRUE(f.Shown("/Canvas/Failed"));
        EXPECT_EQ(f.t.prefs().GetInt(SaveKeys::Cash), 0);
        // Still level 1: no reward means no step to the next level either.
        EXPECT_EQ(f.t.prefs().GetInt(SaveKeys::LevelNumber), 1);
        EXPECT_FLOAT_EQ(f.t.engine().Clock().timeScale(), 0.0f) << "the failed level's own timetable ran on";
    }
}

TEST(AdsManagerTest, OutsideTheGameplayTheOfferOpensNothingAndClaimDoesNothing) {
    AdsTestEngine t;
    AdsManager& ads = StartAds(t);
    // This scene holds just the two ads objects and no gameManager, so there is no failed level to
    // reward.
    ads.ShowRewardedAd();
    EXPECT_FALSE(ads.OnFailReward);
    // activeSelf reads the popup's own flag, whatever its parents are set to.
    EXPECT_FALSE(t.Obj("/AdsManager/UnlockLevelPopup")->activeSelf());
    // Opened by hand, since nothing else here would open it; otherwise the final check could not
    // tell whether Claim had closed it.
    t.Obj("/AdsManager/YourRewardIsHere")->SetActive(true);
    // Called directly, as though a reward had been earned; with no level behind it the cash stays
    // at 0.
    ads.RewardSuccessfull();
    ads.Claim();
    EXPECT_TRUE(t.Obj("/AdsManager/YourRewardIsHere")->activeSelf()) << "without a level the panel stays";
    EXPECT_EQ(t.prefs().GetInt(SaveKeys::Cash), 0);
}
