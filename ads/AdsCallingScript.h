// The ad check panel: a button for each ad action of the wrapper and two counters
// of rewarded videos that paid out and rewarded requests that failed.
#pragma once
#include "core/Component.h"
#include "core/UI.h"

class AdsCallingScript : public Behaviour {
public:
    int success = 0;
    int fails = 0;
    Ref<Text> successCount;
    Ref<Text> failCOunt;

    void InitializeAds();
    void ShowIntersitial();
    void ShowBanner();
    void HideBanner();
    void ShowRewardedAd();
    void RewardSuccessfull();
    void RewardFailed();
};
