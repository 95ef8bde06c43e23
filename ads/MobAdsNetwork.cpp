// The ad network wrapper: start-up, consent, requests, the three ad objects and
// their events, analytics ad events and the rate-us link.
#include "ads/MobAdsNetwork.h"

#include "ads/AdsManager.h"
#include "core/Engine.h"
#include "core/FieldCodec.h"
#include "core/IAnalyticsSdk.h"
#include "core/IAppServices.h"
#include "core/IPreferences.h"
#include "core/IWebClient.h"
#include "core/Log.h"
#include "core/Settings.h"
#include "saved/SaveKeys.h"

// Runs the ad network from start-up to reload. Awake settles which component is the instance,
// InitializeAds starts the SDK or schedules another attempt, and the first completion asks for an
// interstitial, a banner and a rewarded ad. After that the SDK's events drive the work: a closed
// interstitial or rewarded ad is replaced at once, and a failed load of either goes through a
// LoadRetry that Update polls until its pause is over. The ad objects are static, while the unit
// ids, callbacks and retry state belong to the component.
std::shared_ptr<IBannerView> MobAdsNetwork::bannerView;
std::shared_ptr<IInterstitialAd> MobAdsNetwork::interstitial;
std::shared_ptr<IRewardedAd> MobAdsNetwork::rewardedAd;
Ref<MobAdsNetwork> MobAdsNetwork::instance;

namespace {
constexpr double kRetrySeconds = 5.0;
constexpr const char* kAnalyticsNetwork = "admob";

// Registers a handler that reaches the wrapper only while it is alive.
void Attach(AdEvent& event, MobAdsNetwork* self, void (MobAdsNetwork::*handler)(const AdEventArgs&)) {
    // The ad objects are static and can outlast the component, so the lambda holds a Ref and tests
    // it at each event instead of keeping the raw pointer.
    event.Add([ref = Ref<MobAdsNetwork>(self), handler](const AdEventArgs& args) {
        if (ref) (ref.Get()->*handler)(args);
    });
}
}  // namespace

IAdNetworkSdk* MobAdsNetwork::Sdk() const {
    return engine().GetService<IAdNetworkSdk>();
}

IAnalyticsSdk* MobAdsNetwork::Analytics() const {
    return engine().GetService<IAnalyticsSdk>();
}

// ---------------------------------------------------------------- start-up

void MobAdsNetwork::Awake() {
    // A second wrapper removes its whole game object and returns before it touches instance or the
    // retry clock, so the first one carries on undisturbed.
    if (instance && instance.Get() != this) {
        engine().Destroy(gameObject());
        return;
    }
    engine().KeepAlive(gameObject());
    instance = this;
    // The ad network runs on the engine's real time (the sandbox's latency does too), so
    // the pauses between failed loads are measured on it.
    SetRetryClock([this] { return engine().Clock().realtimeSinceStartup(); });
}

void MobAdsNetwork::Start() {
    if (!instance || instance->initialized) return;
    if (PackageName.empty())
        Log::Error("Enter a valid package name in inspector view!");
    else
        Log::Info("Package Name IS :" + PackageName);
}

void MobAdsNetwork::InitializeAds() {
    if (initialized) return;
    IReachability* reach = engine().Reachability();
    // A missing reachability service counts as offline and takes the retry path. A missing SDK
    // does not: the method just returns and schedules nothing.
    if (reach && reach->InternetReachable()) {
        IAdNetworkSdk* sdk = Sdk();
        if (!sdk) return;
        // Consent goes to the partners before Initialize, so their settings are in place when the
        // SDK starts.
        PassConsent();
        sdk->Initialize([self = Ref<MobAdsNetwork>(this)](const AdInitStatus&) {
            if (self) self->OnInitializationComplete();
        });
        sdk->SetiOSAppPauseOnBackground(true);
    } else if (!initialized) {
        StartRoutine(RetryInitialize());
    }
}

