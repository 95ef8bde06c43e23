// The ad-placement controller: the one place other screens ask for
// advertising, always through AdsManager::instance after a presence test.
// The placements themselves (banner and interstitial per place, the rewarded
// offer) arrive with the ad network wrapper; until then a request is logged.
#pragma once
#include "ads/adLocation.h"
#include "core/Component.h"

class AdsManager : public Behaviour {
public:
    static Ref<AdsManager> instance;

    void Awake() override;
    void showAd(adLocation Location);
    void ShowRewardedAd();
};
