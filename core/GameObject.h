// GameObject: a scene object with a name, tag, layer, active flag, its
// Transform and the components it owns.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <typeinfo>
#include <vector>

#include "core/Object.h"

class Component;
class Transform;
class Engine;
class SceneBuildKey;
struct TypeInfo;
class GameObject;

template <class T>
constexpr uint32_t PhasesOf();

// Lets the templates below walk children without needing Transform complete.
const std::vector<Transform*>& ChildrenOf(const Transform* transform);
GameObject* OwnerOf(const Transform* transform);

class GameObject : public Object {
public:
    ~GameObject() override;

    std::string name;
    int layer = 0;

    const std::string& tag() const { return tag_; }
    void SetTag(std::string_view tag);
    bool CompareTag(std::string_view tag) const { return tag_ == tag; }

    bool activeSelf() const { return activeSelf_; }
    bool activeInHierarchy() const { return activeInHierarchy_; }
    void SetActive(bool active);

    Transform* transform() const { return transform_; }
    Engine& engine() const { return *engine_; }
    bool keptAlive() const { return keptAlive_; }
    // Made by a loader that has not woken it yet: not found, gets no calls.
    bool building() const { return building_; }
    // The loader sets the active flag of an object it builds asleep, without calls.
    void SetActiveAsleep(const SceneBuildKey&, bool active);
    // Path from the scene root, "/A/B".
    std::string Path() const;

    template <class T>
    T* AddComponent();
    Component* AddComponent(const TypeInfo& type);

    template <class T>
    T* GetComponent() const;
    template <class T>
    std::vector<T*> GetComponents() const;
    template <class T>
    T* GetComponentInChildren(bool includeInactive = false) const;
    template <class T>
    std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const;
    Component* GetComponentByTypeName(std::string_view typeName) const;
    const std::vector<std::unique_ptr<Component>>& components() const { return components_; }

private:
    friend class Engine;
    friend class Component;
    friend class Behaviour;
    friend class Transform;
    GameObject(Engine& engine, std::string name);
    Component* Attach(std::unique_ptr<Component> component, const TypeInfo* type, uint32_t phases);
    // The registration of a class, or null; out of line so that this header needs no registry.
    static const TypeInfo* RegisteredType(const std::type_info& type);
    template <class T>
    void CollectInChildren(std::vector<T*>& out, bool includeInactive, bool firstOnly) const;

    Engine* engine_;
    Transform* transform_ = nullptr;
    std::string tag_ = "Untagged";
    bool activeSelf_ = true;
    bool activeInHierarchy_ = true;
    bool keptAlive_ = false;
    bool building_ = false;  // created by a loader that has not activated it yet
    std::vector<std::unique_ptr<Component>> components_;
};

// The templates below call into components; Component.h in turn needs this class.
#include "core/Component.h"

template <class T>
T* GameObject::GetComponent() const {
    for (auto& c : components_)
        if (auto* t = dynamic_cast<T*>(c.get()); t && c->IsAlive()) return t;
    return nullptr;
}

template <class T>
std::vector<T*> GameObject::GetComponents() const {
    std::vector<T*> out;
    for (auto& c : components_)
        if (auto* t = dynamic_cast<T*>(c.get()); t && c->IsAlive()) out.push_back(t);
    return out;
}

template <class T>
T* GameObject::AddComponent() {
    return static_cast<T*>(Attach(std::make_unique<T>(), RegisteredType(typeid(T)), PhasesOf<T>()));
}

template <class T>
void GameObject::CollectInChildren(std::vector<T*>& out, bool includeInactive, bool firstOnly) const {
    if (!includeInactive && !activeInHierarchy_) return;
    for (auto& c : components_) {
        if (auto* t = dynamic_cast<T*>(c.get()); t && c->IsAlive()) {
            out.push_back(t);
            if (firstOnly) return;
        }
    }
    for (Transform* child : ChildrenOf(transform_)) {
        OwnerOf(child)->CollectInChildren(out, includeInactive, firstOnly);
        if (firstOnly && !out.empty()) return;
    }
}

template <class T>
T* GameObject::GetComponentInChildren(bool includeInactive) const {
    std::vector<T*> out;
    CollectInChildren(out, includeInactive, true);
    return out.empty() ? nullptr : out.front();
}

template <class T>
std::vector<T*> GameObject::GetComponentsInChildren(bool includeInactive) const {
    std::vector<T*> out;
    CollectInChildren(out, includeInactive, false);
    return out;
}
