// The animation controller's state machine, its description parser, the
// registry of state behaviours and the per-frame animation system.
#include "core/Animator.h"

#include <algorithm>
#include <cmath>
#include <glm/geometric.hpp>
#include <map>

#include "core/Engine.h"
#include "core/FieldCodec.h"
#include "core/Log.h"
#include "core/MathUtil.h"
#include "core/Transform.h"

namespace {
// Summed frame times fall a hair short of round numbers (60 x 1/60 s); a state of
// one second must still be left on the sixtieth frame.
constexpr float kTimeSlack = 1e-4f;

// The map is made on the first call, so a type can be registered during static initialisation
// whatever order the files run in. std::less<> lets Find look up a string_view without building a
// string.
std::map<std::string, StateBehaviourType, std::less<>>& StateTypes() {
    static std::map<std::string, StateBehaviourType, std::less<>> types;
    return types;
}

// Stops at the first key outside the list, so a misspelt optional key is reported instead of
// quietly leaving its default. The guard adds the key to the error's place.
bool CheckKeys(const Json& j, std::initializer_list<const char*> allowed, const char* what,
               LoadContext& ctx) {
    for (auto it = j.begin(); it != j.end(); ++it) {
        bool known = false;
        for (const char* k : allowed) known = known || it.key() == k;
        if (!known) {
            PlaceGuard g(ctx, it.key());
            ctx.Fail(std::string("unknown key '") + it.key() + "' of " + what);
            return false;
        }
    }
    return true;
}

// Reads an optional number that must not be below `min` (or must be above it when `strict`).
void ReadNumber(const Json& j, const char* key, float& out, float min, bool strict, LoadContext& ctx) {
    // An absent key leaves the default in `out`. After an earlier failure nothing is read, so the
    // first error is the one that stands.
    if (!j.contains(key) || ctx.Failed()) return;
    PlaceGuard g(ctx, key);
    FieldCodec<float>::Load(out, j[key], ctx);
    if (ctx.Failed()) return;
    // The comparisons are written negated so that NaN, which fails every comparison, is refused
    // too.
    if (strict ? !(out > min) : !(out >= min))
        ctx.Fail(std::string(key) + " must be " + (strict ? "above " : "at least ") + std::to_string(min));
}

// Gives the state's index, or -1 for "*" where that is allowed. An unknown name also gives -1 and
// other failures give 0, so a caller must ask ctx.Failed() and not judge by the result. The states
// have to be parsed before this is called.
int RequireState(const AnimatorController& c, const Json& j, const char* key, bool allowAny,
                 LoadContext& ctx) {
    if (!j.contains(key)) {
        ctx.Fail(std::string("missing required field '") + key + "'");
        return 0;
    }
    PlaceGuard g(ctx, key);
    std::string name;
    FieldCodec<std::string>::Load(name, j[key], ctx);
    if (ctx.Failed()) return 0;
    if (allowAny && name == "*") return -1;
    const int index = c.FindState(name);
    if (index < 0) ctx.Fail("unknown state '" + name + "'");
    return index;
}

void ParseBehaviour(const Json& j, AnimatorController::State& state, LoadContext& ctx) {
    if (!j.is_object() || !j.contains("type") || !j["type"].is_string()) {
        ctx.Fail("a state behaviour is an object with a 'type' (text)");
        return;
    }
    const std::string type = j["type"].get<std::string>();
    const StateBehaviourType* info = StateBehaviourRegistry::Find(type);
    if (!info) {
        PlaceGuard g(ctx, "type");
        ctx.Fail("unknown state behaviour type '" + type + "'");
        return;
    }
    AnimatorController::BehaviourSpec spec{type, j};
    // The type picks the class and is not one of its fields, so it leaves the copy before the
    // fields are loaded, here and again in Build.
    spec.fields.erase("type");
    // Loading the fields into a scratch instance checks them now rather than at first use.
    auto scratch = info->create();
    reflect_detail::LoadRecord(scratch.get(), *info->fields, spec.fields, ctx);
    state.behaviours.push_back(std::move(spec));
}
}  // namespace

// ---- the description ------------------------------------------------------

int AnimatorController::FindState(std::string_view name) const {
    for (size_t i = 0; i < states.size(); ++i)
        if (states[i].name == name) return static_cast<int>(i);
    return -1;
}

int AnimatorController::FindParameter(std::string_view name) const {
    for (size_t i = 0; i < parameters.size(); ++i)
        if (parameters[i].first == name) return static_cast<int>(i);
    return -1;
}

