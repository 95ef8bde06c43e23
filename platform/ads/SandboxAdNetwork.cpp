// The sandbox ad network: ad objects, the clock, the worker thread and the screen.
#include "platform/ads/SandboxAdNetwork.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <limits>
#include <mutex>

#include "core/Engine.h"
#include "core/Log.h"
#include "core/MainThreadQueue.h"

namespace {
// Simulates an ad SDK on a clock that moves only through Advance. Ad objects and the network put
// jobs with a due time on Core's list; Advance moves the clock, wakes the worker and waits while
// it posts the due jobs to the main-thread queue, from which the frame-loop thread runs them. Ad
// objects hold the Core weakly, so their loads and shows do nothing once the network is gone. Each
// object tracks its own progress in AdState, while Core keeps the one ad that covers the screen.
constexpr double kNever = std::numeric_limits<double>::infinity();
}

// Everything but the job list and the fill switch belongs to the frame-loop thread.
struct SandboxAdNetwork::Core : std::enable_shared_from_this<SandboxAdNetwork::Core> {
    // Work that falls due on the clock. The worker turns it into the frame-loop
    // thread's part (`make` sees the fill switch as the worker reads it) and posts that.
    struct Job {
        double due;
        // Breaks ties between jobs with the same due time, so work runs in the order it was
        // scheduled: a reward earned just before a close in the same frame still arrives before
        // the closed event.
        uint64_t seq;
        std::function<std::function<void()>(bool fill)> make;
    };

    MainThreadQueue* queue = nullptr;
    std::atomic<bool> fill{true};
    double latency = 0.5;
    double now = 0.0;  // frame-loop thread's clock
    bool pauseOnBackground = false;
    MediationConsent mediation;
    std::vector<Record> records;

    // The screen.
    std::optional<AdScreen> cover;
    std::weak_ptr<AdObject> coverAd;
    std::vector<std::weak_ptr<IBannerView>> banners;

    // Shared with the worker, under `mutex`.
    std::mutex mutex;
    std::condition_variable wake, done;
    std::vector<Job> jobs;
    uint64_t nextSeq = 0;
    uint64_t tick = 0, tickDone = 0;
    double published = 0.0;
    double nextDue = kNever;
    bool stop = false;
    std::thread worker;

    ~Core() { Stop(); }

    // Ends the worker; jobs still on the list are never posted. Both conditions are notified,
    // since the worker may sleep in wake and Advance in done. A second call finds nothing to join,
    // which matters because the network's destructor calls this and ~Core does so again.
    void Stop() {
        {
            std::lock_guard<std::mutex> lock(mutex);
            stop = true;
        }
        wake.notify_all();
        done.notify_all();
        if (worker.joinable() && worker.get_id() != std::this_thread::get_id()) worker.join();
    }

    // Puts a job on the list and starts the worker on first use; after Stop the job is silently
    // discarded. With now at 1.0 and a delay of 0.5 the job is due at 1.5: one Advance(0.25)
    // leaves it waiting and a second one posts it.
    void Schedule(double delay, std::function<std::function<void()>(bool)> make) {
        std::lock_guard<std::mutex> lock(mutex);
        if (stop) return;
#ifndef __EMSCRIPTEN__
        if (!worker.joinable()) worker = std::thread([this] { WorkerLoop(); });
#endif
        const double due = now + std::max(0.0, delay);
        jobs.push_back({due, nextSeq++, std::move(make)});
        nextDue = std::min(nextDue, due);
    }
    // Work for the frame-loop thread only, on the clock.
    void Later(double delay, std::function<void()> work) {
        Schedule(delay, [work = std::move(work)](bool) { return work; });
    }

