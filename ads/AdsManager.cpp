// Ad placements: the run-long instance and the requests it takes.
#include "ads/AdsManager.h"

#include <string>

#include "core/Engine.h"
#include "core/Log.h"

Ref<AdsManager> AdsManager::instance;

const char* adLocationName(adLocation location) {
    // The names are the enumeration's registration below: one list, read back here.
    if (const EnumInfo* names = TypeRegistry::FindEnum(typeid(adLocation)))
        for (const auto& [name, value] : names->values)
            if (value == static_cast<int>(location)) return name.c_str();
    return "?";
}

void AdsManager::Awake() {
    engine().KeepAlive(gameObject());
    if (!instance) {
        instance = this;
    } else if (instance.Get() != this) {
        engine().Destroy(gameObject());
    }
}

void AdsManager::showAd(adLocation Location) {
    Log::Info(std::string("ad placement asked for: ") + adLocationName(Location));
}

void AdsManager::ShowRewardedAd() {
    Log::Info("rewarded offer asked for");
}

GAME_REGISTER_ENUM(adLocation, {{"MainMenu", 0},
                                {"ModeSelection", 1},
                                {"LevelSelection", 2},
                                {"Store", 3},
                                {"Loading", 4},
                                {"Pause", 5},
                                {"Resume", 6},
                                {"GamePlay", 7},
                                {"LevelComplete", 8},
                                {"LevelFail", 9},
                                {"Restart", 10},
                                {"RewardedVideo", 11}});

GAME_REGISTER_COMPONENT(AdsManager) {
    t.Static("instance", &AdsManager::instance)
        .Op("showAd", &AdsManager::showAd)
        .Op("ShowRewardedAd", &AdsManager::ShowRewardedAd);
}
GAME_STATIC_RESET([] { AdsManager::instance = nullptr; });