void MobAdsNetwork::OnInitializationComplete() {
    // Every InitializeAds before the first completion starts the SDK again, so more
    // than one completion can arrive: only the first loads, or a later one would
    // throw away the ads just loaded and restart the rotation.
    if (initialized) return;
    // Unit 0 is asked for by index, which doesn't move the counter. Setting the counter to 0 below
    // makes the rotation go on from there: with three units the loads run 0, 1, 2, 0.
    LoadInterstitial(0);
    loadBanner();
    CreateAndLoadRewardedAd();
    interstitialCounter = 0;
    // Until this is set, showBanner, HideBanner and ShowInterstitial do nothing, and InitializeAds
    // may still start the SDK.
    initialized = true;
}

void MobAdsNetwork::PassConsent() {
    IAdNetworkSdk* sdk = Sdk();
    IPreferences& prefs = engine().Prefs();
    // No stored answer leaves the partners' settings as they are, which differs from a stored 0:
    // that one is written to them.
    if (!sdk || !prefs.HasKey(SaveKeys::ConsentSet)) return;
    const bool consent = prefs.GetInt(SaveKeys::ConsentSet) == 1;
    MediationConsent& partners = sdk->Mediation();
    partners.firstDataCollectionRestricted = consent;
    partners.secondHasUserConsent = consent;
    partners.thirdGdprConsent = consent;
    partners.fourthGdprRequired = consent;
    partners.fourthGdprConsentString = consent ? "1" : "0";
}

void MobAdsNetwork::GiveConsent() {
    // The value has to be stored first, because PassConsent reads it back from the preferences.
    // Requests built from now on also leave out the "npa" extra.
    engine().Prefs().SetInt(SaveKeys::ConsentSet, 1);
    PassConsent();
}

Routine MobAdsNetwork::RetryInitialize() {
    // initializedCalled means that a retry is already waiting. However often InitializeAds is
    // called while offline, one wait is pending and the further routines end here.
    if (initializedCalled) {
        co_await WaitRealSeconds(0.0);
        co_return;
    }
    initializedCalled = true;
    co_await WaitRealSeconds(kRetrySeconds);
    // The flag is cleared before the call because InitializeAds may start a new RetryInitialize
    // when the device is still offline. With the flag still set, that routine would end at once
    // and the retries would stop.
    initializedCalled = false;
    InitializeAds();
}

AdRequest MobAdsNetwork::CreateAdRequest() {
    AdRequest request;
    request.keywords.push_back("game");
    // Anything other than a stored 1 marks the request as asking for non-personalised ads. The
    // value is read for each request, so a changed choice takes effect with the next load.
    if (engine().Prefs().GetInt(SaveKeys::ConsentSet) != 1) request.AddExtra("npa", "1");
    return request;
}

// ---------------------------------------------------------------- banner

void MobAdsNetwork::loadBanner() {
    IAdNetworkSdk* sdk = Sdk();
    if (!sdk) return;
    // The old banner is destroyed before its pointer is overwritten, since no other reference to
    // it is kept here.
    if (bannerView) bannerView->Destroy();
    bannerView = sdk->CreateBanner(BannerID, AdSize::SmartBanner, AdPosition::Top);
    Attach(bannerView->OnAdLoaded, this, &MobAdsNetwork::HandleAdLoaded);
    Attach(bannerView->OnAdFailedToLoad, this, &MobAdsNetwork::HandleAdFailedToLoad);
    Attach(bannerView->OnAdOpening, this, &MobAdsNetwork::HandleAdOpened);
    Attach(bannerView->OnAdClosed, this, &MobAdsNetwork::HandleAdClosed);
    Attach(bannerView->OnAdLeavingApplication, this, &MobAdsNetwork::HandleAdLeftApplication);
    // The load comes after the handlers are attached, so an event raised during LoadAd still finds
    // them.
    bannerView->LoadAd(CreateAdRequest());
}

void MobAdsNetwork::showBanner() {
    if (initialized && bannerView) bannerView->Show();
}

void MobAdsNetwork::HideBanner() {
    if (initialized && bannerView) bannerView->Hide();
}

