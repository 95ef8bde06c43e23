// The ad network wrapper: the one component that talks to the ad network SDK. It
// starts the SDK once the device is online, passes consent on, builds every request,
// keeps an interstitial (rotating over its units) and a rewarded ad loaded, reports
// interstitial events to analytics and runs the rewarded ad's callbacks.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ads/RetryBackoff.h"
#include "core/Component.h"
#include "core/IAdNetworkSdk.h"
#include "core/IAnalyticsSdk.h"

class MobAdsNetwork : public Behaviour {
public:
    std::string BannerID = "ca-app-pub-3940256099942544/6300978111";
    std::string RewardedVideoId = "ca-app-pub-3940256099942544/5224354917";
    std::string PackageName;
    std::vector<std::string> InterstitialIds;
    int interstitialCounter = -1;
    static std::shared_ptr<IBannerView> bannerView;
    static std::shared_ptr<IInterstitialAd> interstitial;
    static std::shared_ptr<IRewardedAd> rewardedAd;
    bool initialized = false;
    bool initializedCalled = false;
    static Ref<MobAdsNetwork> instance;
    std::function<void()> successAction;
    std::function<void()> failAction;

    void Awake() override;
    void Start() override;
    void Update() override;

    void InitializeAds();
    AdRequest CreateAdRequest();
    // Passes the stored consent to the mediation partners (nothing without a stored one).
    void PassConsent();
    // The player accepted the privacy policy: consent is stored and passed on at once.
    void GiveConsent();
    void loadBanner();
    void showBanner();
    void HideBanner();
    void LoadInterstitial(int id);
    void LoadInterstitial();
    void ShowInterstitial();
    void CreateAndLoadRewardedAd();
    void ShowRewardedAd(std::function<void()> Success, std::function<void()> Fail);
    void ShowRewardedVideo();
    void RemoveRewardedEvents();
    // The store's video: shows the loaded rewarded ad at once, without the offer popup;
    // onReward runs once, when this showing pays out.
    bool ShowRewardedVideoFor(std::function<void()> onReward);
    void RateUs();
    // The clock the retry pauses of failed loads are measured on (the engine's real time
    // unless set).
    void SetRetryClock(RetryBackoff::Clock clock);

    // Banner events.
    void HandleAdLoaded(const AdEventArgs& args);
    void HandleAdFailedToLoad(const AdEventArgs& args);
    void HandleAdOpened(const AdEventArgs& args);
    void HandleAdClosed(const AdEventArgs& args);
    void HandleAdLeftApplication(const AdEventArgs& args);
    // Interstitial events.
    void HandleInterstitialLoaded(const AdEventArgs& args);
    void HandleInterstitialFailedToLoad(const AdEventArgs& args);
    void HandleInterstitialOpened(const AdEventArgs& args);
    void HandleInterstitialClosed(const AdEventArgs& args);
    void HandleInterstitialLeftApplication(const AdEventArgs& args);
    // Rewarded ad events.
    void HandleRewardedAdLoaded(const AdEventArgs& args);
    void HandleRewardedAdFailedToLoad(const AdEventArgs& args);
    void HandleRewardedAdOpening(const AdEventArgs& args);
    void HandleRewardedAdFailedToShow(const AdEventArgs& args);
    void OnSuccess(const AdEventArgs& args);
    void HandleRewardedAdClosed(const AdEventArgs& args);

private:
    Routine RetryInitialize();
    void OnInitializationComplete();
    void SendInterstitialEvent(AnalyticsAdAction action);
    void DetachInterstitialEvents();
    // An ad whose load failed is loaded again at once the first time, then after growing
    // pauses of real time, and never twice in a frame, so a network without fill is not
    // asked every frame.
    struct LoadRetry {
        RetryBackoff backoff;
        long long lastLoadFrame = -1;
        bool due = false;
    };
    // A failed load: logs the first of a run, schedules (or makes) the next load.
    void LoadFailed(LoadRetry& retry, const std::string& logLine, void (MobAdsNetwork::*load)());
    void LoadSucceeded(LoadRetry& retry, const char* what);
    void RunDueRetry(LoadRetry& retry, void (MobAdsNetwork::*load)());
    void LoadNextInterstitial() { LoadInterstitial(); }
    IAdNetworkSdk* Sdk() const;
    IAnalyticsSdk* Analytics() const;

    LoadRetry interstitialRetry_;
    LoadRetry rewardedRetry_;
    bool noInterstitialSaid_ = false;
    double lastInterstitialShown_ = -1.0;  // realtime of the last interstitial that went on screen
};
