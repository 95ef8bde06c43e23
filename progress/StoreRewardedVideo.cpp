// The store's rewarded video: through the wrapper's loaded ad to StoreManager.adReward.
#include "progress/StoreRewardedVideo.h"

#include "ads/MobAdsNetwork.h"
#include "core/FieldCodec.h"
#include "core/Log.h"
#include "progress/StoreManager.h"

// Asks the ad network to show a loaded rewarded video and hands it a callback that pays through
// the store's adReward.
void StoreRewardedVideo::WatchVideo() {
    if (!store) return;
    Ref<StoreManager> target = store;
    const bool shown = MobAdsNetwork::instance && MobAdsNetwork::instance->ShowRewardedVideoFor([target] {
        // The store may be gone by the time the callback runs, so it is tested again.
        if (target) target->adReward();
    });
    if (!shown) Log::Info("Store video: no rewarded video is loaded");
}

GAME_REGISTER_COMPONENT(StoreRewardedVideo) {
    t.Field("store", &StoreRewardedVideo::store).Op("WatchVideo", &StoreRewardedVideo::WatchVideo);
}