// The order matters: parameters and states come first because the default and the transitions are
// turned from names into indices in those lists. Any failure ends in a null result with the reason
// in ctx, so a half-read controller does not get out.
std::shared_ptr<const AnimatorController> AnimatorController::Parse(const Json& j, LoadContext& ctx) {
    if (!j.is_object()) {
        ctx.Fail("an animation controller is an object with \"states\", got " + JsonTypeName(j));
        return nullptr;
    }
    if (!CheckKeys(j, {"parameters", "default", "states", "transitions"}, "an animation controller", ctx))
        return nullptr;
    auto c = std::make_shared<AnimatorController>();
    // Kept whole so that Dump can give back the description as it was read.
    c->source = j;

    if (j.contains("parameters")) {
        PlaceGuard g(ctx, "parameters");
        const Json& params = j["parameters"];
        if (!params.is_object()) {
            ctx.Fail("expected an object of boolean parameters, got " + JsonTypeName(params));
            return nullptr;
        }
        for (auto it = params.begin(); it != params.end() && !ctx.Failed(); ++it) {
            PlaceGuard gp(ctx, it.key());
            bool value = false;
            FieldCodec<bool>::Load(value, it.value(), ctx);
            // A parameter's position in this list is its identity from here on: conditions and the
            // animator's values_ are indexed by it.
            c->parameters.emplace_back(it.key(), value);
        }
    }

    if (!ctx.Failed()) {
        if (!j.contains("states")) {
            ctx.Fail("missing required field 'states'");
        } else {
            PlaceGuard g(ctx, "states");
            const Json& states = j["states"];
            if (!states.is_array() || states.empty()) ctx.Fail("expected a list of at least one state");
            for (size_t i = 0; !ctx.Failed() && i < states.size(); ++i) {
                PlaceGuard gi(ctx, std::to_string(i));
                const Json& s = states[i];
                if (!s.is_object()) {
                    ctx.Fail("expected a state object, got " + JsonTypeName(s));
                    break;
                }
                if (!CheckKeys(s, {"name", "length", "speed", "clip", "behaviours"}, "a state", ctx)) break;
                State state;
                if (!s.contains("name")) {
                    ctx.Fail("missing required field 'name'");
                    break;
                }
                {
                    PlaceGuard gn(ctx, "name");
                    FieldCodec<std::string>::Load(state.name, s["name"], ctx);
                    if (!ctx.Failed() && (state.name.empty() || state.name == "*"))
                        ctx.Fail("'" + state.name + "' cannot name a state");
                    // The state being read is not in the list yet, so a hit is an earlier one.
                    // FindState returns the first match, which would leave a second state of that
                    // name out of reach.
                    if (!ctx.Failed() && c->FindState(state.name) >= 0)
                        ctx.Fail("a second state named '" + state.name + "'");
                }
                // Strictly above zero because InfoOf divides by it. A speed of zero is fine: the
                // state's time just stands still.
                ReadNumber(s, "length", state.length, 0.0f, true, ctx);
                ReadNumber(s, "speed", state.speed, 0.0f, false, ctx);
                if (s.contains("clip") && !ctx.Failed()) {
                    PlaceGuard gc(ctx, "clip");
                    FieldCodec<std::string>::Load(state.clip, s["clip"], ctx);
                }
                if (s.contains("behaviours") && !ctx.Failed()) {
                    PlaceGuard gb(ctx, "behaviours");
                    const Json& list = s["behaviours"];
                    if (!list.is_array())
                        ctx.Fail("expected a list of state behaviours, got " + JsonTypeName(list));
                    for (size_t b = 0; !ctx.Failed() && b < list.size(); ++b) {
                        PlaceGuard gbi(ctx, std::to_string(b));
                        ParseBehaviour(list[b], state, ctx);
                    }
                }
                // Also reached when a field above failed; the loop then ends and the whole
                // controller is dropped at the end of Parse.
                c->states.push_back(std::move(state));
            }
        }
    }

    if (!ctx.Failed() && j.contains("default")) c->defaultState = RequireState(*c, j, "default", false, ctx);

    if (!ctx.Failed() && j.contains("transitions")) {
        PlaceGuard g(ctx, "transitions");
        const Json& list = j["transitions"];
        if (!list.is_array()) ctx.Fail("expected a list of transitions, got " + JsonTypeName(list));
        for (size_t i = 0; !ctx.Failed() && i < list.size(); ++i) {
            PlaceGuard gi(ctx, std::to_string(i));
            const Json& t = list[i];
            if (!t.is_object()) {
                ctx.Fail("expected a transition object, got " + JsonTypeName(t));
                break;
            }
            if (!CheckKeys(t, {"from", "to", "when", "exitTime", "duration"}, "a transition", ctx)) break;
            Transition tr;
            // "*" becomes -1, which FindTransition reads as any state. Only the source may be
            // that; the destination must be a real state.
            tr.from = RequireState(*c, t, "from", true, ctx);
            if (!ctx.Failed()) tr.to = RequireState(*c, t, "to", false, ctx);
            if (!ctx.Failed() && t.contains("when")) {
                PlaceGuard gw(ctx, "when");
                const Json& when = t["when"];
                if (!when.is_object())
                    ctx.Fail("expected an object of parameter values, got " + JsonTypeName(when));
                for (auto it = when.begin(); !ctx.Failed() && it != when.end(); ++it) {
                    PlaceGuard gc(ctx, it.key());
                    Condition cond;
                    // Resolved once here, so the check made each frame is an index into values_
                    // and not a search by name.
                    cond.parameter = c->FindParameter(it.key());
                    if (cond.parameter < 0) {
                        ctx.Fail("unknown parameter '" + it.key() + "'");
                        break;
                    }
                    FieldCodec<bool>::Load(cond.value, it.value(), ctx);
                    tr.when.push_back(cond);
                }
            }
            // Held apart from the value because an exit time of 0 is valid. It counts in lengths
            // of the state, while duration is in seconds: with a length of 2, an exitTime of 0.75
            // is reached at 1.5 s of state time.
            tr.hasExitTime = t.contains("exitTime");
            ReadNumber(t, "exitTime", tr.exitTime, 0.0f, false, ctx);
            ReadNumber(t, "duration", tr.duration, 0.0f, false, ctx);
            // Without either it would fire every frame; that is a slip, not a design.
            if (!ctx.Failed() && tr.when.empty() && !tr.hasExitTime)
                ctx.Fail("a transition needs a condition ('when') or an 'exitTime'");
            c->transitions.push_back(std::move(tr));
        }
    }
    if (ctx.Failed()) return nullptr;
    return c;
}

