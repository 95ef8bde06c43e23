// Ad placements: start-up, the placement table, the pause's once-only advertising
// and the rewarded offer after a failed level.
#include "ads/AdsManager.h"

#include "ads/MobAdsNetwork.h"
#include "core/Engine.h"
#include "core/FieldCodec.h"
#include "core/IAnalyticsSdk.h"
#include "core/IPreferences.h"
#include "saved/SaveKeys.h"

// Turns places in the game's flow into banner and interstitial calls on MobAdsNetwork, and holds
// one rewarded offer at a time. showAd picks the action for a place, and IsOnce keeps repeated
// pauses from advertising again until play resumes or a load begins. An offer goes from
// ShowRewardedAd through RewardSuccessfull to Claim and counts only while its asker lives. A scene
// load drops an offer whose asker is gone.
Ref<AdsManager> AdsManager::instance;

// The pointer leads into the registry's own string, so the caller must not free it. A value that
// is not registered gives "?".
const char* adLocationName(adLocation location) {
    // The names are the enumeration's registration below: one list, read back here.
    if (const EnumInfo* names = TypeRegistry::FindEnum(typeid(adLocation)))
        for (const auto& [name, value] : names->values)
            if (value == static_cast<int>(location)) return name.c_str();
    return "?";
}

// ---------------------------------------------------------------- start-up

void AdsManager::Awake() {
    engine().KeepAlive(gameObject());
    // A second manager arriving with a later scene is destroyed with its whole object, so the
    // first one stays the instance and keeps its offer.
    if (!instance) {
        instance = this;
    } else if (instance.Get() != this) {
        engine().Destroy(gameObject());
    }
    if (auto* analytics = engine().GetService<IAnalyticsSdk>()) analytics->Initialize();
}

void AdsManager::Start() {
    // Consent is what the player chose on the privacy panel, not a given.
    engine().Prefs().SetInt(SaveKeys::ConsentSet, engine().Prefs().GetInt(SaveKeys::Privacy) == 1 ? 1 : 0);
    if (MobAdsNetwork::instance) MobAdsNetwork::instance->InitializeAds();
    Ref<AdsManager> self(this);
    sceneListener_ = engine().AddSceneLoadedListener([self](const std::string&) {
        if (self) self->OnSceneLoaded();
    });
}

void AdsManager::OnDestroy() {
    // Still 0 if Start never ran, as for a second manager destroyed before it; then there is
    // nothing to remove.
    if (sceneListener_) engine().RemoveSceneLoadedListener(sceneListener_);
}

void AdsManager::OnSceneLoaded() {
    // An asker that lives on through the load keeps its offer, with the popup and panel as they
    // are.
    if (HasLiveOffer()) return;
    // Also lets go of the two callbacks and whatever they captured.
    offer_ = {};
    OnFailReward = false;
    if (UnlockLevelPopup) UnlockLevelPopup->SetActive(false);
    if (YourRewardIsHere) YourRewardIsHere->SetActive(false);
}

// ---------------------------------------------------------------- placements

void AdsManager::showAd(adLocation Location) {
    switch (Location) {
        case adLocation::MainMenu:
            MainMenuAds();
            break;
        case adLocation::ModeSelection:
        case adLocation::LevelSelection:
            Mode_Ls_Ads();
            break;
        case adLocation::Loading:
        case adLocation::Restart:
            LoadingAds();
            break;
        case adLocation::Pause:
            PauseAds();
            break;
        case adLocation::Resume:
            ResumeAds();
            break;
        case adLocation::GamePlay:
            GamePlayAds();
            break;
        case adLocation::LevelComplete:
            LevelCompleteAds();
            break;
        case adLocation::LevelFail:
            LevelFailAds();
            break;
        // No advertising is tied to these places; the rewarded video is started through its own
        // methods, not through showAd.
        case adLocation::Store:
        case adLocation::RewardedVideo:
        default:
            break;
    }
}

void AdsManager::BannerThenInterstitial() {
    if (!MobAdsNetwork::instance) return;
    MobAdsNetwork::instance->showBanner();
    MobAdsNetwork::instance->ShowInterstitial();
}

void AdsManager::HideBanner() {
    if (MobAdsNetwork::instance) MobAdsNetwork::instance->HideBanner();
}

void AdsManager::MainMenuAds() {
    BannerThenInterstitial();
}
void AdsManager::Mode_Ls_Ads() {
    BannerThenInterstitial();
}
void AdsManager::LevelCompleteAds() {
    BannerThenInterstitial();
}
void AdsManager::LevelFailAds() {
    BannerThenInterstitial();
}

void AdsManager::LoadingAds() {
    StartRoutine(WaitLoadingAds());
}

Routine AdsManager::WaitLoadingAds() {
    // A load begins a new round, so the next pause may advertise again.
    IsOnce = false;
    BannerThenInterstitial();
    co_await WaitSeconds(0.2);
}

