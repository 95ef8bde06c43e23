// Component accessors and the behaviour calls that forward to the engine.
#include "core/Component.h"

#include "core/Engine.h"
#include "core/Transform.h"

// Forwards behaviour calls to the engine of the object the component sits on, passing the
// behaviour along as owner. transform() answers null for a component without an object, but
// engine() dereferences it, so calls that go through engine() need an attached component.
Transform* Component::transform() const {
    return gameObject_ ? gameObject_->transform() : nullptr;
}
Engine& Component::engine() const {
    return gameObject_->engine();
}
std::string Component::TypeName() const {
    return type_ ? type_->name : std::string("(unregistered)");
}

// The flag changes before RefreshLive reads it, and Awake, OnEnable or OnDisable may run inside
// this call. A destroyed behaviour just records the flag.
void Behaviour::SetEnabled(bool value) {
    if (value == enabled_) return;
    enabled_ = value;
    if (IsAlive()) engine().RefreshLive(this, true);
}

void Behaviour::StartRoutine(Routine routine) {
    engine().StartRoutine(this, std::move(routine));
}
void Behaviour::StopAllRoutines() {
    engine().StopRoutines(this);
}
void Behaviour::Invoke(std::string_view op, float delay) {
    engine().Invoke(this, op, delay, -1.0f);
}
void Behaviour::InvokeRepeating(std::string_view op, float delay, float rate) {
    engine().Invoke(this, op, delay, rate);
}
void Behaviour::CancelInvoke(std::string_view op) {
    engine().CancelInvoke(this, op);
}
// The empty name stands for every operation of this behaviour.
void Behaviour::CancelInvoke() {
    engine().CancelInvoke(this, {});
}
bool Behaviour::IsInvoking(std::string_view op) const {
    return engine().IsInvoking(this, op);
}
