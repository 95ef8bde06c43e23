// The ad network wrapper against the sandbox: start-up online and offline, consent,
// the interstitial rotation, the rewarded ad's callbacks and the rate-us link.
#include <gtest/gtest.h>

#include "AdsSceneBuilder.h"
#include "ads/MobAdsNetwork.h"
#include "core/IAppServices.h"
#include "core/Log.h"
#include "core/Settings.h"
#include "saved/SaveKeys.h"

namespace {
// The static instance is set only once a scene with a MobAdsNetwork object has been loaded, so
// call this after Load. It is read anew each time, because tests that loop build a new engine, and
// with it a new wrapper, per case.
MobAdsNetwork& Wrapper() {
    return *MobAdsNetwork::instance;
}

// A wrapper on its own, initialised and with its first ads answered.
void StartWrapper(AdsTestEngine& t, const std::vector<std::string>& ids = {"inter-0"}) {
    t.Load(SceneOf({MobAdsNetworkObject(ids)}).dump());
    Wrapper().InitializeAds();
    t.Frames(3);
    // A fatal assertion leaves only the function it stands in, which must return void. A test that
    // calls this helper therefore carries on after a failure here.
    ASSERT_TRUE(Wrapper().initialized);
}
}  // namespace

TEST(MobAdsNetworkTest, StartUpLogsThePackageName) {
    struct Case {
        std::string package;
        std::string line;
        LogLevel level;
    };
    for (const Case& c : {Case{"", "Enter a valid package name in inspector view!", LogLevel::Error},
                          Case{"org.example.drive", "Package Name IS :org.example.drive", LogLevel::Info}}) {
        AdsTestEngine t;
        LogCapture log;
        t.Load(SceneOf({MobAdsNetworkObject({"inter-0"}, c.package)}).dump());
        t.Frames(1);
        bool found = false;
        // Text and level have to match on the same line; the right text logged at another level
        // does not count.
        for (const LogLine& l : log.Lines()) found = found || (l.text == c.line && l.level == c.level);
        EXPECT_TRUE(found) << c.line;
        // Loading the scene and running a frame is not enough: the SDK waits for a call to
        // InitializeAds, so the sandbox has no records yet.
        EXPECT_FALSE(Wrapper().initialized) << "start-up alone does not start the SDK";
        EXPECT_TRUE(t.sandbox().Records().empty());
    }
}

TEST(MobAdsNetworkTest, InitialisationLoadsOneOfEachAdOnce) {
    AdsTestEngine t;
    t.Load(SceneOf({MobAdsNetworkObject({"inter-0", "inter-1"})}).dump());
    // Both calls start the SDK (neither has completed yet); the ads are still loaded once.
    Wrapper().InitializeAds();
    Wrapper().InitializeAds();
    t.Frames(4);
    EXPECT_TRUE(Wrapper().initialized);
    EXPECT_EQ(Wrapper().interstitialCounter, 0);
    // The counter is the index of the unit in use, here 0, so only "inter-0" is requested.
    // "inter-1" waits for its turn in the rotation.
    EXPECT_EQ(t.Loads(AdFormat::Interstitial), std::vector<std::string>{"inter-0"});
    EXPECT_EQ(t.Loads(AdFormat::Banner), std::vector<std::string>{"ca-app-pub-3940256099942544/6300978111"});
    EXPECT_EQ(t.Loads(AdFormat::Rewarded),
              std::vector<std::string>{"ca-app-pub-3940256099942544/5224354917"});
    EXPECT_TRUE(t.sandbox().PauseAppOnBackground());
    Wrapper().InitializeAds();
    t.Frames(3);
    EXPECT_EQ(t.Loads(AdFormat::Interstitial).size(), 1u)
        << "once initialised, a further call changes nothing";
}

