// The ad-placement controller: the one place other screens ask for advertising,
// always through AdsManager::instance after a presence test. Each place in the flow
// turns into banner and interstitial actions of the ad network wrapper; a failed
// level's rewarded offer runs from here, with its popup and reward panel.
#pragma once
#include <functional>

#include "ads/adLocation.h"
#include "core/Component.h"
#include "core/GameObject.h"

// What a rewarded offer does for whoever made it: the ads know nothing of levels, the
// asker hands over its own reward and claim. The offer holds only while its asker
// lives; a reward or a claim that comes after the asker is gone does nothing.
struct RewardedOffer {
    Ref<Component> asker;
    std::function<void()> onReward;  // the video paid out
    std::function<void()> onClaim;   // the reward panel's button
};

class AdsManager : public Behaviour {
public:
    static Ref<AdsManager> instance;
    bool OnFailReward = false;
    Ref<GameObject> UnlockLevelPopup;
    Ref<GameObject> YourRewardIsHere;

    void Awake() override;
    void Start() override;
    void OnDestroy() override;

    void showAd(adLocation Location);
    void MainMenuAds();
    void Mode_Ls_Ads();
    void LoadingAds();
    void PauseAds();
    void GamePlayAds();
    void LevelCompleteAds();
    void LevelFailAds();
    void ResumeAds();
    Routine WaitLoadingAds();

    // Without an offer (a button of its own) the video may play but pays nobody.
    void ShowRewardedAd();
    void ShowRewardedAd(RewardedOffer offer);
    // An offer was made and its asker is still there: the popup may open, a reward pays.
    bool HasLiveOffer() const { return static_cast<bool>(offer_.asker); }
    void RewardSuccessfull();
    void RewardFailed();
    void RewardedVideo();
    void RewardedVideoCancel();
    void Claim();

private:
    // A scene without the offer's asker has no level to pay or claim for: the offer ends and
    // its popup and reward panel close, so they never follow the player into the menu.
    void OnSceneLoaded();
    void BannerThenInterstitial();
    void HideBanner();

    bool IsOnce = false;
    RewardedOffer offer_;
    int sceneListener_ = 0;
    friend struct AdsManagerReflection;
};
