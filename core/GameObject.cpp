// Scene objects: tags, activation and attaching components.
#include "core/GameObject.h"

#include "core/Engine.h"
#include "core/Transform.h"
#include "core/TypeRegistry.h"

// Builds scene objects and keeps their tag, active flags and component list in step with the
// engine. The constructor puts the Transform first in the list directly, while both ways of adding
// a component end in Attach, which hands behaviours to the engine. Tag and activity changes update
// the object's own field first and then notify the engine.
GameObject::GameObject(Engine& engine, std::string n) : name(std::move(n)), engine_(&engine) {
    auto t = std::make_unique<Transform>();
    t->gameObject_ = this;
    t->type_ = TypeRegistry::Find(typeid(Transform));
    transform_ = t.get();
    components_.push_back(std::move(t));
}

GameObject::~GameObject() = default;

void GameObject::SetTag(std::string_view tag) {
    if (tag == tag_) return;
    // Copied before the overwrite because IndexTag needs the tag the object had until now.
    const std::string old = tag_;
    tag_ = std::string(tag);
    if (IsAlive()) engine_->IndexTag(this, old);
}

void GameObject::SetActiveAsleep(const SceneBuildKey&, bool active) {
    activeSelf_ = active;
    const Transform* parent = transform_->parent();
    // Reads only the direct parent's flag and does not touch children, so parents must be set
    // first. An active object under an inactive parent gets activeSelf_ true but
    // activeInHierarchy_ false.
    activeInHierarchy_ = active && (!parent || parent->gameObject()->activeInHierarchy_);
}

void GameObject::SetActive(bool active) {
    if (active == activeSelf_ || !IsAlive()) return;
    activeSelf_ = active;
    engine_->OnHierarchyActiveChanged(this);
}

std::string GameObject::Path() const {
    std::string path;
    for (const Transform* t = transform_; t; t = t->parent()) path = "/" + t->gameObject()->name + path;
    return path;
}

Component* GameObject::AddComponent(const TypeInfo& type) {
    if (!type.create) return nullptr;
    return Attach(type.create(), &type, type.phases);
}

Component* GameObject::GetComponentByTypeName(std::string_view typeName) const {
    const TypeInfo* wanted = TypeRegistry::Find(typeName);
    if (!wanted) return nullptr;
    for (auto& c : components_)
        if (c->IsAlive() && c->Type() && c->Type()->IsA(*wanted)) return c.get();
    return nullptr;
}

const TypeInfo* GameObject::RegisteredType(const std::type_info& type) {
    return TypeRegistry::Find(std::type_index(type));
}

Component* GameObject::Attach(std::unique_ptr<Component> component, const TypeInfo* type, uint32_t phases) {
    Component* c = component.get();
    c->gameObject_ = this;
    c->type_ = type;
    components_.push_back(std::move(component));
    if (auto* b = dynamic_cast<Behaviour*>(c)) {
        // Set before Register and RefreshLive, so the engine meets a behaviour with its owner,
        // type and phases filled in.
        b->phases_ = phases;
        engine_->Register(b);
        engine_->RefreshLive(b, true);
    }
    return c;
}
