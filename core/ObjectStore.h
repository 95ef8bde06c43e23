// The engine's objects: their memory, the scene roots in order and the tag index.
// The store finds and frees; waking, hiding and destroying calls are the engine's.
#pragma once
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

class Component;
class GameObject;
struct TypeInfo;

class ObjectStore {
public:
    ObjectStore();
    ~ObjectStore();
    ObjectStore(const ObjectStore&) = delete;
    ObjectStore& operator=(const ObjectStore&) = delete;

    // Takes a new object; a root joins the end of the roots.
    GameObject* Add(std::unique_ptr<GameObject> object, bool root);
    void AddRoot(GameObject* object);
    void RemoveRoot(GameObject* object);
    void Retag(GameObject* object, const std::string& oldTag);
    // A destroyed object leaves its tag list at the next Free, in one pass for all of them.
    void ForgetTag(GameObject* object);
    // Frees destroyed objects (each already unlinked from its parent, or one of goneRoots).
    void Free(std::vector<GameObject*>& goneRoots);
    void Clear();

    size_t Count() const { return pool_.size(); }
    const std::vector<GameObject*>& Roots() const { return roots_; }

    GameObject* FindByPath(std::string_view path) const;
    GameObject* Find(std::string_view nameOrPath) const;
    GameObject* FindWithTag(std::string_view tag) const;
    std::vector<GameObject*> FindGameObjectsWithTag(std::string_view tag) const;
    void WalkHierarchy(const std::function<bool(GameObject*)>& visit) const;
    Component* FindComponentByType(const TypeInfo& type, bool includeInactive) const;

private:
    void DropForgottenTags();

    std::vector<std::unique_ptr<GameObject>> pool_;
    std::vector<GameObject*> roots_;
    std::unordered_map<std::string, std::vector<GameObject*>> tagIndex_;
    // Objects destroyed since the last flush, with the tag list that still holds them.
    using TagDrop = std::pair<std::vector<GameObject*>*, GameObject*>;
    std::vector<TagDrop> tagDrops_;
};