TEST(MobAdsNetworkTest, OfflineStartRetriesOnRealTimeWithOnePendingRetry) {
    AdsTestEngine t(/*online=*/false);
    t.Load(SceneOf({MobAdsNetworkObject()}).dump());
    t.engine().Clock().SetTimeScale(0.0f);  // paused: the retry runs on real time all the same
    // The first call leaves a retry pending because the engine is offline. The other nine must
    // find it and add none, or each would later start the SDK by itself.
    for (int i = 0; i < 10; ++i) Wrapper().InitializeAds();
    t.Frames(1);
    EXPECT_TRUE(Wrapper().initializedCalled);
    EXPECT_EQ(t.engine().RoutineCount(), 1u) << "one pending retry, however often it is asked for";
    // 12 s is longer than the 5 s within which a retry has to come, so at least one runs while
    // still offline. It must again leave exactly one pending.
    t.Seconds(12.0);
    EXPECT_EQ(t.engine().RoutineCount(), 1u);
    EXPECT_TRUE(t.sandbox().Records().empty()) << "no SDK call while offline";
    // An unset value means the partners have been told nothing at all, neither consent nor
    // refusal.
    EXPECT_FALSE(t.sandbox().Mediation().secondHasUserConsent.has_value());

    t.SetOnline(true);
    t.Seconds(5.0);
    EXPECT_TRUE(Wrapper().initialized) << "the SDK started within 5 s of real time of going online";
    EXPECT_EQ(t.Loads(AdFormat::Banner).size(), 1u);
    // The flag is set while a retry is pending and is cleared once the start has succeeded.
    // Another 6 s, longer than one retry pause, then shows that none is left running.
    EXPECT_FALSE(Wrapper().initializedCalled);
    t.Seconds(6.0);
    EXPECT_EQ(t.Loads(AdFormat::Banner).size(), 1u) << "no retry after success";
}