    // Runs on the worker thread, one round of PostDue for each tick it sees. tickDone is set only
    // after PostDue returns, so Advance cannot go on before the events are in the queue.
    void WorkerLoop() {
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            wake.wait(lock, [&] { return stop || tick != tickDone; });
            if (stop) return;
            PostDue(lock);
            tickDone = tick;
            done.notify_all();
        }
    }

    // Posts every job due by `published`, in order; the lock is let go while posting.
    void PostDue(std::unique_lock<std::mutex>& lock) {
        std::vector<Job> due;
        auto late =
            std::stable_partition(jobs.begin(), jobs.end(), [&](const Job& j) { return j.due <= published; });
        due.assign(std::make_move_iterator(jobs.begin()), std::make_move_iterator(late));
        jobs.erase(jobs.begin(), late);
        // Recomputed from the jobs that stay; with none left it is infinity, and Advance returns
        // without waking the worker.
        nextDue = kNever;
        for (const Job& j : jobs) nextDue = std::min(nextDue, j.due);
        std::sort(due.begin(), due.end(),
                  [](const Job& a, const Job& b) { return a.due != b.due ? a.due < b.due : a.seq < b.seq; });
        // Read once for the whole batch, at the due time and not at the LoadAd call: switching the
        // fill off while a load is pending makes that load fail.
        const bool filled = fill.load();
        lock.unlock();
        for (Job& j : due) queue->Post(j.make(filled));
        lock.lock();
    }

    // Moves the clock, runs the reward countdown and has due jobs posted before it returns.
    // Seconds that are negative, NaN or infinite count as zero, which still posts work already
    // due.
    void Advance(double seconds) {
        if (!(seconds > 0.0) || !std::isfinite(seconds)) seconds = 0.0;
        now += seconds;
        // Comes before the due check, so a reward earned by this step is scheduled at the new
        // clock reading and posted in the same call.
        RunCountdown(seconds);
        std::unique_lock<std::mutex> lock(mutex);
        if (stop || now < nextDue) return;
        published = now;
#ifdef __EMSCRIPTEN__
        // The browser build has no threads: the frame-loop thread does the worker's part.
        PostDue(lock);
#else
        ++tick;
        wake.notify_all();
        done.wait(lock, [&] { return stop || tickDone == tick; });
#endif
    }

    // Counts only while a rewarded ad covers the screen and has not paid out. Steps of 2 seconds
    // take 5.0 to 3.0, 1.0 and then 0.0, held there by max, and the third earns the reward.
    void RunCountdown(double seconds) {
        if (!cover || cover->format != AdFormat::Rewarded || cover->rewardEarned) return;
        cover->rewardCountdown = std::max(0.0, cover->rewardCountdown - seconds);
        if (cover->rewardCountdown <= 0.0) EarnNow();
    }

    // Needs a cover, which both callers check. rewardEarned is set at once so the reward is paid a
    // single time, while the event and its "reward" record follow through the queue.
    void EarnNow() {
        cover->rewardEarned = true;
        cover->rewardCountdown = 0.0;
        Deliver(coverAd, &AdObject::OnUserEarnedReward, "reward", {}, AdReward{"Reward", 1.0});
    }

    void Note(AdFormat format, const char* action, const std::string& unit) {
        records.push_back({format, action, unit, {}});
    }

    // An event of an ad object, raised on the frame-loop thread after `delay`, unless
    // the ad object is gone or destroyed by then (or was loaded again since: `stale`).
    void Deliver(std::weak_ptr<AdObject> ad, AdEvent AdObject::*event, const char* action,
                 std::string message, AdReward reward = {}, double delay = 0.0,
                 std::function<bool()> stale = nullptr) {
        // Captures weak pointers only, so a pending event keeps neither the network nor the ad
        // alive. The record is noted when the event is raised, not when it is scheduled; a null
        // action raises the event without a record.
        Later(delay, [self = weak_from_this(), ad = std::move(ad), event, action,
                      message = std::move(message), reward = std::move(reward), stale = std::move(stale)] {
            auto core = self.lock();
            auto target = ad.lock();
            if (!core || !target || (stale && stale())) return;
            if (action) core->Note(target->Format(), action, target->UnitId());
            AdEventArgs args;
            args.sender = target.get();
            args.message = message;
            args.reward = reward;
            ((*target).*event).Raise(args);
        });
    }
};

