// Our own ad network, in process: it behaves as a real SDK does. Initialisation and
// every load complete after a latency, decided on the network's own worker thread
// (fill off: "No fill"); the events travel to the frame-loop thread through the
// engine's main-thread queue. A shown interstitial or rewarded ad covers the screen
// until it is closed; a rewarded ad earns its reward after a countdown, before closing.
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/IAdNetworkSdk.h"

class Engine;
class MainThreadQueue;

class SandboxAdNetwork : public IAdNetworkSdk {
public:
    struct Options {
        bool fill = true;
        double latency = 0.5;  // unscaled seconds
    };
    // Seconds a rewarded ad runs before its reward is earned.
    static constexpr double kRewardCountdown = 5.0;

    // The queue must outlive the network (the engine's queue outlives its services).
    SandboxAdNetwork(MainThreadQueue& queue, Options options);
    ~SandboxAdNetwork() override;
    SandboxAdNetwork(const SandboxAdNetwork&) = delete;
    SandboxAdNetwork& operator=(const SandboxAdNetwork&) = delete;

    // A network on the engine's queue whose clock runs with the engine's unscaled
    // frame time (at the render step, so what falls due is delivered next frame).
    static std::shared_ptr<SandboxAdNetwork> Install(Engine& engine, Options options);

    // ---- IAdNetworkSdk ----
    void Initialize(std::function<void(const AdInitStatus&)> onComplete) override;
    void SetiOSAppPauseOnBackground(bool pause) override;
    MediationConsent& Mediation() override;
    std::shared_ptr<IBannerView> CreateBanner(const std::string& unitId, AdSize size,
                                              AdPosition position) override;
    std::shared_ptr<IInterstitialAd> CreateInterstitial(const std::string& unitId) override;
    std::shared_ptr<IRewardedAd> CreateRewarded(const std::string& unitId) override;
    std::optional<AdScreen> Covering() const override;
    bool BannerVisible() const override;

    // ---- the network's clock ----
    // Moves the clock on: what falls due goes to the worker, which posts the events;
    // returns once the worker has posted everything due, so runs are repeatable.
    void Advance(double unscaledSeconds);
    // For a windowed runner that holds the game's frames while an ad covers the
    // screen: moves the clock and delivers the events at once, on the calling thread.
    void PumpWhilePaused(double unscaledSeconds);

    // ---- what the player (or a scenario) does, and the network's switches ----
    // Each returns why it could not act, empty when it did.
    std::string Close();       // the close button of the ad on the screen
    std::string Click();       // a click on the ad on the screen, else on the shown banner
    std::string EarnReward();  // the rewarded ad's countdown runs out now
    void SetFill(bool fill);
    bool Fill() const;
    void SetLatency(double seconds);
    double Latency() const;
    bool PauseAppOnBackground() const;

    // Everything the network did, in order: "load", "loaded", "failed-to-load", "show",
    // "failed-to-show", "reward", "click", "closed".
    struct Record {
        AdFormat format;
        std::string action;
        std::string unitId;
        AdRequest request;  // "load": what was asked for
    };
    const std::vector<Record>& Records() const;
    // The worker thread, once started (tests check where events run).
    std::thread::id WorkerId() const;

    struct Core;

private:
    std::shared_ptr<Core> core_;
};