// Runs the other Parse with a context of its own. `error` is overwritten on success as well, so an
// old message does not linger.
std::shared_ptr<const AnimatorController> AnimatorController::Parse(const Json& j, std::string& error) {
    LoadContext ctx;
    ctx.file = "controller";
    auto c = Parse(j, ctx);
    error = ctx.error;
    return c;
}

void FieldCodec<std::shared_ptr<const AnimatorController>>::Load(std::shared_ptr<const AnimatorController>& v,
                                                                 const Json& j, LoadContext& ctx) {
    if (j.is_null()) {
        v = nullptr;
        return;
    }
    // A description that fails to parse leaves v null, not at its previous controller; the reason
    // is in ctx.
    v = AnimatorController::Parse(j, ctx);
}

// ---- state behaviour types --------------------------------------------------

void StateBehaviourRegistry::Add(StateBehaviourType type) {
    std::string name = type.name;
    // Registering a name again replaces the earlier type. The name is copied out first, so the key
    // does not depend on an object that is being moved from.
    StateTypes()[std::move(name)] = std::move(type);
}

// Map entries stay where they are as others are added, so the pointer remains good after later
// registrations.
const StateBehaviourType* StateBehaviourRegistry::Find(std::string_view name) {
    auto& types = StateTypes();
    auto it = types.find(name);
    return it == types.end() ? nullptr : &it->second;
}

// ---- the component ----------------------------------------------------------

GAME_REGISTER_COMPONENT(Animator) {
    t.Field("controller", &Animator::controller).Field("speed", &Animator::speed);
}

GAME_REGISTER_COMPONENT(Bone) {
    t.Field("length", &Bone::length).Field("radius", &Bone::radius);
}

// Compares pointers, so assigning another controller is noticed at the next SetBool or Advance.
// True means there is something built to run, which during a state's call may still be the
// previous controller.
bool Animator::EnsureBuilt() {
    // Never while a state's behaviours run: rebuilding would free the caller.
    if (built_ != controller && notifying_ == 0) Build();
    return built_ != nullptr;
}

void Animator::Build() {
    built_ = controller;
    values_.clear();
    behaviours_.clear();
    // A new description starts from its default state.
    restart_ = true;
    fading_ = false;
    if (!built_) return;
    // Same order as the controller's parameters, so one index from FindParameter serves both
    // lists.
    for (auto& [name, value] : built_->parameters) values_.push_back(value);
    behaviours_.resize(built_->states.size());
    for (size_t s = 0; s < built_->states.size(); ++s) {
        for (const auto& spec : built_->states[s].behaviours) {
            const StateBehaviourType* type = StateBehaviourRegistry::Find(spec.type);
            if (!type) continue;  // checked when the description was parsed
            // The controller is shared and const, so each animator makes its own behaviour
            // instances and what they store stays with this object. behaviours_ has one list per
            // state, by the same index.
            auto instance = type->create();
            LoadContext ctx;
            reflect_detail::LoadRecord(instance.get(), *type->fields, spec.fields, ctx);
            behaviours_[s].push_back(std::move(instance));
        }
    }
}

