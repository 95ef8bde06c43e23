// The ad network SDK as the game sees it: initialisation, the mediation partners'
// consent, ad requests, and banner, interstitial and rewarded ad objects with their
// events. Events reach their handlers on the frame-loop thread only.
#pragma once
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// One load's request: keywords for targeting and key-value extras ("npa" = "1").
struct AdRequest {
    std::vector<std::string> keywords;
    std::vector<std::pair<std::string, std::string>> extras;

    void AddExtra(std::string key, std::string value) {
        extras.emplace_back(std::move(key), std::move(value));
    }
    // The value of an extra, empty when the request has none of that name.
    std::string Extra(const std::string& key) const {
        for (const auto& [k, v] : extras)
            if (k == key) return v;
        return {};
    }
};

struct AdReward {
    std::string type;
    double amount = 0.0;
};

struct AdInitStatus {
    bool ready = true;
};

enum class AdFormat { Banner, Interstitial, Rewarded };
inline const char* AdFormatName(AdFormat format) {
    switch (format) {
        case AdFormat::Banner:
            return "banner";
        case AdFormat::Interstitial:
            return "interstitial";
        case AdFormat::Rewarded:
            return "rewarded";
    }
    return "unknown";
}

enum class AdSize { SmartBanner };
enum class AdPosition { Top, Bottom };

class AdObject;

// What an event hands its handlers: the ad object it came from, the failure
// message of failure events and the reward of the earned-reward event.
struct AdEventArgs {
    AdObject* sender = nullptr;
    std::string message;
    AdReward reward;
};

// A list of handlers for one event of an ad object. Touched on the frame-loop thread only.
class AdEvent {
public:
    using Handler = std::function<void(const AdEventArgs&)>;
    void Add(Handler handler) { handlers_.push_back(std::move(handler)); }
    void Clear() { handlers_.clear(); }
    size_t Count() const { return handlers_.size(); }
    void Raise(const AdEventArgs& args) const {
        // A handler may detach every handler of this event (or replace the ad): run a copy.
        const auto handlers = handlers_;
        for (const auto& h : handlers) h(args);
    }

private:
    std::vector<Handler> handlers_;
};

// The events every ad object may raise; each format raises the ones its interface names.
class AdObject {
public:
    virtual ~AdObject() = default;
    virtual AdFormat Format() const = 0;
    virtual const std::string& UnitId() const = 0;

    AdEvent OnAdLoaded;
    AdEvent OnAdFailedToLoad;  // message
    AdEvent OnAdOpening;
    AdEvent OnAdClosed;
    AdEvent OnAdLeavingApplication;  // banner and interstitial: the player clicked through
    AdEvent OnAdFailedToShow;        // rewarded: message
    AdEvent OnUserEarnedReward;      // rewarded: reward
};

// Banner: loaded, failed to load, opening, closed, leaving application.
class IBannerView : public AdObject {
public:
    virtual void LoadAd(const AdRequest& request) = 0;
    // Visibility only; a shown banner appears once it has loaded.
    virtual void Show() = 0;
    virtual void Hide() = 0;
    virtual void Destroy() = 0;
};

// Interstitial: the banner's five events.
class IInterstitialAd : public AdObject {
public:
    virtual void LoadAd(const AdRequest& request) = 0;
    // Whether Show would put an ad on the screen now.
    virtual bool IsLoaded() const = 0;
    virtual void Show() = 0;
    virtual void Destroy() = 0;
};

// Rewarded: loaded, failed to load, opening, failed to show, earned reward, closed.
// The earned-reward event comes before the closed event of the same showing.
class IRewardedAd : public AdObject {
public:
    virtual void LoadAd(const AdRequest& request) = 0;
    virtual bool IsLoaded() const = 0;
    virtual void Show() = 0;
};

// The consent settings of the four mediation partners; unset until the game sets them.
struct MediationConsent {
    std::optional<bool> firstDataCollectionRestricted;
    std::optional<bool> secondHasUserConsent;
    std::optional<bool> thirdGdprConsent;
    std::optional<bool> fourthGdprRequired;
    std::optional<std::string> fourthGdprConsentString;
};

// What a full-screen ad puts on the screen, for the renderer and the scenario runner.
struct AdScreen {
    AdFormat format = AdFormat::Interstitial;
    std::string unitId;
    // Rewarded ads: seconds until the reward is earned (0 once it is); interstitials: 0.
    double rewardCountdown = 0.0;
    bool rewardEarned = false;
    // The close button; a rewarded ad may be closed early, forfeiting the reward.
    bool closeButton = true;
};

class IAdNetworkSdk {
public:
    virtual ~IAdNetworkSdk() = default;

    // The callback runs on the frame-loop thread once initialisation has finished.
    virtual void Initialize(std::function<void(const AdInitStatus&)> onComplete) = 0;
    virtual void SetiOSAppPauseOnBackground(bool pause) = 0;
    virtual MediationConsent& Mediation() = 0;

    virtual std::shared_ptr<IBannerView> CreateBanner(const std::string& unitId, AdSize size,
                                                      AdPosition position) = 0;
    virtual std::shared_ptr<IInterstitialAd> CreateInterstitial(const std::string& unitId) = 0;
    virtual std::shared_ptr<IRewardedAd> CreateRewarded(const std::string& unitId) = 0;

    // The full-screen ad covering the screen, if any. While one does, a windowed game
    // stops running game frames and pauses its audio, as a phone pauses the app.
    virtual std::optional<AdScreen> Covering() const = 0;
    bool PausesGame() const { return Covering().has_value(); }
    // Whether a loaded banner is on the screen now.
    virtual bool BannerVisible() const = 0;
};