void MobAdsNetwork::HandleAdLoaded(const AdEventArgs&) {
    Log::Info("HandleAdLoaded event received");
}
void MobAdsNetwork::HandleAdFailedToLoad(const AdEventArgs& args) {
    Log::Info("HandleFailedToReceiveAd event received with message: " + args.message);
}
void MobAdsNetwork::HandleAdOpened(const AdEventArgs&) {
    Log::Info("HandleAdOpened event received");
}
void MobAdsNetwork::HandleAdClosed(const AdEventArgs&) {
    Log::Info("HandleAdClosed event received");
}
void MobAdsNetwork::HandleAdLeftApplication(const AdEventArgs&) {
    Log::Info("HandleAdLeftApplication event received");
}

// ---------------------------------------------------------------- interstitial

void MobAdsNetwork::LoadInterstitial(int id) {
    if (InterstitialIds.empty()) {
        // Nothing to rotate over: without this the rotation would never find an id.
        if (!noInterstitialSaid_)
            Log::Info("MobAdsNetwork: no interstitial ad units are set; interstitials are off");
        noInterstitialSaid_ = true;
        return;
    }
    // An id outside the list falls back to the rotation, which calls this overload again with an
    // index of its own. The check for an empty list above is what lets this end: with no units,
    // index 0 would be out of range too and the two overloads would call each other forever.
    if (id < 0 || id >= static_cast<int>(InterstitialIds.size())) {
        LoadInterstitial();
        return;
    }
    IAdNetworkSdk* sdk = Sdk();
    if (!sdk) return;
    if (interstitial) interstitial->Destroy();
    interstitial = sdk->CreateInterstitial(InterstitialIds[static_cast<size_t>(id)]);
    Attach(interstitial->OnAdLoaded, this, &MobAdsNetwork::HandleInterstitialLoaded);
    Attach(interstitial->OnAdFailedToLoad, this, &MobAdsNetwork::HandleInterstitialFailedToLoad);
    Attach(interstitial->OnAdOpening, this, &MobAdsNetwork::HandleInterstitialOpened);
    Attach(interstitial->OnAdClosed, this, &MobAdsNetwork::HandleInterstitialClosed);
    Attach(interstitial->OnAdLeavingApplication, this, &MobAdsNetwork::HandleInterstitialLeftApplication);
    interstitial->LoadAd(CreateAdRequest());
}

void MobAdsNetwork::LoadInterstitial() {
    // The counter moves first and wraps at the end of the list: with three units, 2 becomes 3 and
    // then 0. The starting value of -1 gives 0.
    interstitialCounter = interstitialCounter + 1;
    if (interstitialCounter >= static_cast<int>(InterstitialIds.size())) interstitialCounter = 0;
    LoadInterstitial(interstitialCounter);
}

void MobAdsNetwork::ShowInterstitial() {
    if (!initialized) return;
    if (interstitial && interstitial->IsLoaded()) {
        const double minGap = Settings::Of(engine()).AdsMinInterstitialSeconds();
        const double now = engine().Clock().realtimeSinceStartup();
        // A gap of 0 turns the limit off, and the starting value of -1 lets the first interstitial
        // through. With a gap of 30 and the last one shown at 100, a call at 120 is held back and
        // one at 130 goes through. A held-back ad stays loaded and sends no analytics event.
        if (minGap > 0.0 && lastInterstitialShown_ >= 0.0 && now - lastInterstitialShown_ < minGap) {
            Log::Info("MobAdsNetwork: interstitial held back, " +
                      std::to_string(now - lastInterstitialShown_) +
                      " s since the last one (ads.minInterstitialSeconds)");
            return;
        }
        // The gap is counted from the call to Show, not from the ad's opening or closing event.
        lastInterstitialShown_ = now;
        interstitial->Show();
    } else {
        SendInterstitialEvent(AnalyticsAdAction::FailedShow);
    }
}

void MobAdsNetwork::SendInterstitialEvent(AnalyticsAdAction action) {
    if (IAnalyticsSdk* analytics = Analytics())
        analytics->NewAdEvent(action, AnalyticsAdType::Interstitial, kAnalyticsNetwork, "");
}

