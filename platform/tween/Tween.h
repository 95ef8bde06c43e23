// The tweening library the game's screens use: moves a placement's local position to
// a target over scaled time along an easing curve, then calls back once.
#pragma once
#include <cstdint>
#include <functional>
#include <glm/vec3.hpp>
#include <vector>

#include "core/Ref.h"
#include "platform/tween/Easing.h"

class Engine;
class Transform;

using TweenId = uint64_t;
constexpr TweenId kNoTween = 0;

// Moves are stepped by the tween system once a frame, after the per-frame calls, so
// they run on objects whose own components are hidden or switched off. A move started
// during a frame's updates first moves in the next frame; it stands still while the
// time scale is 0. Several moves of one placement all run, the later one written last.
class Tween {
public:
    // Moves `transform`'s local position from where it is now to `target` over
    // `duration` scaled seconds (0: lands at the next step). At the end the position is
    // exactly `target` and `onComplete` runs once. A destroyed placement ends its moves
    // without the call. The callback must only touch what outlives the moved placement,
    // or hold it through Ref. kNoTween for a null placement or without a tween system.
    static TweenId MoveLocal(Transform* transform, const glm::vec3& target, float duration, EaseType ease,
                             std::function<void()> onComplete = {});
    // Ends moves where they stand, without their callbacks.
    static void Cancel(Transform* transform);
    static void Cancel(TweenId id);
    static bool IsTweening(const Transform* transform);
    static bool IsTweening(TweenId id);
};

// The service behind Tween, one per engine.
class TweenSystem {
public:
    TweenSystem();
    ~TweenSystem();
    TweenSystem(const TweenSystem&) = delete;
    TweenSystem& operator=(const TweenSystem&) = delete;

    // Sets the service up on an engine and hooks it into the frame.
    static void Install(Engine& engine);
    // The live system that handed out `id`, whichever engine it belongs to; null when none.
    static TweenSystem* Owning(TweenId id);

    TweenId MoveLocal(Transform* transform, const glm::vec3& target, float duration, EaseType ease,
                      std::function<void()> onComplete, int64_t frame);
    void Cancel(const Transform* transform);
    void Cancel(TweenId id);
    bool IsTweening(const Transform* transform) const;
    bool IsTweening(TweenId id) const;
    size_t Count() const { return moves_.size(); }
    // One frame: `deltaTime` scaled seconds in frame `frame`.
    void Step(float deltaTime, int64_t frame);

private:
    struct Move {
        TweenId id = kNoTween;
        Ref<Transform> transform;
        const Transform* raw = nullptr;  // for cancelling by placement after it died
        glm::vec3 from{0.0f};
        glm::vec3 to{0.0f};
        double duration = 0.0;
        double elapsed = 0.0;
        EaseType ease = EaseType::Linear;
        std::function<void()> onComplete;
        int64_t startFrame = 0;
        bool ended = false;
    };
    std::vector<Move> moves_;
};