// Only a stored 1 counts as consent; 0 and an unexpected 2 are both passed on as a refusal. With
// no entry the partners are left untouched, yet the requests still ask for non-personalised ads.
TEST(MobAdsNetworkTest, StoredConsentReachesThePartnersAndTheRequests) {
    struct Case {
        const char* name;
        std::optional<int> stored;
        std::optional<bool> consent;  // unset: partners untouched
        bool npa;
    };
    const Case cases[] = {
        {"no entry", std::nullopt, std::nullopt, true},
        {"0", 0, false, true},
        {"2", 2, false, true},
        {"1", 1, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AdsTestEngine t;
        if (c.stored) t.prefs().SetInt(SaveKeys::ConsentSet, *c.stored);
        StartWrapper(t);
        const MediationConsent& m = t.sandbox().Mediation();
        EXPECT_EQ(m.firstDataCollectionRestricted, c.consent);
        EXPECT_EQ(m.secondHasUserConsent, c.consent);
        EXPECT_EQ(m.thirdGdprConsent, c.consent);
        EXPECT_EQ(m.fourthGdprRequired, c.consent);
        // The expected value is unset when the partners were not told, otherwise "1" or "0".
        // Naming the optional type in full gives both branches of the conditional a common type.
        EXPECT_EQ(m.fourthGdprConsentString,
                  c.consent ? std::optional<std::string>(*c.consent ? "1" : "0") : std::nullopt);
        int loads = 0;
        for (const auto& r : t.sandbox().Records()) {
            if (r.action != "load") continue;
            ++loads;
            EXPECT_EQ(r.request.keywords, std::vector<std::string>{"game"});
            EXPECT_EQ(r.request.Extra("npa"), c.npa ? "1" : "");
            // Extra gives an empty string for a missing key too, so the size check shows that with
            // consent "npa" is absent and not merely empty.
            EXPECT_EQ(r.request.extras.size(), c.npa ? 1u : 0u);
        }
        // One interstitial, one banner and one rewarded load. The count also keeps the loop above
        // from passing without having checked a request.
        EXPECT_EQ(loads, 3);
    }
}

// InitializeAds is never called here, so the three calls meet a wrapper without ads. They must
// return without reaching the sandbox or analytics.
TEST(MobAdsNetworkTest, BeforeInitialisationBannerAndInterstitialDoNothing) {
    AdsTestEngine t(/*online=*/false);
    t.Load(SceneOf({MobAdsNetworkObject()}).dump());
    Wrapper().showBanner();
    Wrapper().HideBanner();
    Wrapper().ShowInterstitial();
    t.Frames(2);
    EXPECT_TRUE(t.sandbox().Records().empty());
    EXPECT_EQ(t.analytics().EventCount(), 0u) << "no analytics event either";
}

TEST(MobAdsNetworkTest, ShowInterstitialBeforeTheFirstLoadSendsOneFailedShowAndStartsNoLoad) {
    AdsTestEngine t;
    // With a latency of 1 s the SDK's start is answered after about 1 s, and the ads are requested
    // only then. At 1.1 s the wrapper is initialised while its interstitial is still on the way,
    // which is the moment under test.
    t.sandbox().SetLatency(1.0);
    t.Load(SceneOf({MobAdsNetworkObject()}).dump());
    Wrapper().InitializeAds();
    t.Seconds(1.1);
    ASSERT_TRUE(Wrapper().initialized);
    ASSERT_FALSE(MobAdsNetwork::interstitial->IsLoaded());
    Wrapper().ShowInterstitial();
    EXPECT_EQ(t.AnalyticsAdActions(), std::vector<std::string>{"failed-show"});
    const auto* e = t.analytics().EventAt(0);
    EXPECT_EQ((*e)["adType"], "interstitial");
    EXPECT_EQ((*e)["network"], "admob");
    EXPECT_EQ((*e)["placement"], "");
    // The one load is the request made at initialisation, still unanswered. A failed show must not
    // put a second one beside it.
    EXPECT_EQ(t.Loads(AdFormat::Interstitial).size(), 1u);
    EXPECT_FALSE(t.sandbox().Covering());
}

// Each load after the first takes the next unit and wraps at the end: a, b, c, then a again. A
// single id simply repeats. A failed load moves the rotation on just as a closed ad does.
TEST(MobAdsNetworkTest, TheInterstitialRotatesOverItsUnits) {
    struct Case {
        const char* name;
        std::vector<std::string> ids;
        bool fill;
        std::vector<std::string> loads;
    };
    const Case cases[] = {
        {"one id, shown and closed", {"a"}, true, {"a", "a", "a", "a"}},
        {"three ids, shown and closed", {"a", "b", "c"}, true, {"a", "b", "c", "a"}},
        {"three ids, failing loads", {"a", "b", "c"}, false, {"a", "b", "c", "a"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AdsTestEngine t(true, c.fill);
        StartWrapper(t, c.ids);
        // Runs until enough loads have been seen. The limit of 20 rounds ends the loop if the
        // rotation stalls, and the comparison below then fails.
        for (int i = 0; t.Loads(AdFormat::Interstitial).size() < c.loads.size() && i < 20; ++i) {
            if (c.fill) {
                Wrapper().ShowInterstitial();
                ASSERT_TRUE(t.sandbox().Covering());
                t.Frames(1);
                ASSERT_EQ(t.sandbox().Close(), "");
            }
            // With fill, three frames are enough for the replacement to load. Without it, 65
            // frames are a little over 1 s: a and b are requested at the start, c follows 1 s
            // later and the second a 2 s after that, so about three rounds are needed.
            t.Frames(c.fill ? 3 : 65);  // failed loads back off: at once, then 1 s, 2 s, ...
        }
        auto loads = t.Loads(AdFormat::Interstitial);
        // Cuts off loads beyond the expected ones. If there were too few, resize fills up with
        // empty strings, which match no unit and fail the comparison.
        loads.resize(c.loads.size());
        EXPECT_EQ(loads, c.loads);
    }
}

// With three units the valid indices are 0 to 2. 3 is the first past the end, 7 lies well past it
// and -1 below it. After the start the counter is 0, so each of them moves it to 1 and loads "b".
TEST(MobAdsNetworkTest, AnIndexOutsideTheListLoadsTheNextUnitOfTheRotation) {
    for (int id : {3, 7, -1}) {
        SCOPED_TRACE(id);
        AdsTestEngine t;
        StartWrapper(t, {"a", "b", "c"});
        Wrapper().LoadInterstitial(id);
        EXPECT_EQ(t.Loads(AdFormat::Interstitial), (std::vector<std::string>{"a", "b"}));
        EXPECT_EQ(Wrapper().interstitialCounter, 1);
    }
}

TEST(MobAdsNetworkTest, InterstitialEventsReachAnalytics) {
    AdsTestEngine t;
    StartWrapper(t);
    Wrapper().ShowInterstitial();
    t.Frames(1);
    EXPECT_EQ(t.sandbox().Click(), "");
    t.Frames(1);
    // Fill is taken away only now, because the ad on screen had to load first. That earlier
    // successful load sends no ad event: the list begins with "show".
    t.sandbox().SetFill(false);  // the replacement that follows the close fails to load
    EXPECT_EQ(t.sandbox().Close(), "");
    t.Frames(3);
    EXPECT_EQ(t.AnalyticsAdActions(),
              (std::vector<std::string>{"show", "clicked", "undefined", "failed-show"}));
}

// Expected load times are 0, 0, 1, 3, 7, 15, 31 and 63 s, which makes eight loads. The next would
// come at about 123 s, after the 120 s watched here.
TEST(MobAdsNetworkTest, WithoutFillFailedLoadsBackOffAndComeBackWithFill) {
    AdsTestEngine t(true, false);
    LogCapture log;
    StartWrapper(t);
    // The retry clock is a simulated one, stepped second by second beside the frames.
    double now = 0.0;
    // The lambda reads now by reference, so adding to the variable is what moves the retry clock
    // on. Running frames alone does not.
    Wrapper().SetRetryClock([&] { return now; });
    // The first load and its retry at once came with the start, at time 0.
    std::vector<double> interstitialTimes(t.Loads(AdFormat::Interstitial).size(), 0.0);
    std::vector<double> rewardedTimes(t.Loads(AdFormat::Rewarded).size(), 0.0);
    // The loads already made at the start are marked as seen, so the loop below gives a time only
    // to new ones.
    size_t seenI = interstitialTimes.size(), seenR = rewardedTimes.size();
    for (int tick = 0; tick < 120 * 10; ++tick) {  // 120 s in steps of 0.1 s
        now += 0.1;
        t.Frames(1);
        for (; seenI < t.Loads(AdFormat::Interstitial).size(); ++seenI) interstitialTimes.push_back(now);
        for (; seenR < t.Loads(AdFormat::Rewarded).size(); ++seenR) rewardedTimes.push_back(now);
    }
    // The first load, at once again, then 1, 2, 4, 8, 16, 32 s after each failure; the
    // 60 s pause that follows runs past 120 s.
    const std::vector<double> gaps = {0, 1, 2, 4, 8, 16, 32};
    for (const auto* times : {&interstitialTimes, &rewardedTimes}) {
        // Eight loads have seven gaps between them. The size is asserted first because the loop
        // indexes up to gaps.size(). The tolerance of 0.25 s leaves room for the clock's steps of
        // 0.1 s.
        ASSERT_EQ(times->size(), gaps.size() + 1) << "loads in 120 s without fill";
        for (size_t i = 0; i < gaps.size(); ++i)
            EXPECT_NEAR((*times)[i + 1] - (*times)[i], gaps[i], 0.25) << "pause " << i;
    }
    int reports = 0;
    for (auto& line : log.Lines())
        reports += line.text.rfind("HandleInterstitialFailedToLoad event received", 0) == 0;
    EXPECT_EQ(reports, 1) << "a run of failures is logged once";
    EXPECT_EQ(t.Loads(AdFormat::Banner).size(), 1u) << "a banner failure is only logged";

    // Fill comes back: the next retry (at most 60 s later) loads, and the pauses start over.
    t.sandbox().SetFill(true);
    // 610 steps make 61 s, just over the longest pause, so the pending retry falls inside the
    // loop, which stops as soon as the ad is loaded.
    for (int tick = 0; tick < 61 * 10 && !MobAdsNetwork::interstitial->IsLoaded(); ++tick) {
        now += 0.1;
        t.Frames(1);
    }
    EXPECT_TRUE(MobAdsNetwork::interstitial->IsLoaded());
    EXPECT_EQ(Wrapper().CreateAdRequest().Extra("npa"), "1") << "no consent was given in this test";
    // All eight loads of the first 120 s failed, and the ninth succeeds. The row of failures is
    // counted across the whole run, not per pause.
    EXPECT_TRUE(log.Contains("MobAdsNetwork: interstitial loaded after 8 failed loads in a row"));
}

TEST(MobAdsNetworkTest, AnEmptyInterstitialListSkipsInterstitials) {
    AdsTestEngine t;
    LogCapture log;
    StartWrapper(t, {});
    Wrapper().ShowInterstitial();
    t.Frames(3);
    EXPECT_TRUE(t.Loads(AdFormat::Interstitial).empty());
    int lines = 0;
    for (const LogLine& l : log.Lines())
        lines += l.text.find("no interstitial ad units") != std::string::npos;
    // One line in total, although the wrapper was started with the empty list and then asked to
    // show from it as well.
    EXPECT_EQ(lines, 1);
    EXPECT_EQ(t.Loads(AdFormat::Rewarded).size(), 1u) << "the other ads load as usual";
}

// The success callback needs the reward, and the failure callback needs a missing ad. Closing
// early runs neither, so a caller that waits for one of the two gets no answer in that case.
TEST(MobAdsNetworkTest, TheRewardedAdRunsItsCallbacksByHowItEnds) {
    struct Case {
        const char* name;
        bool fill;
        bool earn;
        int successes, failures;
    };
    const Case cases[] = {
        {"watched to the reward", true, true, 1, 0},
        {"closed before the reward", true, false, 0, 0},
        {"not loaded", false, false, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AdsTestEngine t(true, c.fill);
        LogCapture log;
        StartWrapper(t);
        int successes = 0, failures = 0;
        // The callbacks are handed over first and ShowRewardedVideo follows for the loaded ad.
        // Without one, the failure callback has already run by the time this call returns, since
        // no frame is stepped before the counts are checked.
        Wrapper().ShowRewardedAd([&] { ++successes; }, [&] { ++failures; });
        if (c.fill) {
            Wrapper().ShowRewardedVideo();
            ASSERT_TRUE(t.sandbox().Covering());
            if (c.earn) {
                EXPECT_EQ(t.sandbox().EarnReward(), "");
            }
            t.Frames(1);
            EXPECT_EQ(t.sandbox().Close(), "");
            t.Frames(3);
            // The first load came with the start, the second follows the close. It comes whether
            // or not the reward was earned.
            EXPECT_EQ(t.Loads(AdFormat::Rewarded).size(), 2u) << "a new rewarded ad is loaded";
            EXPECT_TRUE(MobAdsNetwork::rewardedAd->IsLoaded());
            EXPECT_TRUE(log.Contains("Showing Reward before"));
            EXPECT_TRUE(log.Contains("RewardedAdClosed event received"));
        } else {
            EXPECT_TRUE(log.Contains("Rewarded ad is not ready yet"));
        }
        EXPECT_EQ(successes, c.successes);
        EXPECT_EQ(failures, c.failures);
    }
}

TEST(MobAdsNetworkTest, AReplacedRewardedAdKeepsNoHandler) {
    AdsTestEngine t;
    StartWrapper(t);
    auto old = MobAdsNetwork::rewardedAd;
    Wrapper().CreateAndLoadRewardedAd();
    // The counts are unsigned, so a sum of 0 means each list is empty: a late event of the old ad
    // can no longer reach the wrapper. The new ad has exactly one reward handler, so a reward is
    // handled once.
    EXPECT_EQ(old->OnAdClosed.Count() + old->OnUserEarnedReward.Count() + old->OnAdLoaded.Count(), 0u);
    EXPECT_EQ(MobAdsNetwork::rewardedAd->OnUserEarnedReward.Count(), 1u);
}

TEST(MobAdsNetworkTest, RateUsOpensTheGamesStorePage) {
    // The package name is appended as it stands, so an empty one still opens the page, with
    // nothing after "id=". RateUs needs no InitializeAds before it.
    for (const std::string& package : {std::string(), std::string("org.example.drive")}) {
        AdsTestEngine t;
        t.Load(SceneOf({MobAdsNetworkObject({"inter-0"}, package)}).dump());
        Wrapper().RateUs();
        const auto& events = t.engine().App()->Events();
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].detail, "market://details?id=" + package);
    }
}

TEST(MobAdsNetworkTest, TheIntervalSettingHoldsBackAnInterstitialShownTooSoon) {
    for (double gap : {0.0, 30.0}) {
        SCOPED_TRACE(gap);
        AdsTestEngine t;
        // The setting is in place before the wrapper starts, so it holds from the first show on.
        Settings::Of(t.engine()).Set<SettingId::AdsMinInterstitialSeconds>(gap);
        StartWrapper(t);
        int shows = 0;
        // The attempts fall at about 0, 1 and 2 s. With a gap of 0 all three show; with 30 only
        // the first does. The second of waiting also gives the replacement time to load.
        for (int i = 0; i < 3; ++i) {
            Wrapper().ShowInterstitial();
            if (t.sandbox().Covering()) ++shows;
            t.sandbox().Close();
            t.Seconds(1.0);
        }
        EXPECT_EQ(shows, gap > 0 ? 1 : 3);
        // Together with the 3 s of the loop, about 33 s have passed since the first show, which is
        // more than the 30 s interval.
        t.Seconds(30.0);
        Wrapper().ShowInterstitial();
        EXPECT_TRUE(t.sandbox().Covering()) << "after the interval it shows again";
    }
}

TEST(MobAdsNetworkTest, ASecondCopyRemovesItselfAndTheFirstSurvivesSceneLoads) {
    AdsTestEngine t;
    t.Load(SceneOf({MobAdsNetworkObject()}).dump());
    MobAdsNetwork* first = MobAdsNetwork::instance.Get();
    // The second scene loads into the same engine and brings its own MobAdsNetwork. The frame
    // after it lets that copy remove itself, while the static instance keeps pointing to the
    // first.
    t.Load(SceneOf({MobAdsNetworkObject()}).dump(), "Other");
    t.Frames(1);
    EXPECT_EQ(MobAdsNetwork::instance.Get(), first);
    EXPECT_EQ(t.engine().FindObjectsOfType<MobAdsNetwork>().size(), 1u);
}
