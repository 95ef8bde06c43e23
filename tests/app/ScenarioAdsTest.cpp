// Scenarios and the sandbox ad network: the "ads" section, the "ad" step, the
// snapshot's ad fields and the ad and analytics events of the report.
#include <gtest/gtest.h>

#include "app/ScenarioFile.h"
#include "app/ScenarioRunner.h"
#include "core/Json.h"

namespace {
// Drives scenarios in the AdCheck scene against the sandbox ad network and reads the outcome from
// snapshots and the report. AdCheck fixes the start scene, keeps prefs in memory and sets the ad
// latency to 0, so a load needs only frames and no waiting time; the fill flag decides whether
// loads succeed. The scenario tests run a few frames first so the loads can finish, then press,
// click or act on the ad, and EventsOf picks the events of one kind. The first test needs no
// engine: it only parses scenario text.
ScenarioOptions AdCheck(bool fill) {
    ScenarioOptions o;
    o.start = "AdCheck";
    o.memoryPrefs = true;
    o.ads.fill = fill;
    o.ads.latency = 0.0;
    return o;
}

std::vector<Json> EventsOf(const Json& report, const std::string& kind) {
    std::vector<Json> out;
    // Keeps report order, which the exact action lists below rely on.
    for (const Json& e : report["events"])
        if (e["kind"] == kind) out.push_back(e);
    return out;
}
}  // namespace