// Run when an ad has failed or closed, so that a late event from it can't report again or start
// another load.
void MobAdsNetwork::DetachInterstitialEvents() {
    if (!interstitial) return;
    interstitial->OnAdLoaded.Clear();
    interstitial->OnAdFailedToLoad.Clear();
    interstitial->OnAdOpening.Clear();
    interstitial->OnAdClosed.Clear();
    interstitial->OnAdLeavingApplication.Clear();
}

void MobAdsNetwork::SetRetryClock(RetryBackoff::Clock clock) {
    // The clock is copied here and moved on the next line, so the order of the two matters.
    interstitialRetry_.backoff.SetClock(clock);
    rewardedRetry_.backoff.SetClock(std::move(clock));
}

void MobAdsNetwork::LoadFailed(LoadRetry& retry, const std::string& logLine, void (MobAdsNetwork::*load)()) {
    // Failed must run before RunDueRetry because it sets the time the retry waits for. The first
    // failure has no pause, so the load is normally repeated right here. The second waits 1
    // second, the third 2, the seventh 32, and from the eighth on the pause is 60.
    if (retry.backoff.Failed()) Log::Info(logLine);
    retry.due = true;
    RunDueRetry(retry, load);
}

void MobAdsNetwork::LoadSucceeded(LoadRetry& retry, const char* what) {
    // Succeeded ends the run, so the next failure is logged and retried at once again. Recovery
    // after a single failure isn't logged.
    if (const int failures = retry.backoff.Succeeded(); failures > 1)
        Log::Info(std::string("MobAdsNetwork: ") + what + " loaded after " + std::to_string(failures) +
                  " failed loads in a row");
}

void MobAdsNetwork::RunDueRetry(LoadRetry& retry, void (MobAdsNetwork::*load)()) {
    const long long frame = engine().Clock().frameCount();
    // A retry runs only when one is wanted, none has run in this frame and the pause is over.
    // Otherwise due stays set and Update tries again in a later frame.
    if (!retry.due || frame == retry.lastLoadFrame || !retry.backoff.Due()) return;
    // Both fields are set before the load because it may fail before it returns. That failure sets
    // due again, which clearing it afterwards would lose, and the frame number keeps the nested
    // call from loading again inside this one.
    retry.due = false;
    retry.lastLoadFrame = frame;
    (this->*load)();
}

void MobAdsNetwork::Update() {
    // The interstitial retry moves the rotation on, so with several units it asks for the next one
    // instead of the one that failed. The rewarded ad has a single unit and repeats it.
    RunDueRetry(interstitialRetry_, &MobAdsNetwork::LoadNextInterstitial);
    RunDueRetry(rewardedRetry_, &MobAdsNetwork::CreateAndLoadRewardedAd);
}

void MobAdsNetwork::HandleInterstitialLoaded(const AdEventArgs&) {
    LoadSucceeded(interstitialRetry_, "interstitial");
    Log::Info("HandleInterstitialLoaded event received");
}

void MobAdsNetwork::HandleInterstitialFailedToLoad(const AdEventArgs& args) {
    SendInterstitialEvent(AnalyticsAdAction::FailedShow);
    // The handlers must go before LoadFailed, which may put a new ad into interstitial straight
    // away. Detaching afterwards would strip the new ad's handlers.
    DetachInterstitialEvents();
    LoadFailed(interstitialRetry_,
               "HandleInterstitialFailedToLoad event received with message: " + args.message,
               &MobAdsNetwork::LoadNextInterstitial);
}

void MobAdsNetwork::HandleInterstitialOpened(const AdEventArgs&) {
    SendInterstitialEvent(AnalyticsAdAction::Show);
    Log::Info("HandleInterstitialOpened event received");
}

void MobAdsNetwork::HandleInterstitialClosed(const AdEventArgs&) {
    SendInterstitialEvent(AnalyticsAdAction::Undefined);
    Log::Info("HandleInterstitialClosed event received");
    // As after a failed load, the closed ad is detached before the next one takes its place.
    DetachInterstitialEvents();
    LoadInterstitial();
}

