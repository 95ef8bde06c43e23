// The ad check panel's buttons and counters, all forwarded to the ad network wrapper.
#include "ads/AdsCallingScript.h"

#include <string>

#include "ads/MobAdsNetwork.h"
#include "core/FieldCodec.h"

// Passes the panel's buttons on to MobAdsNetwork and skips the call when there is no instance. A
// rewarded request hands over two callbacks that lead back to RewardSuccessfull or RewardFailed,
// which raise a count and write it to its text.
void AdsCallingScript::InitializeAds() {
    if (MobAdsNetwork::instance) MobAdsNetwork::instance->InitializeAds();
    // Only the texts restart; the counts go on from where they were.
    if (successCount) successCount->text = "0";
    if (failCOunt) failCOunt->text = "0";
}

void AdsCallingScript::ShowIntersitial() {
    if (MobAdsNetwork::instance) MobAdsNetwork::instance->ShowInterstitial();
}

void AdsCallingScript::ShowBanner() {
    if (MobAdsNetwork::instance) MobAdsNetwork::instance->showBanner();
}

void AdsCallingScript::HideBanner() {
    if (MobAdsNetwork::instance) MobAdsNetwork::instance->HideBanner();
}

void AdsCallingScript::ShowRewardedAd() {
    // Without the wrapper neither callback is handed over, so neither count changes.
    if (!MobAdsNetwork::instance) return;
    // The answer may come after the panel is gone, so the callbacks hold a Ref and test it instead
    // of using this directly.
    Ref<AdsCallingScript> self(this);
    MobAdsNetwork::instance->ShowRewardedAd(
        [self] {
            if (self) self->RewardSuccessfull();
        },
        [self] {
            if (self) self->RewardFailed();
        });
}

void AdsCallingScript::RewardSuccessfull() {
    // Counted even when no text is assigned. After InitializeAds has put the text back to 0, a
    // count of 3 goes on to show 4.
    ++success;
    if (successCount) successCount->text = std::to_string(success);
}

void AdsCallingScript::RewardFailed() {
    ++fails;
    if (failCOunt) failCOunt->text = std::to_string(fails);
}

GAME_REGISTER_COMPONENT(AdsCallingScript) {
    t.Field("success", &AdsCallingScript::success)
        .Field("fails", &AdsCallingScript::fails)
        .Field("successCount", &AdsCallingScript::successCount)
        .Field("failCOunt", &AdsCallingScript::failCOunt)
        .Op("InitializeAds", &AdsCallingScript::InitializeAds)
        .Op("ShowIntersitial", &AdsCallingScript::ShowIntersitial)
        .Op("ShowBanner", &AdsCallingScript::ShowBanner)
        .Op("HideBanner", &AdsCallingScript::HideBanner)
        .Op("ShowRewardedAd", &AdsCallingScript::ShowRewardedAd)
        .Op("RewardSuccessfull", &AdsCallingScript::RewardSuccessfull)
        .Op("RewardFailed", &AdsCallingScript::RewardFailed);
}
