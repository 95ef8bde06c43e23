// The ad-placement controller: the one place other screens ask for advertising,
// always through AdsManager::instance after a presence test. Each place in the flow
// turns into banner and interstitial actions of the ad network wrapper; a failed
// level's rewarded offer runs from here, with its popup and reward panel.
#pragma once
#include "ads/adLocation.h"
#include "core/Component.h"
#include "core/GameObject.h"

class AdsManager : public Behaviour {
public:
    static Ref<AdsManager> instance;
    bool OnFailReward = false;
    Ref<GameObject> UnlockLevelPopup;
    Ref<GameObject> YourRewardIsHere;

    void Awake() override;
    void Start() override;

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

    void ShowRewardedAd();
    void RewardSuccessfull();
    void RewardFailed();
    void RewardedVideo();
    void RewardedVideoCancel();
    void Claim();

private:
    void BannerThenInterstitial();
    void HideBanner();

    bool IsOnce = false;
    friend struct AdsManagerReflection;
};