void Animator::UnknownParameter(std::string_view name) const {
    const std::string where = gameObject() ? gameObject()->Path() : std::string("(no object)");
    if (!controller)
        Log::Error("Animator on " + where + ": no controller, so no parameter '" + std::string(name) + "'");
    else
        Log::Error("Animator on " + where + ": parameter '" + std::string(name) + "' does not exist");
}

// Builds first if the controller is new. Otherwise a value set right after assigning it would be
// overwritten by the defaults when Advance came to build.
void Animator::SetBool(std::string_view name, bool value) {
    const int index = EnsureBuilt() ? built_->FindParameter(name) : -1;
    if (index < 0) {
        UnknownParameter(name);
        return;
    }
    values_[index] = value;
}

// Being const it cannot build, so for a controller not built yet it looks the name up in the
// description and answers with the default found there.
bool Animator::GetBool(std::string_view name) const {
    // Before the first use of a new controller its defaults are the values.
    const bool current = built_ && built_ == controller;
    const int index = controller ? controller->FindParameter(name) : -1;
    if (index < 0) {
        UnknownParameter(name);
        return false;
    }
    return current ? values_[index] : controller->parameters[index].second;
}

StateInfo Animator::InfoOf(const AnimatorController& c, const Playing& p) {
    StateInfo info;
    if (p.state < 0) return info;
    const auto& state = c.states[p.state];
    info.name = state.name;
    info.length = state.length;
    // Not wrapped at 1: 3 s into a state 2 s long gives 1.5, so an exit time once reached stays
    // reached. Parse has made sure the length is above zero.
    info.normalizedTime = p.time / state.length;
    return info;
}

StateInfo Animator::GetCurrentAnimatorStateInfo(int) const {
    if (!controller) return {};
    // Not started yet: what it will start in.
    if (built_ != controller || restart_) return InfoOf(*controller, {controller->defaultState, 0.0f});
    // During a cross-fade this is still the state being left; GetNextAnimatorStateInfo gives the
    // one coming in.
    return InfoOf(*built_, current_);
}

// Returns false and leaves both outputs alone when there is no controller or the state names no
// clip. The view points into the controller's own text, so it is good only while that controller
// lives.
bool Animator::CurrentClip(std::string_view& clip, float& seconds) const {
    const AnimatorController* c = built_ == controller && !restart_ ? built_.get() : nullptr;
    // A cross-fade shows its destination from its start: a jump shows at once.
    const Playing p =
        c ? (fading_ ? next_ : current_) : Playing{controller ? controller->defaultState : -1, 0.0f};
    if (!c) c = controller.get();
    if (!c || p.state < 0 || c->states[static_cast<size_t>(p.state)].clip.empty()) return false;
    clip = c->states[static_cast<size_t>(p.state)].clip;
    seconds = p.time;
    return true;
}

StateInfo Animator::GetNextAnimatorStateInfo(int) const {
    return fading_ && built_ ? InfoOf(*built_, next_) : StateInfo{};
}

// The first match in the listed order wins, and all conditions of a transition must hold.
// Any-state transitions skip the state already playing; without that, a condition left true would
// enter it anew each time it was checked.
const AnimatorController::Transition* Animator::FindTransition() const {
    const float normalized = InfoOf(*built_, current_).normalizedTime;
    auto fires = [&](const AnimatorController::Transition& t) {
        for (const auto& c : t.when)
            if (values_[c.parameter] != c.value) return false;
        return !t.hasExitTime || normalized + kTimeSlack >= t.exitTime;
    };
    // Any-state transitions come first, as they usually are the overrides.
    for (const auto& t : built_->transitions)
        if (t.from < 0 && t.to != current_.state && fires(t)) return &t;
    // Here a state may lead back to itself, since it was named as the source; that restarts it.
    for (const auto& t : built_->transitions)
        if (t.from == current_.state && fires(t)) return &t;
    return nullptr;
}