namespace {
using Core = SandboxAdNetwork::Core;

// What every sandbox ad object keeps: where it loads and how far it got.
struct AdState {
    // Cover needs Loaded and turns it into Shown, so each load allows one show; a failed load
    // returns to Idle.
    enum class Phase { Idle, Loading, Loaded, Shown };
    std::weak_ptr<Core> core;
    AdFormat format;
    std::string unit;
    Phase phase = Phase::Idle;
    uint64_t generation = 0;  // one per load: a late answer to an earlier load is stale
    bool destroyed = false;
};

// The loading part shared by the three ad formats; subclasses add the showing. Objects must be
// owned by a shared_ptr, because pending answers reach them through weak_from_this.
template <class Interface>
class SandboxAd : public Interface, public std::enable_shared_from_this<SandboxAd<Interface>> {
public:
    SandboxAd(std::weak_ptr<Core> core, AdFormat format, std::string unit) {
        state_.core = std::move(core);
        state_.format = format;
        state_.unit = std::move(unit);
    }
    AdFormat Format() const override { return state_.format; }
    const std::string& UnitId() const override { return state_.unit; }

    // Starts a load and returns; the answer comes on the frame-loop thread after the latency.
    // Loading again makes an ad that was ready not ready until the new answer arrives.
    void LoadAd(const AdRequest& request) override {
        auto core = state_.core.lock();
        if (!core || state_.destroyed) return;
        // A second call while generation 1 is pending makes it 2, so the first answer finds a
        // mismatch and is dropped.
        const uint64_t generation = ++state_.generation;
        state_.phase = AdState::Phase::Loading;
        core->Note(state_.format, "load", state_.unit);
        core->records.back().request = request;
        std::weak_ptr<SandboxAd> weak = this->weak_from_this();
        // The outer function runs on the worker and only binds the fill result; the inner one
        // touches the ad and runs on the frame-loop thread.
        core->Schedule(core->latency, [weak, generation, coreWeak = state_.core](bool filled) {
            return std::function<void()>([weak, generation, coreWeak, filled] {
                auto ad = weak.lock();
                auto core = coreWeak.lock();
                if (!ad || !core || ad->state_.destroyed || ad->state_.generation != generation) return;
                ad->Answer(*core, filled);
            });
        });
    }

    bool IsLoaded() const { return !state_.destroyed && state_.phase == AdState::Phase::Loaded; }

protected:
    // Sets the phase before raising the event, so a handler can show the ad or load again straight
    // from the event.
    void Answer(Core& core, bool filled) {
        AdEventArgs args;
        args.sender = this;
        if (filled) {
            state_.phase = AdState::Phase::Loaded;
            core.Note(state_.format, "loaded", state_.unit);
            AfterLoaded(core);
            this->OnAdLoaded.Raise(args);
        } else {
            state_.phase = AdState::Phase::Idle;
            core.Note(state_.format, "failed-to-load", state_.unit);
            args.message = "No fill";
            this->OnAdFailedToLoad.Raise(args);
        }
    }
    virtual void AfterLoaded(Core&) {}

    // Interstitial and rewarded: put the loaded ad on the screen. Returns the reason
    // it could not, empty when it covers the screen now.
    std::string Cover(Core& core) {
        if (!IsLoaded()) return "Ad is not ready";
        if (core.cover) return "Another ad is already showing";
        state_.phase = AdState::Phase::Shown;
        AdScreen screen;
        screen.format = state_.format;
        screen.unitId = state_.unit;
        if (state_.format == AdFormat::Rewarded) screen.rewardCountdown = SandboxAdNetwork::kRewardCountdown;
        core.cover = screen;
        core.coverAd = this->weak_from_this();
        core.Note(state_.format, "show", state_.unit);
        core.Deliver(this->weak_from_this(), &AdObject::OnAdOpening, nullptr, {});
        return {};
    }

