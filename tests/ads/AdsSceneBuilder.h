// The ads objects of a scene, built in code: the AdsManager object with its popup
// and reward panel inside it, and the MobAdsNetwork object; and a headless engine
// whose sandbox answers at once (latency 0), online unless told otherwise.
#pragma once
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/ads/JsonLinesAnalytics.h"
#include "platform/ads/SandboxAdNetwork.h"
#include "platform/web/SystemReachability.h"
#include "support/TestEngine.h"

inline nlohmann::json AdsManagerObject() {
    using nlohmann::json;
    return {{"name", "AdsManager"},
            {"components", json::array({{{"type", "AdsManager"},
                                         {"UnlockLevelPopup", "/AdsManager/UnlockLevelPopup"},
                                         {"YourRewardIsHere", "/AdsManager/YourRewardIsHere"}}})},
            {"children", json::array({{{"name", "UnlockLevelPopup"}, {"active", false}},
                                      {{"name", "YourRewardIsHere"}, {"active", false}}})}};
}

inline nlohmann::json MobAdsNetworkObject(const std::vector<std::string>& interstitialIds = {"inter-0"},
                                          const std::string& packageName = "org.example.drive") {
    using nlohmann::json;
    return {{"name", "MobAdsNetwork"},
            {"components", json::array({{{"type", "MobAdsNetwork"},
                                         {"PackageName", packageName},
                                         {"InterstitialIds", interstitialIds}}})}};
}

inline nlohmann::json SceneOf(std::vector<nlohmann::json> objects) {
    return {{"objects", objects}};
}

struct AdsTestEngine : TestEngine {
    explicit AdsTestEngine(bool online = true, bool fill = true) {
        engine().GetService<SystemReachability>()->SetOverride(online);
        sandbox().SetLatency(0.0);
        sandbox().SetFill(fill);
    }
    SandboxAdNetwork& sandbox() { return *engine().GetService<SandboxAdNetwork>(); }
    JsonLinesAnalytics& analytics() { return *engine().GetService<JsonLinesAnalytics>(); }
    void SetOnline(bool online) { engine().GetService<SystemReachability>()->SetOverride(online); }

    // How often the sandbox did `action` for `format` (optionally for one unit).
    int Count(AdFormat format, const std::string& action, const std::string& unit = "") {
        int n = 0;
        for (const auto& r : sandbox().Records())
            n += r.format == format && r.action == action && (unit.empty() || r.unitId == unit);
        return n;
    }
    // The units of the sandbox's loads of one format, in order.
    std::vector<std::string> Loads(AdFormat format) {
        std::vector<std::string> units;
        for (const auto& r : sandbox().Records())
            if (r.format == format && r.action == "load") units.push_back(r.unitId);
        return units;
    }
    // The analytics ad events' actions, in order.
    std::vector<std::string> AnalyticsAdActions() {
        std::vector<std::string> actions;
        for (size_t i = 0; i < analytics().EventCount(); ++i)
            if (const auto* e = analytics().EventAt(i); e && (*e)["event"] == "ad")
                actions.push_back((*e)["action"].get<std::string>());
        return actions;
    }
};