// Calls one hook on each behaviour of a state and tells the caller whether to go on. On false,
// Advance must return at once, because the animator may be gone or its built state out of date.
bool Animator::Notify(const Playing& p,
                      void (StateMachineBehaviour::*call)(Animator&, const StateInfo&, int)) {
    if (p.state < 0 || p.state >= static_cast<int>(behaviours_.size())) return IsAlive();
    // Taken before the calls, so all behaviours are told the same time even if one of them changes
    // the animator.
    const StateInfo info = InfoOf(*built_, p);
    // A counter and not a flag, as a hook can lead to another Notify; EnsureBuilt must hold off
    // rebuilding until the outermost one is done.
    ++notifying_;
    bool goOn = true;
    for (size_t i = 0; goOn && i < behaviours_[p.state].size(); ++i) {
        (behaviours_[p.state][i].get()->*call)(*this, info, 0);
        // Destroyed, or handed a new controller: the rest waits for the next frame.
        goOn = IsAlive() && controller == built_;
    }
    --notifying_;
    return goOn;
}

// One frame does one thing: enter the default state, carry on a cross-fade, or run the current
// state and take at most one transition. The IK pass follows only if no Notify stopped the frame.
void Animator::Advance(float dt) {
    if (!EnsureBuilt()) return;
    // A negative speed counts as zero, so time does not run backwards. The state's own speed
    // multiplies on top: dt 0.02 at animator speed 2 and state speed 0.5 moves the state by 0.02.
    const float step = std::max(0.0f, dt * speed);
    if (restart_) {
        // The entry frame: the state starts at time 0 and counts from the next frame.
        restart_ = false;
        fading_ = false;
        current_ = {built_->defaultState, 0.0f};
        if (!Notify(current_, &StateMachineBehaviour::OnStateEnter)) return;
    } else if (fading_) {
        current_.time += step * built_->states[current_.state].speed;
        next_.time += step * built_->states[next_.state].speed;
        // The fade runs on the animator's time, without either state's speed, and no transition is
        // looked for until it ends. At 60 frames a second a duration of 0.25 ends on the fifteenth
        // frame after the one that began it.
        fadeElapsed_ += step;
        if (fadeElapsed_ + kTimeSlack >= fadeDuration_) {
            fading_ = false;
            const Playing left = current_;
            // The new state keeps the time it gathered during the fade and does not start over.
            // Its enter call was made when the fade began, so only the exit call is due, and it
            // already sees the new state as current.
            current_ = next_;
            if (!Notify(left, &StateMachineBehaviour::OnStateExit)) return;
        } else {
            if (!Notify(current_, &StateMachineBehaviour::OnStateUpdate)) return;
            if (!Notify(next_, &StateMachineBehaviour::OnStateUpdate)) return;
        }
    } else {
        current_.time += step * built_->states[current_.state].speed;
        if (const auto* t = FindTransition()) {
            if (t->duration > 0.0f) {
                // Only the incoming state is told now; the outgoing one goes on getting updates
                // and gets its exit call when the fade is over.
                fading_ = true;
                fadeElapsed_ = 0.0f;
                fadeDuration_ = t->duration;
                next_ = {t->to, 0.0f};
                if (!Notify(next_, &StateMachineBehaviour::OnStateEnter)) return;
            } else {
                // A copy, because current_ is overwritten before the exit call. The new state
                // starts at 0 whatever time ran past the exit point.
                const Playing left = current_;
                current_ = {t->to, 0.0f};
                if (!Notify(left, &StateMachineBehaviour::OnStateExit)) return;
                if (!Notify(current_, &StateMachineBehaviour::OnStateEnter)) return;
            }
        } else if (!Notify(current_, &StateMachineBehaviour::OnStateUpdate)) {
            return;
        }
    }
    RunIKPass();
}

// Lets the behaviours on the object set their goals first and solves the limbs afterwards, so a
// goal set in OnAnimatorIK shows in the same frame.
void Animator::RunIKPass() {
    GameObject* go = gameObject();
    // A behaviour may add components from its call: walk a copy. The copy's storage is the
    // animator's own, taken for the pass so that a pass started from inside a call has its own.
    std::vector<Ref<Behaviour>> list;
    list.swap(ikReceivers_);
    list.clear();
    for (auto& c : go->components())
        if (auto* b = dynamic_cast<Behaviour*>(c.get())) list.emplace_back(b);
    for (auto& b : list) {
        // Checked before each call, since the one before may have destroyed or disabled this
        // animator.
        if (!IsAlive() || !isActiveAndEnabled()) break;
        if (b && b->isActiveAndEnabled()) b->OnAnimatorIK(0);
    }
    // Emptied before it is handed back: the storage is reused next frame without keeping
    // references to components.
    list.clear();
    if (IsAlive()) ikReceivers_.swap(list);
    if (IsAlive() && isActiveAndEnabled()) SolveRig();
}

// ---- the rig and its solver ---------------------------------------------------

