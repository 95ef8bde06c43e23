// The self-contained rewarded ad: one load per run, log lines only, no reward.
#include "ads/RewardedVideo.h"

#include "core/Engine.h"
#include "core/FieldCodec.h"
#include "core/IPreferences.h"
#include "core/Log.h"
#include "saved/SaveKeys.h"

// Loads a rewarded ad shortly after the first Start and writes its events to the log. Start stores
// the unit id and schedules CreateAndLoadRewardedAd, which builds the ad, attaches the handlers
// and sends the request; ShowRewardedAd then shows it if it has loaded. Everything but activeScene
// is static here, so all components share one ad and one first-time flag. No handler asks for a
// replacement after a failure or a close.
std::string RewardedVideo::AdmobRewardedVideoID = RewardedVideo::kSampleUnit;
std::string RewardedVideo::RewardedInterstitialFinal;
std::string RewardedVideo::adUnitId;
std::shared_ptr<IRewardedAd> RewardedVideo::rewardedAd;
bool RewardedVideo::FirstTimeFlag = false;

namespace {
void Attach(AdEvent& event, RewardedVideo* self, void (RewardedVideo::*handler)(const AdEventArgs&)) {
    // rewardedAd is static and can outlast the component that attached to it, so each event checks
    // the Ref before calling the handler.
    event.Add([ref = Ref<RewardedVideo>(self), handler](const AdEventArgs& args) {
        if (ref) (ref.Get()->*handler)(args);
    });
}
}  // namespace

void RewardedVideo::Start() {
    // The flag is shared, so a later component, or the same scene loaded again, schedules no
    // second load until the reset at the end clears it.
    if (FirstTimeFlag) return;
    FirstTimeFlag = true;
    RewardedInterstitialFinal = AdmobRewardedVideoID;
    // The method is given by name, so renaming it means changing this string and its Op entry
    // below as well.
    Invoke("CreateAndLoadRewardedAd", 1.0f);
}

void RewardedVideo::CreateAndLoadRewardedAd() {
    // The id comes from what Start stored, so a direct call relies on Start having run first.
    adUnitId = RewardedInterstitialFinal;
    IAdNetworkSdk* sdk = engine().GetService<IAdNetworkSdk>();
    if (!sdk) return;
    rewardedAd = sdk->CreateRewarded(adUnitId);
    Attach(rewardedAd->OnAdLoaded, this, &RewardedVideo::HandleRewardedAdLoaded);
    Attach(rewardedAd->OnAdFailedToLoad, this, &RewardedVideo::HandleRewardedAdFailedToLoad);
    Attach(rewardedAd->OnAdOpening, this, &RewardedVideo::HandleRewardedAdOpening);
    Attach(rewardedAd->OnAdFailedToShow, this, &RewardedVideo::HandleRewardedAdFailedToShow);
    Attach(rewardedAd->OnUserEarnedReward, this, &RewardedVideo::OnSuccess);
    Attach(rewardedAd->OnAdClosed, this, &RewardedVideo::HandleRewardedAdClosed);
    // The request goes out last, so an event raised during LoadAd already finds its handler.
    rewardedAd->LoadAd(CreateAdRequest());
}

AdRequest RewardedVideo::CreateAdRequest() {
    AdRequest request;
    request.keywords.push_back("game");
    // Without the player's consent no request of the game asks for personalised ads.
    if (engine().Prefs().GetInt(SaveKeys::ConsentSet) != 1) request.AddExtra("npa", "1");
    return request;
}

// An ad that isn't loaded gets a log line only; no load is started from here.
void RewardedVideo::ShowRewardedAd() {
    if (rewardedAd && rewardedAd->IsLoaded())
        rewardedAd->Show();
    else
        Log::Info("Rewarded ad is not ready yet");
}

void RewardedVideo::HandleRewardedAdLoaded(const AdEventArgs&) {
    Log::Info("RewardedAdLoaded event received");
}
void RewardedVideo::HandleRewardedAdFailedToLoad(const AdEventArgs& args) {
    Log::Info("RewardedAdFailedToLoad event received with message: " + args.message);
}
void RewardedVideo::HandleRewardedAdOpening(const AdEventArgs&) {
    Log::Info("RewardedAdOpening event received");
}
void RewardedVideo::HandleRewardedAdFailedToShow(const AdEventArgs& args) {
    Log::Info("RewardedAdFailedToShow event received with message: " + args.message);
}
void RewardedVideo::HandleRewardedAdClosed(const AdEventArgs&) {
    Log::Info("RewardedAdClosed event received");
}

void RewardedVideo::OnSuccess(const AdEventArgs&) {
    // activeScene belongs to the component and only picks the log line: Selection, for instance,
    // writes "onSuccess: SS". A value outside the four names logs nothing.
    switch (activeScene) {
        case ActiveScene::MainMenu:
            Log::Info("onSuccess: MM");
            break;
        case ActiveScene::Selection:
            Log::Info("onSuccess: SS");
            break;
        case ActiveScene::Level:
            Log::Info("onSuccess: LS");
            break;
        case ActiveScene::Gameplay:
            Log::Info("onSuccess: GP");
            break;
        default:
            break;
    }
}

// The numbers are written out by hand, so a change to the enum's values has to be repeated here.
GAME_REGISTER_ENUM(RewardedVideo::ActiveScene,
                   {{"MainMenu", 0}, {"Selection", 1}, {"Level", 2}, {"Gameplay", 3}});

GAME_REGISTER_COMPONENT(RewardedVideo) {
    t.Field("activeScene", &RewardedVideo::activeScene)
        .Static("AdmobRewardedVideoID", &RewardedVideo::AdmobRewardedVideoID)
        .Static("RewardedInterstitialFinal", &RewardedVideo::RewardedInterstitialFinal)
        .Static("adUnitId", &RewardedVideo::adUnitId)
        .Static("FirstTimeFlag", &RewardedVideo::FirstTimeFlag)
        .Op("CreateAndLoadRewardedAd", &RewardedVideo::CreateAndLoadRewardedAd)
        .Op("ShowRewardedAd", &RewardedVideo::ShowRewardedAd);
}
// Puts the statics back to their starting values. Clearing FirstTimeFlag is what lets the next
// Start schedule a load again.
GAME_STATIC_RESET([] {
    RewardedVideo::AdmobRewardedVideoID = RewardedVideo::kSampleUnit;
    RewardedVideo::RewardedInterstitialFinal.clear();
    RewardedVideo::adUnitId.clear();
    RewardedVideo::rewardedAd.reset();
    RewardedVideo::FirstTimeFlag = false;
});
