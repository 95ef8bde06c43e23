// The animation controller: a state machine driven by boolean parameters, with
// behaviours attached to states, inverse-kinematics goals, and the service that
// advances every controller once a frame in the animation step.
#pragma once
#include <array>
#include <functional>
#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/Component.h"
#include "core/Json.h"
#include "core/TypeRegistry.h"

class Animator;
class Engine;

// What a state-machine callback learns about the state it concerns.
struct StateInfo {
    std::string name;
    float normalizedTime = 0.0f;  // seconds in the state / its length; past 1 for a state that went on
    float length = 1.0f;          // seconds
    bool IsName(std::string_view n) const { return name == n; }
};

// Attached to a state of a controller; every animator gets its own instances.
// Register a class with GAME_REGISTER_STATE_BEHAVIOUR beside it so scene files can name it.
class StateMachineBehaviour {
public:
    virtual ~StateMachineBehaviour() = default;
    // Entering: the frame the state becomes current (a cross-fade's start).
    virtual void OnStateEnter(Animator& animator, const StateInfo& stateInfo, int layerIndex) {}
    // Every later frame while the state is current or fading out.
    virtual void OnStateUpdate(Animator& animator, const StateInfo& stateInfo, int layerIndex) {}
    // Leaving: the frame a transition away from it finishes.
    virtual void OnStateExit(Animator& animator, const StateInfo& stateInfo, int layerIndex) {}
};

// The limbs whose goals the inverse-kinematics pass may pin.
enum class AvatarIKGoal { LeftFoot = 0, RightFoot = 1, LeftHand = 2, RightHand = 3 };
// The middle joints whose side a limb bends to may be steered by a hint point.
enum class AvatarIKHint { LeftKnee = 0, RightKnee = 1, LeftElbow = 2, RightElbow = 3 };

// One bone of a character rig: its object is the joint, the bone runs `length`
// along the joint's local +y to the next joint (a child object) and is drawn as a
// capsule of `radius`. The animator's solver finds a limb's three joints under its
// own object by name: "LeftShoulder" / "LeftElbow" / "LeftHand" (and "Right..."),
// "LeftThigh" / "LeftKnee" / "LeftFoot"; each one a descendant of the one before.
// The rest of the body ("Hips", "Spine", ...) is drawn but never solved.
class Bone : public Component {
public:
    float length = 0.3f;
    float radius = 0.05f;
    std::string Validate() const override;
};

// The analytic two-bone solve of one limb: turns the upper and middle joints so
// that the end joint reaches `target`, or, out of reach, points the straightened
// limb at it. The limb bends in the plane through the pole point (the middle
// joint's own position keeps the current bend). The joints' world rotations change.
struct TwoBoneIK {
    static void Solve(Transform& upper, Transform& middle, Transform& end, const glm::vec3& target,
                      const glm::vec3& pole);
};

// A controller description as authored: parameters with their defaults, states, the
// default state and transitions. It never changes once parsed, so animators share it.
//
// Scene files write it inline as the Animator's "controller" field (share one by
// putting its object in a template):
//   {"parameters": {"IsFade": false},
//    "default": "Idle",                       // optional: the first state otherwise
//    "states": [{"name": "Idle", "clip": "Idle"},
//               {"name": "Fade", "length": 1.0, "speed": 1.0,
//                "behaviours": [{"type": "stateMachineBehavior"}]}],
//    "transitions": [{"from": "Idle", "to": "Fade", "when": {"IsFade": true}},
//                    {"from": "Fade", "to": "Idle", "exitTime": 1.0, "duration": 0.25},
//                    {"from": "*", "to": "Idle", "when": {"Reset": true}}]}
// A state lasts "length" seconds (1 when not given, like an empty motion); its "clip" names the
// clip of the skinned model on the animator's object that plays while it is current. A transition
// fires when all of its "when" conditions hold and, with an "exitTime", once the state's
// normalized time reached it; it needs one or the other. "duration" is a cross-fade in
// seconds: the destination is entered when it starts and the source is left when it
// ends. "from": "*" is any state; it does not fire into the state that is already current.
class AnimatorController {
public:
    struct Condition {
        int parameter = 0;
        bool value = true;
    };
    struct Transition {
        int from = -1;  // -1: any state
        int to = 0;
        std::vector<Condition> when;
        bool hasExitTime = false;
        float exitTime = 0.0f;  // normalized
        float duration = 0.0f;  // seconds
    };
    struct BehaviourSpec {
        std::string type;
        Json fields;  // the behaviour's fields, without "type"
    };
    struct State {
        std::string name;
        float length = 1.0f;
        float speed = 1.0f;
        std::string clip;  // the model's clip shown in this state; empty: none
        std::vector<BehaviourSpec> behaviours;
    };