    AdState state_;
};

class SandboxBanner final : public SandboxAd<IBannerView> {
public:
    using SandboxAd::SandboxAd;
    // Records a show only when the banner turns visible. Called before the load is answered it
    // just sets the flag, and AfterLoaded makes the record once the ad arrives.
    void Show() override {
        auto core = state_.core.lock();
        if (!core || state_.destroyed) return;
        const bool was = Visible();
        shown_ = true;
        if (!was && Visible()) core->Note(state_.format, "show", state_.unit);
    }
    void Hide() override { shown_ = false; }
    void Destroy() override {
        state_.destroyed = true;
        shown_ = false;
    }
    bool Visible() const { return shown_ && IsLoaded(); }

private:
    void AfterLoaded(Core& core) override {
        if (shown_) core.Note(state_.format, "show", state_.unit);
    }
    bool shown_ = false;  // the SDK shows a new banner at once
};

class SandboxInterstitial final : public SandboxAd<IInterstitialAd> {
public:
    using SandboxAd::SandboxAd;
    bool IsLoaded() const override { return SandboxAd::IsLoaded(); }
    void Show() override {
        auto core = state_.core.lock();
        if (!core || state_.destroyed) return;
        // This format has no failed-to-show event: a show without an ad only shows nothing.
        if (!Cover(*core).empty()) core->Note(state_.format, "failed-to-show", state_.unit);
    }
    void Destroy() override { state_.destroyed = true; }
};

class SandboxRewarded final : public SandboxAd<IRewardedAd> {
public:
    using SandboxAd::SandboxAd;
    bool IsLoaded() const override { return SandboxAd::IsLoaded(); }
    void Show() override {
        auto core = state_.core.lock();
        if (!core) return;
        if (std::string why = Cover(*core); !why.empty())
            core->Deliver(weak_from_this(), &AdObject::OnAdFailedToShow, "failed-to-show", why);
    }
};
}  // namespace

SandboxAdNetwork::SandboxAdNetwork(MainThreadQueue& queue, Options options)
    : core_(std::make_shared<Core>()) {
    core_->queue = &queue;
    SetFill(options.fill);
    SetLatency(options.latency);
}

// Stops the worker here and does not leave it to ~Core, which another holder of the Core could
// delay past the life of the queue.
SandboxAdNetwork::~SandboxAdNetwork() {
    core_->Stop();
}

std::shared_ptr<SandboxAdNetwork> SandboxAdNetwork::Install(Engine& engine, Options options) {
    auto network = std::make_shared<SandboxAdNetwork>(engine.MainQueue(), options);
    Engine* raw = &engine;
    engine.AddPhaseHook(FramePhase::Render, [raw, core = std::weak_ptr<Core>(network->core_)] {
        if (auto c = core.lock()) c->Advance(raw->Clock().unscaledDeltaTime());
    });
    return network;
}

void SandboxAdNetwork::Initialize(std::function<void(const AdInitStatus&)> onComplete) {
    // Takes the same path as a load answer: the callback runs from the queue after the latency,
    // never inside this call.
    core_->Later(core_->latency, [onComplete = std::move(onComplete)] {
        if (onComplete) onComplete(AdInitStatus{});
    });
}

void SandboxAdNetwork::SetiOSAppPauseOnBackground(bool pause) {
    core_->pauseOnBackground = pause;
}
bool SandboxAdNetwork::PauseAppOnBackground() const {
    return core_->pauseOnBackground;
}

MediationConsent& SandboxAdNetwork::Mediation() {
    return core_->mediation;
}

std::shared_ptr<IBannerView> SandboxAdNetwork::CreateBanner(const std::string& unitId, AdSize, AdPosition) {
    auto banner = std::make_shared<SandboxBanner>(core_, AdFormat::Banner, unitId);
    auto& list = core_->banners;
    // Sweeps out banners that are gone, so the list does not keep growing. Size and position have
    // no effect in the sandbox.
    list.erase(std::remove_if(list.begin(), list.end(), [](const auto& w) { return w.expired(); }),
               list.end());
    list.push_back(banner);
    return banner;
}

