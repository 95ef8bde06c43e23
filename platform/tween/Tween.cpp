// The tween system: every move's progress, its eased position and its one callback.
#include "platform/tween/Tween.h"

#include <algorithm>

#include "core/Engine.h"
#include "core/Log.h"
#include "core/Transform.h"

namespace {
// Summed frame times fall a hair short of round numbers; a one-second move must still
// land on the sixtieth frame of 1/60 s.
constexpr double kTimeSlack = 1e-6;

// Ids are unique across engines, so an id names its own engine's move and no other.
TweenId nextId = 1;
// Function-local, so the list exists by the time the first constructor registers, even during
// static start-up. It holds plain pointers and owns nothing; each system removes itself when
// destroyed.
std::vector<TweenSystem*>& LiveSystems() {
    static std::vector<TweenSystem*> systems;
    return systems;
}
}  // namespace

TweenSystem::TweenSystem() {
    LiveSystems().push_back(this);
}

TweenSystem::~TweenSystem() {
    auto& live = LiveSystems();
    live.erase(std::remove(live.begin(), live.end(), this), live.end());
}

// Searches the moves of each live system in turn. An ended move is still found until the next Step
// clears it out, so a result here does not mean the move is running.
TweenSystem* TweenSystem::Owning(TweenId id) {
    if (id == kNoTween) return nullptr;
    for (TweenSystem* system : LiveSystems())
        for (const Move& m : system->moves_)
            if (m.id == id) return system;
    return nullptr;
}

TweenId Tween::MoveLocal(Transform* transform, const glm::vec3& target, float duration, EaseType ease,
                         std::function<void()> onComplete) {
    if (!transform || !transform->IsAlive()) return kNoTween;
    // The placement's own engine steps its moves.
    Engine& engine = transform->engine();
    TweenSystem* system = engine.GetService<TweenSystem>();
    if (!system) {
        Log::Error("Tween: no tween system is set up, " + transform->gameObject()->Path() + " does not move");
        return kNoTween;
    }
    // The current frame number goes along so that Step can skip this move for the rest of the
    // frame.
    return system->MoveLocal(transform, target, duration, ease, std::move(onComplete),
                             engine.Clock().frameCount());
}

void Tween::Cancel(Transform* transform) {
    if (!transform || !transform->IsAlive()) return;
    if (TweenSystem* system = transform->engine().GetService<TweenSystem>()) system->Cancel(transform);
}
void Tween::Cancel(TweenId id) {
    // An id carries no engine, so the owner has to be looked up first; an id whose move is gone
    // does nothing.
    if (TweenSystem* system = TweenSystem::Owning(id)) system->Cancel(id);
}
bool Tween::IsTweening(const Transform* transform) {
    if (!transform || !transform->IsAlive()) return false;
    TweenSystem* system = transform->engine().GetService<TweenSystem>();
    return system && system->IsTweening(transform);
}
bool Tween::IsTweening(TweenId id) {
    TweenSystem* system = TweenSystem::Owning(id);
    return system && system->IsTweening(id);
}

void TweenSystem::Install(Engine& engine) {
    auto system = std::make_shared<TweenSystem>();
    engine.SetService<TweenSystem>(system);
    Engine* raw = &engine;
    // The hook's shared pointer keeps the system alive as long as the hook exists. The engine is
    // held as a plain pointer.
    engine.BindSystem(FrameSystem::Tweens,
                      [raw, system] { system->Step(raw->Clock().deltaTime(), raw->Clock().frameCount()); });
}

TweenId TweenSystem::MoveLocal(Transform* transform, const glm::vec3& target, float duration, EaseType ease,
                               std::function<void()> onComplete, int64_t frame) {
    if (!transform || !transform->IsAlive()) return kNoTween;
    Move m;
    m.id = nextId++;
    m.transform = transform;
    m.raw = transform;
    // The start is read now, not at the first step, so a change to the position in between is
    // overwritten.
    m.from = transform->localPosition();
    m.to = target;
    // Negative and NaN durations also become 0.
    m.duration = duration > 0.0f ? duration : 0.0;
    m.ease = ease;
    m.onComplete = std::move(onComplete);
    m.startFrame = frame;
    moves_.push_back(std::move(m));
    return moves_.back().id;
}

// Only marks the moves; Step erases them, so Count still includes them until then. The plain
// pointer is compared, never followed.
void TweenSystem::Cancel(const Transform* transform) {
    for (auto& m : moves_)
        if (m.raw == transform) m.ended = true;
}

void TweenSystem::Cancel(TweenId id) {
    for (auto& m : moves_)
        if (m.id == id) m.ended = true;
}

bool TweenSystem::IsTweening(const Transform* transform) const {
    // Testing the Ref makes a move on a destroyed placement count as over even before Step has
    // noticed.
    return std::any_of(moves_.begin(), moves_.end(),
                       [&](const Move& m) { return !m.ended && m.raw == transform && m.transform; });
}

bool TweenSystem::IsTweening(TweenId id) const {
    return std::any_of(moves_.begin(), moves_.end(),
                       [&](const Move& m) { return !m.ended && m.id == id && m.transform; });
}

void TweenSystem::Step(float deltaTime, int64_t frame) {
    // Callbacks run after the walk, so the moves they start or cancel never disturb it.
    std::vector<std::function<void()>> finished;
    for (auto& m : moves_) {
        if (m.ended) continue;
        Transform* t = m.transform.Get();
        if (!t) {
            m.ended = true;  // its placement is gone: no call
            continue;
        }
        if (m.startFrame == frame) continue;  // started in this frame's updates
        // A negative frame time cannot run a move backwards.
        m.elapsed += std::max(0.0f, deltaTime);
        // A zero duration always takes this branch, so the division below never sees 0.
        if (m.elapsed + kTimeSlack >= m.duration) {
            t->SetLocalPosition(m.to);
            m.ended = true;
            if (m.onComplete) finished.push_back(std::move(m.onComplete));
        } else {
            // For example, 1 s into a 2 s OutQuad move from x = 0 to 10, progress 0.5 eases to
            // 0.75 and x is 7.5.
            const float e = Easing::Evaluate(m.ease, static_cast<float>(m.elapsed / m.duration));
            t->SetLocalPosition(m.from + (m.to - m.from) * e);
        }
    }
    // Ended moves go before any callback runs, so a callback asking IsTweening about its own id
    // gets false.
    moves_.erase(std::remove_if(moves_.begin(), moves_.end(), [](const Move& m) { return m.ended; }),
                 moves_.end());
    // These calls were taken out of their moves, so one callback cancelling another move that
    // finished in this step does not stop its call.
    for (auto& call : finished) call();
}