    std::vector<std::pair<std::string, bool>> parameters;
    std::vector<State> states;
    int defaultState = 0;
    std::vector<Transition> transitions;
    Json source;  // the description as written, for dumps

    int FindState(std::string_view name) const;
    int FindParameter(std::string_view name) const;

    // Parses and checks a description; null with the reason (and its place) on ctx.
    static std::shared_ptr<const AnimatorController> Parse(const Json& j, LoadContext& ctx);
    // The same for code and tools: the reason goes to `error`.
    static std::shared_ptr<const AnimatorController> Parse(const Json& j, std::string& error);
};

template <>
struct FieldCodec<std::shared_ptr<const AnimatorController>> {
    static void Load(std::shared_ptr<const AnimatorController>& v, const Json& j, LoadContext& ctx);
    static Json Dump(const std::shared_ptr<const AnimatorController>& v);
    static Cursor Navigate(std::shared_ptr<const AnimatorController>& v);
};

// The animation controller component. One layer (index 0). Switching it off or hiding
// its object freezes it; switching it on again restarts it in the default state, while
// the parameters keep their values.
class Animator : public Behaviour {
public:
    std::shared_ptr<const AnimatorController> controller;
    float speed = 1.0f;  // multiplies the scaled frame time

    // Unknown names log an error; GetBool then reads false.
    void SetBool(std::string_view name, bool value);
    bool GetBool(std::string_view name) const;

    StateInfo GetCurrentAnimatorStateInfo(int layerIndex = 0) const;
    bool IsInTransition(int layerIndex = 0) const { return fading_; }
    // The clip the current state shows (during a cross-fade, the destination's) and the seconds
    // it has played at the state's speed; false when the state names none.
    bool CurrentClip(std::string_view& clip, float& seconds) const;
    // The state being faded into, during a cross-fade.
    StateInfo GetNextAnimatorStateInfo(int layerIndex = 0) const;

    // Goals for a renderer's solver; they keep their values until set again.
    void SetIKPosition(AvatarIKGoal goal, const glm::vec3& position);
    void SetIKRotation(AvatarIKGoal goal, const glm::quat& rotation);
    // Weights are clamped to 0..1.
    void SetIKPositionWeight(AvatarIKGoal goal, float weight);
    void SetIKRotationWeight(AvatarIKGoal goal, float weight);
    glm::vec3 GetIKPosition(AvatarIKGoal goal) const;
    glm::quat GetIKRotation(AvatarIKGoal goal) const;
    float GetIKPositionWeight(AvatarIKGoal goal) const;
    float GetIKRotationWeight(AvatarIKGoal goal) const;
    // Where a limb's middle joint should point; the weight (0..1) blends from the current bend.
    void SetIKHintPosition(AvatarIKHint hint, const glm::vec3& position);
    void SetIKHintPositionWeight(AvatarIKHint hint, float weight);
    glm::vec3 GetIKHintPosition(AvatarIKHint hint) const;
    float GetIKHintPositionWeight(AvatarIKHint hint) const;

    // One frame of the state machine, then the inverse-kinematics pass: the object's
    // OnAnimatorIK calls, then the solver on the rig under this object (the animation
    // system calls it; tests may too). The solver starts every frame from the pose the
    // rig had before it last solved, unless something else posed a joint since.
    void Advance(float deltaTime);