namespace {

// The limbs' joint names, upper to end, in AvatarIKGoal order.
constexpr const char* kLimbJoints[4][3] = {{"LeftThigh", "LeftKnee", "LeftFoot"},
                                           {"RightThigh", "RightKnee", "RightFoot"},
                                           {"LeftShoulder", "LeftElbow", "LeftHand"},
                                           {"RightShoulder", "RightElbow", "RightHand"}};
// The hint that steers each limb's middle joint, in AvatarIKGoal order.
constexpr AvatarIKHint kLimbHints[4] = {AvatarIKHint::LeftKnee, AvatarIKHint::RightKnee,
                                        AvatarIKHint::LeftElbow, AvatarIKHint::RightElbow};

// Searches depth first, a child's whole subtree before its next sibling, and never matches `under`
// itself. An object with the right name but no Bone is passed over, though its children are still
// searched.
Transform* FindBone(Transform* under, std::string_view name) {
    for (Transform* child : under->children()) {
        if (child->gameObject()->name == name && child->GetComponent<Bone>()) return child;
        if (Transform* deeper = FindBone(child, name)) return deeper;
    }
    return nullptr;
}

// The shortest-arc rotation turning direction u onto direction v.
glm::quat FromTo(const glm::vec3& u, const glm::vec3& v) {
    // Neither vector may have zero length, as that cannot be normalized; the length checks in
    // Solve see to it.
    const glm::vec3 a = glm::normalize(u);
    const glm::vec3 b = glm::normalize(v);
    const float d = glm::dot(a, b);
    if (d < -0.999999f) {
        // Opposite: any axis across a will do.
        glm::vec3 axis = glm::cross(glm::vec3(1.0f, 0.0f, 0.0f), a);
        // When a lies along x the first cross product vanishes, and the y axis serves instead.
        if (glm::dot(axis, axis) < 1e-6f) axis = glm::cross(glm::vec3(0.0f, 1.0f, 0.0f), a);
        return glm::angleAxis(3.14159265358979f, glm::normalize(axis));
    }
    const glm::vec3 axis = glm::cross(a, b);
    // Cosine plus one and the sine-long axis normalize to the half-angle quaternion. For a right
    // angle that is 1 and 1, each becoming 0.707, the cosine and sine of 45 degrees. Near opposite
    // directions all four parts approach zero, hence the branch above.
    return glm::normalize(glm::quat(1.0f + d, axis.x, axis.y, axis.z));
}

// The part of v across the unit direction dir.
glm::vec3 Across(const glm::vec3& v, const glm::vec3& dir) {
    return v - dir * glm::dot(v, dir);
}

}  // namespace

// Works in world space in two turns: the upper bone is swung until the middle joint sits where the
// triangle wants it, then the middle one until the end lands on the line to the target. Bone
// lengths do not change, and the pole only chooses the side the joint bends to.
void TwoBoneIK::Solve(Transform& upper, Transform& middle, Transform& end, const glm::vec3& target,
                      const glm::vec3& pole) {
    const glm::vec3 a = upper.position();
    const glm::vec3 b = middle.position();
    const glm::vec3 c = end.position();
    const float upperLength = glm::length(b - a);
    const float lowerLength = glm::length(c - b);
    const glm::vec3 toTarget = target - a;
    const float reach = glm::length(toTarget);
    // Limbs or distances this short give no direction to work with and would divide by nearly
    // zero, so the pose is left alone.
    if (upperLength < 1e-5f || lowerLength < 1e-5f || reach < 1e-5f) return;
    const glm::vec3 dir = toTarget / reach;
    // Out of reach the limb straightens toward the target; too near, it folds as far as it can.
    const float d = std::clamp(reach, std::fabs(upperLength - lowerLength), upperLength + lowerLength);

    // The bend must be across the line to the target. A pole on that line gives nothing, so the
    // present bend is tried, then z, then x; the line cannot run along both axes, so one of them
    // works.
    glm::vec3 bend = Across(pole - a, dir);
    if (glm::dot(bend, bend) < 1e-10f) bend = Across(b - a, dir);
    if (glm::dot(bend, bend) < 1e-10f) bend = Across(glm::vec3(0.0f, 0.0f, 1.0f), dir);
    if (glm::dot(bend, bend) < 1e-10f) bend = Across(glm::vec3(1.0f, 0.0f, 0.0f), dir);
    bend = glm::normalize(bend);

    // The law of cosines gives the upper bone's angle off the line to the target.
    const float cosine =
        std::clamp((upperLength * upperLength + d * d - lowerLength * lowerLength) / (2.0f * upperLength * d),
                   -1.0f, 1.0f);
    const float sine = std::sqrt(std::max(0.0f, 1.0f - cosine * cosine));
    // With both bones 0.5 long and the target 0.8 away, the cosine is 0.8 and the sine 0.6: the
    // joint goes 0.4 along the line and 0.3 to the side.
    const glm::vec3 newMiddle = a + dir * (upperLength * cosine) + bend * (upperLength * sine);
    const glm::vec3 newEnd = a + dir * d;

    upper.SetRotation(FromTo(b - a, newMiddle - a) * upper.rotation());
    // Read again because turning the upper bone has carried both joints along; b and c are out of
    // date.
    const glm::vec3 movedMiddle = middle.position();
    const glm::vec3 movedEnd = end.position();
    if (glm::length(movedEnd - movedMiddle) < 1e-5f) return;
    middle.SetRotation(FromTo(movedEnd - movedMiddle, newEnd - movedMiddle) * middle.rotation());
}