void MobAdsNetwork::HandleInterstitialLeftApplication(const AdEventArgs&) {
    SendInterstitialEvent(AnalyticsAdAction::Clicked);
    Log::Info("HandleInterstitialLeftApplication event received");
}

// ---------------------------------------------------------------- rewarded

void MobAdsNetwork::CreateAndLoadRewardedAd() {
    IAdNetworkSdk* sdk = Sdk();
    if (!sdk) return;
    // A replaced ad keeps no handler of ours, so nothing late of it reaches us.
    RemoveRewardedEvents();
    rewardedAd = sdk->CreateRewarded(RewardedVideoId);
    Attach(rewardedAd->OnAdLoaded, this, &MobAdsNetwork::HandleRewardedAdLoaded);
    Attach(rewardedAd->OnAdFailedToLoad, this, &MobAdsNetwork::HandleRewardedAdFailedToLoad);
    Attach(rewardedAd->OnAdOpening, this, &MobAdsNetwork::HandleRewardedAdOpening);
    Attach(rewardedAd->OnAdFailedToShow, this, &MobAdsNetwork::HandleRewardedAdFailedToShow);
    Attach(rewardedAd->OnUserEarnedReward, this, &MobAdsNetwork::OnSuccess);
    Attach(rewardedAd->OnAdClosed, this, &MobAdsNetwork::HandleRewardedAdClosed);
    rewardedAd->LoadAd(CreateAdRequest());
}

// Doesn't start the video. It stores the callbacks and, for a live offer, opens the popup; the
// video itself starts with ShowRewardedVideo. With no loaded ad, Fail runs at once and the popup
// stays shut.
void MobAdsNetwork::ShowRewardedAd(std::function<void()> Success, std::function<void()> Fail) {
    successAction = std::move(Success);
    failAction = std::move(Fail);
    if (!rewardedAd || !rewardedAd->IsLoaded()) {
        if (failAction) failAction();
        Log::Info("Rewarded ad is not ready yet");
        return;
    }
    // The popup answers a level's offer; a test button's video opens it for nobody.
    if (AdsManager::instance && AdsManager::instance->HasLiveOffer() &&
        AdsManager::instance->UnlockLevelPopup)
        AdsManager::instance->UnlockLevelPopup->SetActive(true);
}

void MobAdsNetwork::ShowRewardedVideo() {
    Log::Info("Showing Reward before");
    if (rewardedAd) rewardedAd->Show();
    Log::Info("Showing Reward After");
}

bool MobAdsNetwork::ShowRewardedVideoFor(std::function<void()> onReward) {
    // This test comes before the callbacks are replaced, so a refused call leaves those of an
    // earlier offer in place.
    if (!rewardedAd || !rewardedAd->IsLoaded()) return false;
    // The callback sits behind a shared pointer so that all copies of the lambda see the same
    // state: once one has used it up, the others find it empty.
    auto pending = std::make_shared<std::function<void()>>(std::move(onReward));
    successAction = [pending] {
        if (!*pending) return;
        // The callback is moved out and the shared slot emptied before it runs, so a second reward
        // event finds nothing to call. Being a local, it also stays alive if it assigns a new
        // successAction while running.
        auto once = std::move(*pending);
        *pending = nullptr;
        once();
    };
    // Otherwise a failure of this showing would run the Fail callback left by an earlier
    // ShowRewardedAd.
    failAction = nullptr;
    ShowRewardedVideo();
    return true;
}

void MobAdsNetwork::RemoveRewardedEvents() {
    if (!rewardedAd) return;
    rewardedAd->OnAdLoaded.Clear();
    rewardedAd->OnAdFailedToLoad.Clear();
    rewardedAd->OnAdOpening.Clear();
    rewardedAd->OnAdFailedToShow.Clear();
    rewardedAd->OnUserEarnedReward.Clear();
    rewardedAd->OnAdClosed.Clear();
}