    void Awake() override;
    void OnEnable() override;

private:
    struct Playing {
        int state = -1;
        float time = 0.0f;  // seconds in the state
    };
    struct Goal {
        glm::vec3 position{0.0f};
        glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
        float positionWeight = 0.0f;
        float rotationWeight = 0.0f;
    };

    bool EnsureBuilt();
    void Build();
    void UnknownParameter(std::string_view name) const;
    static StateInfo InfoOf(const AnimatorController& c, const Playing& p);
    const AnimatorController::Transition* FindTransition() const;
    // Calls one callback on every behaviour of a state; false once this animator died
    // or was given another controller.
    bool Notify(const Playing& p, void (StateMachineBehaviour::*call)(Animator&, const StateInfo&, int));
    void RunIKPass();
    void SolveRig();
    // One limb of the rig: its joints and the pose they had before the solver turned them.
    struct Limb {
        std::array<Ref<Transform>, 3> joints;
        std::array<glm::quat, 3> animated{};
        std::array<glm::quat, 3> written{};
        bool found = false;
        bool posed = false;  // the joints hold what the solver wrote
    };
    bool FindRig();
    void RestoreAnimatedPose(Limb& limb);

    // Built from the controller on first use, so a controller assigned in code works too.
    std::shared_ptr<const AnimatorController> built_;
    std::vector<bool> values_;
    std::vector<std::vector<std::unique_ptr<StateMachineBehaviour>>> behaviours_;
    int notifying_ = 0;

    bool restart_ = true;
    Playing current_;
    Playing next_;
    bool fading_ = false;
    float fadeElapsed_ = 0.0f;
    float fadeDuration_ = 0.0f;
    std::array<Goal, 4> goals_{};
    // The IK pass's copy of the object's behaviours, kept so a steady frame allocates nothing.
    std::vector<Ref<Behaviour>> ikReceivers_;
    struct Hint {
        glm::vec3 position{0.0f};
        float weight = 0.0f;
    };
    std::array<Hint, 4> hints_{};
    std::array<Limb, 4> limbs_{};  // by AvatarIKGoal
    bool rigSearched_ = false;
    bool hasRig_ = false;
};

// Advances every enabled animator on a visible object once a frame, in the animation
// step, on scaled time. Animators find it as an engine service when they wake.
class AnimationSystem {
public:
    // Sets the service up on an engine and hooks it into the animation step.
    static void Install(Engine& engine);

    void Add(Animator* animator);
    void Advance(float deltaTime);
    size_t Count() const { return animators_.size(); }

private:
    std::vector<Ref<Animator>> animators_;
};

// ---- state behaviour types ----------------------------------------------

struct StateBehaviourType {
    std::string name;
    const TypeInfo* fields = nullptr;
    std::function<std::unique_ptr<StateMachineBehaviour>()> create;
};

class StateBehaviourRegistry {
public:
    static void Add(StateBehaviourType type);
    static const StateBehaviourType* Find(std::string_view name);
};

template <class T>
bool RegisterStateBehaviourType(const char* name, void (*describe)(TypeBuilder<T>&)) {
    static_assert(std::is_base_of_v<StateMachineBehaviour, T>);
    TypeInfo& info = TypeRegistry::Add(name, typeid(T));
    TypeBuilder<T> b(info);
    describe(b);
    StateBehaviourRegistry::Add(
        {name, &info, [] { return std::unique_ptr<StateMachineBehaviour>(new T()); }});
    return true;
}

// Beside a state behaviour class, in its .cpp; the body may register fields:
//   GAME_REGISTER_STATE_BEHAVIOUR(stateMachineBehavior) {}
#define GAME_REGISTER_STATE_BEHAVIOUR(T)                                    \
    static void GAME_CONCAT(DescribeState_, T)(TypeBuilder<T> & t);         \
    [[maybe_unused]] static const bool GAME_CONCAT(registeredState_, T) =   \
        RegisterStateBehaviourType<T>(#T, &GAME_CONCAT(DescribeState_, T)); \
    static void GAME_CONCAT(DescribeState_, T)(TypeBuilder<T> & t)