std::string Bone::Validate() const {
    // The finite test is needed for NaN, which is not below zero. An empty text means the bone is
    // valid.
    if (!std::isfinite(length) || length < 0.0f) return "length must not be negative";
    if (!std::isfinite(radius) || radius < 0.0f) return "radius must not be negative";
    return {};
}

// True if at least one limb has all three joints; incomplete limbs are skipped and the others
// still work. The answer is remembered, so most frames cost only the check for lost bones.
bool Animator::FindRig() {
    // Searched once; again only when a bone the rig had has been destroyed.
    bool lostBone = false;
    for (const Limb& limb : limbs_)
        if (limb.found && (!limb.joints[0] || !limb.joints[1] || !limb.joints[2])) lostBone = true;
    if (rigSearched_ && !lostBone) return hasRig_;
    rigSearched_ = true;
    hasRig_ = false;
    for (size_t i = 0; i < limbs_.size(); ++i) {
        Limb& limb = limbs_[i];
        limb = Limb{};
        Transform* upper = FindBone(transform(), kLimbJoints[i][0]);
        // Each joint is sought below the one before it, so the three are known to form one chain.
        Transform* middle = upper ? FindBone(upper, kLimbJoints[i][1]) : nullptr;
        Transform* end = middle ? FindBone(middle, kLimbJoints[i][2]) : nullptr;
        if (!end) continue;
        limb.joints = {upper, middle, end};
        limb.found = true;
        hasRig_ = true;
    }
    return hasRig_;
}

void Animator::RestoreAnimatedPose(Limb& limb) {
    if (!limb.posed) return;
    limb.posed = false;
    for (size_t j = 0; j < 3; ++j) {
        Transform* joint = limb.joints[j].Get();
        if (!joint) continue;
        // A joint that something else posed since keeps that pose as its animated one.
        if (joint->localRotation() == limb.written[j]) joint->SetLocalRotation(limb.animated[j]);
    }
}

void Animator::SolveRig() {
    if (!FindRig()) return;
    for (size_t i = 0; i < limbs_.size(); ++i) {
        Limb& limb = limbs_[i];
        if (!limb.found) continue;
        RestoreAnimatedPose(limb);
        const Goal& goal = goals_[i];
        // Tested after the pose is restored, so a limb whose weights drop to zero goes back to its
        // animation and does not freeze where it was last put.
        if (goal.positionWeight <= 0.0f && goal.rotationWeight <= 0.0f) continue;
        Transform& upper = *limb.joints[0];
        Transform& middle = *limb.joints[1];
        Transform& end = *limb.joints[2];
        for (size_t j = 0; j < 3; ++j) limb.animated[j] = limb.joints[j]->localRotation();

        if (goal.positionWeight > 0.0f) {
            // The weight moves the target, not the result: at 0.25 the limb reaches for a point a
            // quarter of the way from the animated end to the goal. A hint weight of 0 makes the
            // pole the joint's present position, which keeps its bend.
            const glm::vec3 target = glm::mix(end.position(), goal.position, goal.positionWeight);
            const Hint& hint = hints_[static_cast<size_t>(kLimbHints[i])];
            const glm::vec3 pole = glm::mix(middle.position(), hint.position, hint.weight);
            TwoBoneIK::Solve(upper, middle, end, target, pole);
        }
        // Done after the position, because turning the upper bones swings the end along with them.
        if (goal.rotationWeight > 0.0f)
            end.SetRotation(MathUtil::Slerp(end.rotation(), goal.rotation, goal.rotationWeight));

        // Read back from the joints, not computed, so the exact comparison in RestoreAnimatedPose
        // holds unless something else has turned the joint.
        for (size_t j = 0; j < 3; ++j) limb.written[j] = limb.joints[j]->localRotation();
        limb.posed = true;
    }
}

