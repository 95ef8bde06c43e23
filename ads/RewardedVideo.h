// A rewarded ad of its own that only writes log lines: the first instance of a run
// loads one ad a second after it starts; a button shows it.
#pragma once
#include <memory>
#include <string>

#include "core/Component.h"
#include "core/IAdNetworkSdk.h"

class RewardedVideo : public Behaviour {
public:
    enum class ActiveScene { MainMenu = 0, Selection = 1, Level = 2, Gameplay = 3 };

    static std::string AdmobRewardedVideoID;
    static std::string RewardedInterstitialFinal;
    static std::string adUnitId;
    static std::shared_ptr<IRewardedAd> rewardedAd;
    static bool FirstTimeFlag;
    ActiveScene activeScene = ActiveScene::MainMenu;

    void Start() override;
    void CreateAndLoadRewardedAd();
    AdRequest CreateAdRequest();
    void ShowRewardedAd();

    void HandleRewardedAdLoaded(const AdEventArgs& args);
    void HandleRewardedAdFailedToLoad(const AdEventArgs& args);
    void HandleRewardedAdOpening(const AdEventArgs& args);
    void HandleRewardedAdFailedToShow(const AdEventArgs& args);
    void OnSuccess(const AdEventArgs& args);
    void HandleRewardedAdClosed(const AdEventArgs& args);

    static constexpr const char* kSampleUnit = "ca-app-pub-3940256099942544/5224354917";
};