TEST(ScenarioAdsTest, TheAdsSectionAndTheAdStepAreChecked) {
    struct Case {
        const char* text;
        const char* at;
        const char* reason;
    };
    const Case cases[] = {
        {R"({"ads": 1, "steps": []})", "/ads", "expected an object"},
        {R"({"ads": {"fill": 1}, "steps": []})", "/ads/fill", "expected true or false"},
        {R"({"ads": {"latency": -1}, "steps": []})", "/ads/latency", "the latency lies from 0"},
        {R"({"ads": {"latency": "soon"}, "steps": []})", "/ads/latency", "expected seconds"},
        {R"({"ads": {"colour": 1}, "steps": []})", "/ads/colour", "unknown key 'colour'"},
        {R"({"steps": [{"ad": "dance"}]})", "/steps/0/ad", "unknown ad action 'dance'"},
        {R"({"steps": [{"ad": 3}]})", "/steps/0/ad", "expected"},
        {R"({"steps": [{"ad": "close", "value": 1}]})", "/steps/0/value", "unknown key 'value'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ScenarioFile::Error error;
        ScenarioFile::Parse(c.text, "ads.json", error);
        EXPECT_EQ(error.at, c.at);
        EXPECT_NE(error.reason.find(c.reason), std::string::npos) << error.reason;
    }
    ScenarioFile::Error error;
    auto file =
        ScenarioFile::Parse(R"({"ads": {"latency": 0.25}, "steps": [{"ad": "fill-off"}]})", "ok.json", error);
    ASSERT_EQ(error.reason, "");
    EXPECT_TRUE(file.ads.fill) << "an ads section means fill unless it says otherwise";
    EXPECT_EQ(file.ads.latency, 0.25);
    EXPECT_EQ(file.steps[0].adAction, "fill-off");
    auto plain = ScenarioFile::Parse(R"({"steps": []})", "plain.json", error);
    EXPECT_FALSE(plain.ads.fill) << "without the section a run meets no ad";
}

TEST(ScenarioAdsTest, WithoutFillNoAdEverCoversTheScreen) {
    Scenario s(AdCheck(false));
    ASSERT_EQ(s.StartError(), "");
    // Ten frames give the startup loads time to fail before the button is pressed.
    s.Frames(10);
    EXPECT_EQ(s.Press("AdsCallingScript.ShowIntersitial"), "");
    const Json snap = s.Snapshot("after");
    EXPECT_TRUE(snap["ad"].is_null());
    EXPECT_EQ(snap["banner"], false);
    const Json report = s.Finish();
    bool failedLoad = false;
    // One failed load is enough; its place among the events is left open.
    for (const Json& e : EventsOf(report, "ad")) failedLoad = failedLoad || e["action"] == "failed-to-load";
    EXPECT_TRUE(failedLoad);
    // The report was copied out by Finish, so this refused step cannot change what was checked
    // above.
    EXPECT_NE(s.Ad("close"), "") << "nothing to close";
}

TEST(ScenarioAdsTest, AnAdOnTheScreenTakesClicksButNotProgrammaticPresses) {
    Scenario s(AdCheck(true));
    ASSERT_EQ(s.StartError(), "");
    s.Frames(4);
    EXPECT_EQ(s.Press("AdsCallingScript.ShowRewardedAd"), "") << "no level: nothing opens";
    EXPECT_EQ(s.Click("/Canvas/AdCheck/InterstitialButton"), "");
    EXPECT_EQ(s.Snapshot("covered")["ad"], "interstitial");
    // A click counts as the player's own and is stopped by the ad, while the press below reaches
    // its button by binding; the banner seen later in the snapshot proves that it acted.
    const std::string blocked = s.Click("/Canvas/AdCheck/ShowBannerButton");
    EXPECT_NE(blocked.find("an ad covers the screen (interstitial)"), std::string::npos) << blocked;
    EXPECT_EQ(s.Press("AdsCallingScript.ShowBanner"), "") << "a press is programmatic and still acts";
    EXPECT_EQ(s.Ad("click"), "");
    EXPECT_NE(s.Ad("reward"), "") << "an interstitial pays nothing";
    EXPECT_EQ(s.Ad("close"), "");
    s.Frames(3);  // closed, then the next interstitial of the rotation loads
    const Json snap = s.Snapshot("closed");
    EXPECT_TRUE(snap["ad"].is_null());
    EXPECT_EQ(snap["banner"], true);

    const Json report = s.Report();
    std::vector<std::string> interstitial;
    for (const Json& e : EventsOf(report, "ad")) {
        ASSERT_TRUE(e.contains("unit") && e.contains("frame"));
        if (e["format"] == "interstitial") interstitial.push_back(e["action"].get<std::string>());
    }
    // The last load and loaded belong to the next ad, so this list also checks the three frames
    // run after the close.
    EXPECT_EQ(interstitial,
              (std::vector<std::string>{"load", "loaded", "show", "click", "closed", "load", "loaded"}));
    std::vector<std::string> analytics;
    for (const Json& e : EventsOf(report, "analytics")) {
        if (e["event"] != "ad") continue;
        EXPECT_EQ(e["adType"], "interstitial");
        EXPECT_EQ(e["network"], "admob");
        EXPECT_EQ(e["placement"], "");
        analytics.push_back(e["action"].get<std::string>());
    }
    // Loads send nothing here: the seven interstitial events give three analytics events of kind
    // ad, in the order of the run.
    EXPECT_EQ(analytics, (std::vector<std::string>{"show", "clicked", "undefined"}));
    bool design = false;
    for (const Json& e : EventsOf(report, "analytics"))
        design = design || (e["event"] == "design" && e["name"] == "eventName" && e["value"] == 50.0);
    EXPECT_TRUE(design);
}

TEST(ScenarioAdsTest, FillCanBeSwitchedDuringARun) {
    Scenario s(AdCheck(false));
    s.Frames(4);
    EXPECT_EQ(s.Ad("fill-on"), "");
    // 60 frames make a second, so 180 frames cover the pauses of 0, 1 and 2 s.
    s.Frames(60 * 3);  // the failed loads' retry pause: at once, then 1 s, then 2 s
    EXPECT_EQ(s.Press("AdsCallingScript.ShowIntersitial"), "");
    EXPECT_EQ(s.Snapshot("on")["ad"], "interstitial");
    EXPECT_EQ(s.Ad("close"), "");
    // Closing the ad starts the next load, so fill goes off before the frames in which that load
    // could succeed.
    EXPECT_EQ(s.Ad("fill-off"), "");
    s.Frames(4);
    EXPECT_EQ(s.Press("AdsCallingScript.ShowIntersitial"), "");
    EXPECT_TRUE(s.Snapshot("off")["ad"].is_null());
}

TEST(ScenarioAdsTest, UntilThePlayerAcceptsThePolicyEveryLoadIsNonPersonalised) {
    // The pref is left out entirely for 0, so the first round covers a player who has never
    // answered.
    for (int privacy : {0, 1}) {
        SCOPED_TRACE(privacy);
        ScenarioOptions o = AdCheck(true);
        if (privacy) {
            PrefEntry accepted;
            accepted.key = "Privacy";
            accepted.intValue = 1;
            o.prefs.push_back(accepted);
        }
        Scenario s(o);
        ASSERT_EQ(s.StartError(), "");
        EXPECT_EQ(s.Frames(10), "");
        const Json report = s.Finish();
        int loads = 0;
        for (const Json& e : EventsOf(report, "ad")) {
            if (e["action"] != "load") continue;
            ++loads;
            // Each load has to carry the flag: true in the round without the pref, false in the
            // round with it.
            EXPECT_EQ(e["nonPersonalised"], privacy == 0) << e.dump();
        }
        // Without this bound a run with no loads at all would pass the loop above.
        EXPECT_GE(loads, 3) << "banner, interstitial and rewarded ad";
        EXPECT_EQ(report["snapshots"].back()["prefs"]["ConsentSet"]["value"], privacy);
    }
}

TEST(ScenarioAdsTest, AWidgetUnderTheBannerCannotBePressedOrClicked) {
    Scenario s(AdCheck(true));
    ASSERT_EQ(s.StartError(), "");
    // The loads need a few frames before a banner can show.
    s.Frames(4);
    // Lift the init button into the top band: above the safe area once a banner shows.
    ASSERT_EQ(s.Set("/Canvas/AdCheck/InitButton.RectPlacement.anchoredPosition", Json::array({0, 360})), "");
    EXPECT_EQ(s.Press("AdsCallingScript.ShowBanner"), "");
    s.Frames(3);
    ASSERT_EQ(s.Snapshot("banner")["banner"], true);
    // Both ways to the button are refused for the same reason: the press names its operation, the
    // click its path. Unlike an ad that covers the screen, the banner also stops a press.
    for (const std::string& why :
         {s.Press("AdsCallingScript.InitializeAds"), s.Click("/Canvas/AdCheck/InitButton")}) {
        EXPECT_NE(why.find("under the ad banner"), std::string::npos) << why;
    }
    EXPECT_EQ(s.Click("/Canvas/AdCheck/HideBannerButton"), "") << "the buttons below the band still work";
    s.Frames(2);
    EXPECT_EQ(s.Press("AdsCallingScript.InitializeAds"), "") << "without the banner the band is the game's";
}
