// Component: anything attached to a scene object. Behaviour adds the enabled
// flag and the lifecycle calls the engine makes; game components derive from it.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

#include "core/Object.h"
#include "core/Ref.h"
#include "core/Routine.h"

class GameObject;
class Transform;
class Engine;
class SceneBuildKey;
struct TypeInfo;
class Collider;
struct Collision;
struct ControllerColliderHit;

class Component : public Object {
public:
    ~Component() override = default;

    GameObject* gameObject() const { return gameObject_; }
    Transform* transform() const;
    Engine& engine() const;
    // The registered type, or null for a class that was never registered.
    const TypeInfo* Type() const { return type_; }
    std::string TypeName() const;

    template <class T>
    T* GetComponent() const;

    // Checks that need more than one field (or a sibling component) once the
    // object's components have loaded from a scene file; a non-empty answer
    // is the load error, reported at this component's place. References to
    // other objects are not resolved yet at that point.
    virtual std::string Validate() const { return {}; }

private:
    friend class GameObject;
    friend class Engine;
    GameObject* gameObject_ = nullptr;
    const TypeInfo* type_ = nullptr;
};

// Which per-phase calls a behaviour class overrides; the engine only lists a
// behaviour for the phases it takes part in.
enum PhaseBits : uint32_t {
    kPhaseUpdate = 1u << 0,
    kPhaseFixedUpdate = 1u << 1,
    kPhaseLateUpdate = 1u << 2,
    kPhaseGui = 1u << 3,
    kPhaseAll = 0xffffffffu,
};

class Behaviour : public Component {
public:
    bool enabled() const { return enabled_; }
    void SetEnabled(bool value);
    // Enabled and its object active in the hierarchy, and not destroyed.
    bool isActiveAndEnabled() const { return live_; }

    // Lifecycle calls, in the order the engine makes them.
    virtual void Awake() {}
    virtual void OnEnable() {}
    virtual void OnDisable() {}
    virtual void Start() {}
    virtual void FixedUpdate() {}
    virtual void Update() {}
    virtual void LateUpdate() {}
    virtual void OnGUI() {}
    virtual void OnDestroy() {}

    // Physics messages: both objects of a pair hear about it.
    virtual void OnTriggerEnter(Collider& other) {}
    virtual void OnTriggerStay(Collider& other) {}
    virtual void OnTriggerExit(Collider& other) {}
    virtual void OnCollisionEnter(const Collision& collision) {}
    virtual void OnControllerColliderHit(const ControllerColliderHit& hit) {}
    // Animation: the inverse-kinematics pass of the object's animation controller.
    virtual void OnAnimatorIK(int layerIndex) {}

    // Timed routines. The first step runs inside this call.
    void StartRoutine(Routine routine);
    void StopAllRoutines();

    // Delayed calls of this component's own registered operations, by name.
    void Invoke(std::string_view operation, float delay);
    void InvokeRepeating(std::string_view operation, float delay, float rate);
    void CancelInvoke(std::string_view operation);
    void CancelInvoke();
    bool IsInvoking(std::string_view operation) const;

    // The loader sets the enabled flag of a component it builds asleep, without calls.
    void SetEnabledAsleep(const SceneBuildKey&, bool enabled) { enabled_ = enabled; }

private:
    friend class Engine;
    friend class GameObject;
    bool enabled_ = true;
    bool live_ = false;
    bool awoken_ = false;
    bool started_ = false;
    bool startQueued_ = false;
    uint32_t phases_ = 0;
};

// Which phases a component class takes part in, from the calls it overrides.
template <class T>
constexpr uint32_t PhasesOf() {
    if constexpr (!std::is_base_of_v<Behaviour, T>) {
        return 0;
    } else {
        uint32_t m = 0;
        if constexpr (!std::is_same_v<decltype(&T::Update), decltype(&Behaviour::Update)>) m |= kPhaseUpdate;
        if constexpr (!std::is_same_v<decltype(&T::FixedUpdate), decltype(&Behaviour::FixedUpdate)>)
            m |= kPhaseFixedUpdate;
        if constexpr (!std::is_same_v<decltype(&T::LateUpdate), decltype(&Behaviour::LateUpdate)>)
            m |= kPhaseLateUpdate;
        if constexpr (!std::is_same_v<decltype(&T::OnGUI), decltype(&Behaviour::OnGUI)>) m |= kPhaseGui;
        return m;
    }
}

#include "core/GameObject.h"

template <class T>
T* Component::GetComponent() const {
    return gameObject_ ? gameObject_->GetComponent<T>() : nullptr;
}