void MobAdsNetwork::HandleRewardedAdLoaded(const AdEventArgs&) {
    LoadSucceeded(rewardedRetry_, "rewarded ad");
    Log::Info("RewardedAdLoaded event received");
}

void MobAdsNetwork::HandleRewardedAdFailedToLoad(const AdEventArgs& args) {
    RemoveRewardedEvents();
    LoadFailed(rewardedRetry_, "RewardedAdFailedToLoad event received with message: " + args.message,
               &MobAdsNetwork::CreateAndLoadRewardedAd);
}

void MobAdsNetwork::HandleRewardedAdOpening(const AdEventArgs&) {
    Log::Info("RewardedAdOpening event received");
}

void MobAdsNetwork::HandleRewardedAdFailedToShow(const AdEventArgs& args) {
    // The handlers are removed while rewardedAd still points to the failed ad, because
    // CreateAndLoadRewardedAd replaces it. failAction runs before that replacement is requested.
    RemoveRewardedEvents();
    if (failAction) failAction();
    CreateAndLoadRewardedAd();
    Log::Info("RewardedAdFailedToShow event received with message: " + args.message);
}

void MobAdsNetwork::OnSuccess(const AdEventArgs&) {
    // successAction stays set after it has run. The once-only rule for ShowRewardedVideoFor is
    // kept by its own lambda, not here.
    if (successAction) successAction();
}

void MobAdsNetwork::HandleRewardedAdClosed(const AdEventArgs&) {
    // Clearing the handlers here means that a reward has to arrive before the close event to reach
    // OnSuccess.
    RemoveRewardedEvents();
    CreateAndLoadRewardedAd();
    Log::Info("RewardedAdClosed event received");
}

// ---------------------------------------------------------------- rate us

void MobAdsNetwork::RateUs() {
    // The market scheme is handled by the store app on Android. Without platform services the call
    // does nothing.
    if (auto* app = engine().App()) app->OpenUrl("market://details?id=" + PackageName);
}

// LoadInterstitial is overloaded, so the cast is needed to pick the version that takes an index.
GAME_REGISTER_COMPONENT(MobAdsNetwork) {
    t.Field("BannerID", &MobAdsNetwork::BannerID)
        .Field("RewardedVideoId", &MobAdsNetwork::RewardedVideoId)
        .Field("PackageName", &MobAdsNetwork::PackageName)
        .Field("InterstitialIds", &MobAdsNetwork::InterstitialIds)
        .Field("interstitialCounter", &MobAdsNetwork::interstitialCounter)
        .Field("initialized", &MobAdsNetwork::initialized)
        .Field("initializedCalled", &MobAdsNetwork::initializedCalled)
        .Static("instance", &MobAdsNetwork::instance)
        .Op("InitializeAds", &MobAdsNetwork::InitializeAds)
        .Op("loadBanner", &MobAdsNetwork::loadBanner)
        .Op("showBanner", &MobAdsNetwork::showBanner)
        .Op("HideBanner", &MobAdsNetwork::HideBanner)
        .Op("LoadInterstitial", static_cast<void (MobAdsNetwork::*)(int)>(&MobAdsNetwork::LoadInterstitial))
        .Op("ShowInterstitial", &MobAdsNetwork::ShowInterstitial)
        .Op("CreateAndLoadRewardedAd", &MobAdsNetwork::CreateAndLoadRewardedAd)
        .Op("ShowRewardedVideo", &MobAdsNetwork::ShowRewardedVideo)
        .Op("RemoveRewardedEvents", &MobAdsNetwork::RemoveRewardedEvents)
        .Op("RateUs", &MobAdsNetwork::RateUs);
}
// Static members outlast any one component, so they are dropped here. An instance that stayed
// behind alive would make the next wrapper destroy itself in Awake.
GAME_STATIC_RESET([] {
    MobAdsNetwork::instance = nullptr;
    MobAdsNetwork::bannerView.reset();
    MobAdsNetwork::interstitial.reset();
    MobAdsNetwork::rewardedAd.reset();
});