// Positions are in world space, like the joint positions they are blended with. Goals and weights
// are not cleared after a solve, so they hold until set again.
void Animator::SetIKPosition(AvatarIKGoal goal, const glm::vec3& position) {
    goals_[static_cast<size_t>(goal)].position = position;
}
void Animator::SetIKRotation(AvatarIKGoal goal, const glm::quat& rotation) {
    goals_[static_cast<size_t>(goal)].rotation = rotation;
}
void Animator::SetIKPositionWeight(AvatarIKGoal goal, float weight) {
    // Kept within 0 to 1, so the blend in SolveRig cannot overshoot the goal.
    goals_[static_cast<size_t>(goal)].positionWeight = std::clamp(weight, 0.0f, 1.0f);
}
void Animator::SetIKRotationWeight(AvatarIKGoal goal, float weight) {
    goals_[static_cast<size_t>(goal)].rotationWeight = std::clamp(weight, 0.0f, 1.0f);
}
glm::vec3 Animator::GetIKPosition(AvatarIKGoal goal) const {
    return goals_[static_cast<size_t>(goal)].position;
}
glm::quat Animator::GetIKRotation(AvatarIKGoal goal) const {
    return goals_[static_cast<size_t>(goal)].rotation;
}
float Animator::GetIKPositionWeight(AvatarIKGoal goal) const {
    return goals_[static_cast<size_t>(goal)].positionWeight;
}
float Animator::GetIKRotationWeight(AvatarIKGoal goal) const {
    return goals_[static_cast<size_t>(goal)].rotationWeight;
}
void Animator::SetIKHintPosition(AvatarIKHint hint, const glm::vec3& position) {
    hints_[static_cast<size_t>(hint)].position = position;
}
void Animator::SetIKHintPositionWeight(AvatarIKHint hint, float weight) {
    hints_[static_cast<size_t>(hint)].weight = std::clamp(weight, 0.0f, 1.0f);
}
glm::vec3 Animator::GetIKHintPosition(AvatarIKHint hint) const {
    return hints_[static_cast<size_t>(hint)].position;
}
float Animator::GetIKHintPositionWeight(AvatarIKHint hint) const {
    return hints_[static_cast<size_t>(hint)].weight;
}

// Signs up once, for the animator's whole life; there is no matching removal, as the system drops
// dead references itself. The system must be installed before this runs.
void Animator::Awake() {
    if (auto* system = engine().GetService<AnimationSystem>()) {
        system->Add(this);
    } else {
        Log::Error("Animator on " + gameObject()->Path() +
                   ": no animation system is set up, it will not play");
    }
}

void Animator::OnEnable() {
    // Enabling again starts over from the default state at the next Advance and drops a fade under
    // way. Parameter values stay, since nothing is rebuilt.
    restart_ = true;
}

// ---- the system ---------------------------------------------------------------

void AnimationSystem::Install(Engine& engine) {
    auto system = std::make_shared<AnimationSystem>();
    engine.SetService<AnimationSystem>(system);
    Engine* raw = &engine;
    // The callback shares ownership of the system and so keeps it alive, but holds the engine as a
    // plain pointer, which must outlive the binding.
    engine.BindSystem(FrameSystem::Animation, [raw, system] { system->Advance(raw->Clock().deltaTime()); });
}

void AnimationSystem::Add(Animator* animator) {
    animators_.emplace_back(animator);
}

void AnimationSystem::Advance(float dt) {
    // Dead references are removed only here, before the walk, so that the indices below stay put.
    animators_.erase(
        std::remove_if(animators_.begin(), animators_.end(), [](const Ref<Animator>& a) { return !a; }),
        animators_.end());
    // Animators that wake during the pass start next frame.
    const size_t n = animators_.size();
    // By index, since an Add from inside a state's call can move the vector's storage and would
    // leave an iterator dangling.
    for (size_t i = 0; i < n; ++i) {
        Animator* a = animators_[i].Get();
        // Asked at each turn, because an animator earlier in the list may have disabled or
        // destroyed this one in the same pass.
        if (a && a->isActiveAndEnabled()) a->Advance(dt);
    }
}

Cursor FieldCodec<std::shared_ptr<const AnimatorController>>::Navigate(
    std::shared_ptr<const AnimatorController>& v) {
    // The cursor is made over the dumped JSON, so it walks the description and not the parsed
    // states.
    return Cursor::OfValue(Dump(v));
}

Json FieldCodec<std::shared_ptr<const AnimatorController>>::Dump(
    const std::shared_ptr<const AnimatorController>& v) {
    // Gives the JSON the controller was parsed from, so fields left out there stay out and no
    // defaults are written in. Null pairs with the null that Load accepts.
    return v ? v->source : Json(nullptr);
}