void AdsManager::PauseAds() {
    // Pausing twice in a row advertises once, while pause, resume, pause does so twice, because
    // ResumeAds clears the flag.
    if (IsOnce) return;
    BannerThenInterstitial();
    IsOnce = true;
}

void AdsManager::GamePlayAds() {
    IsOnce = false;
    HideBanner();
}

void AdsManager::ResumeAds() {
    IsOnce = false;
    HideBanner();
}

// ---------------------------------------------------------------- rewarded offer

void AdsManager::ShowRewardedAd() {
    // The empty offer also replaces an earlier one, which can then no longer be paid or claimed.
    ShowRewardedAd(RewardedOffer{});
}

void AdsManager::ShowRewardedAd(RewardedOffer offer) {
    // The offer is in place before the wrapper looks: it opens the popup only for one.
    offer_ = std::move(offer);
    if (MobAdsNetwork::instance) {
        // The video may end long after this call, so the callbacks test a Ref in case the manager
        // is gone by then.
        Ref<AdsManager> self(this);
        MobAdsNetwork::instance->ShowRewardedAd(
            [self] {
                if (self) self->RewardSuccessfull();
            },
            [self] {
                if (self) self->RewardFailed();
            });
    }
    // RewardSuccessfull pays only with this flag up. An offer without an asker does not raise it,
    // but does not lower it either.
    if (HasLiveOffer()) OnFailReward = true;
}

void AdsManager::RewardSuccessfull() {
    // Both tests count: the flag is lowered only on a scene load, so it can outlast the asker, and
    // a reward arriving then pays nobody.
    if (!OnFailReward || !HasLiveOffer()) return;
    if (YourRewardIsHere) YourRewardIsHere->SetActive(true);
    if (offer_.onReward) offer_.onReward();
}

// A failed request leaves the offer, the flag and the popup as they are.
void AdsManager::RewardFailed() {}

void AdsManager::RewardedVideo() {
    if (MobAdsNetwork::instance) MobAdsNetwork::instance->ShowRewardedVideo();
    // Closes the popup even when there is no wrapper to play the video.
    if (UnlockLevelPopup) UnlockLevelPopup->SetActive(false);
}

// Hides the popup only; the offer stays until another replaces it or a scene loads without its
// asker.
void AdsManager::RewardedVideoCancel() {
    if (UnlockLevelPopup) UnlockLevelPopup->SetActive(false);
}

void AdsManager::Claim() {
    if (!HasLiveOffer()) return;
    if (offer_.onClaim) offer_.onClaim();
    // Comes after onClaim, so the game runs at normal speed whatever that callback did to the time
    // scale.
    engine().Clock().SetTimeScale(1.0f);
    if (YourRewardIsHere) YourRewardIsHere->SetActive(false);
}

// The numbers must match the enumeration's values, since adLocationName compares against them: 9
// reads back as "LevelFail".
GAME_REGISTER_ENUM(adLocation, {{"MainMenu", 0},
                                {"ModeSelection", 1},
                                {"LevelSelection", 2},
                                {"Store", 3},
                                {"Loading", 4},
                                {"Pause", 5},
                                {"Resume", 6},
                                {"GamePlay", 7},
                                {"LevelComplete", 8},
                                {"LevelFail", 9},
                                {"Restart", 10},
                                {"RewardedVideo", 11}});

// The header makes this struct a friend, which lets it register the private IsOnce.
struct AdsManagerReflection {
    static void Describe(TypeBuilder<AdsManager>& t) {
        using A = AdsManager;
        // ShowRewardedAd has two overloads, so its entry needs the cast to pick the one without an
        // offer.
        t.Static("instance", &A::instance)
            .Field("OnFailReward", &A::OnFailReward)
            .Field("UnlockLevelPopup", &A::UnlockLevelPopup)
            .Field("YourRewardIsHere", &A::YourRewardIsHere)
            .Field("IsOnce", &A::IsOnce)
            .Op("showAd", &A::showAd)
            .Op("MainMenuAds", &A::MainMenuAds)
            .Op("Mode_Ls_Ads", &A::Mode_Ls_Ads)
            .Op("LoadingAds", &A::LoadingAds)
            .Op("PauseAds", &A::PauseAds)
            .Op("GamePlayAds", &A::GamePlayAds)
            .Op("LevelCompleteAds", &A::LevelCompleteAds)
            .Op("LevelFailAds", &A::LevelFailAds)
            .Op("ResumeAds", &A::ResumeAds)
            .Op("ShowRewardedAd", static_cast<void (A::*)()>(&A::ShowRewardedAd))
            .Op("RewardSuccessfull", &A::RewardSuccessfull)
            .Op("RewardFailed", &A::RewardFailed)
            .Op("RewardedVideo", &A::RewardedVideo)
            .Op("RewardedVideoCancel", &A::RewardedVideoCancel)
            .Op("Claim", &A::Claim);
    }
};
GAME_REGISTER_COMPONENT(AdsManager) {
    AdsManagerReflection::Describe(t);
}
GAME_STATIC_RESET([] { AdsManager::instance = nullptr; });
