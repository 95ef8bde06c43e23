// The vehicle store's video button: shows the ad network's loaded rewarded ad straight
// away and pays the store's video reward once per watched video.
#pragma once
#include "core/Component.h"

class StoreManager;

class StoreRewardedVideo : public Behaviour {
public:
    Ref<StoreManager> store;

    void WatchVideo();
};