std::shared_ptr<IInterstitialAd> SandboxAdNetwork::CreateInterstitial(const std::string& unitId) {
    return std::make_shared<SandboxInterstitial>(core_, AdFormat::Interstitial, unitId);
}

std::shared_ptr<IRewardedAd> SandboxAdNetwork::CreateRewarded(const std::string& unitId) {
    return std::make_shared<SandboxRewarded>(core_, AdFormat::Rewarded, unitId);
}

std::optional<AdScreen> SandboxAdNetwork::Covering() const {
    return core_->cover;
}

bool SandboxAdNetwork::BannerVisible() const {
    // Only CreateBanner fills this list, and it adds SandboxBanner objects, which the cast depends
    // on.
    for (const auto& w : core_->banners)
        if (auto b = w.lock(); b && static_cast<SandboxBanner&>(*b).Visible()) return true;
    return false;
}

void SandboxAdNetwork::Advance(double unscaledSeconds) {
    core_->Advance(unscaledSeconds);
}

void SandboxAdNetwork::PumpWhilePaused(double unscaledSeconds) {
    core_->Advance(unscaledSeconds);
    // Advance returns once the due events are queued, so this delivers them; jobs scheduled by
    // their handlers wait for a later clock step.
    core_->queue->Drain();
}

// Frees the screen at once and queues the closed event. A rewarded ad closed before its countdown
// ends earns nothing, because RunCountdown needs a cover.
std::string SandboxAdNetwork::Close() {
    Core& c = *core_;
    if (!c.cover) return "no ad covers the screen";
    c.cover.reset();
    c.Deliver(c.coverAd, &AdObject::OnAdClosed, "closed", {});
    c.coverAd.reset();
    return {};
}

// A covering ad takes the click, and banners beneath it get none. Without a cover the first
// visible banner in creation order takes it.
std::string SandboxAdNetwork::Click() {
    Core& c = *core_;
    if (c.cover) {
        auto ad = c.coverAd.lock();
        if (ad) c.Note(ad->Format(), "click", ad->UnitId());
        // A rewarded ad has no leaving-application event; the click only counts.
        if (ad && c.cover->format == AdFormat::Interstitial)
            c.Deliver(ad, &AdObject::OnAdLeavingApplication, nullptr, {});
        return {};
    }
    for (const auto& w : c.banners) {
        auto b = w.lock();
        if (!b || !static_cast<SandboxBanner&>(*b).Visible()) continue;
        c.Note(AdFormat::Banner, "click", b->UnitId());
        c.Deliver(b, &AdObject::OnAdOpening, nullptr, {});
        c.Deliver(b, &AdObject::OnAdLeavingApplication, nullptr, {});
        return {};
    }
    return "no ad is on the screen";
}

std::string SandboxAdNetwork::EarnReward() {
    Core& c = *core_;
    if (!c.cover || c.cover->format != AdFormat::Rewarded) return "no rewarded ad covers the screen";
    if (c.cover->rewardEarned) return "the rewarded ad on the screen has already paid out";
    c.EarnNow();
    return {};
}

void SandboxAdNetwork::SetFill(bool fill) {
    core_->fill.store(fill);
}
bool SandboxAdNetwork::Fill() const {
    return core_->fill.load();
}

// Affects loads and initialisations scheduled from now on; pending ones keep their due time.
void SandboxAdNetwork::SetLatency(double seconds) {
    if (!std::isfinite(seconds) || seconds < 0.0) {
        Log::Error("ad sandbox: latency " + std::to_string(seconds) +
                   " is not a number of seconds >= 0; using 0");
        seconds = 0.0;
    }
    core_->latency = seconds;
}
double SandboxAdNetwork::Latency() const {
    return core_->latency;
}

const std::vector<SandboxAdNetwork::Record>& SandboxAdNetwork::Records() const {
    return core_->records;
}

// Until the first job is scheduled, and throughout in browser builds, this is the id of no thread.
std::thread::id SandboxAdNetwork::WorkerId() const {
    std::lock_guard<std::mutex> lock(core_->mutex);
    return core_->worker.get_id();
}
