// Object memory, roots and the tag index, and the lookups over them.
#include "core/ObjectStore.h"

#include <algorithm>

#include "core/GameObject.h"
#include "core/Transform.h"
#include "core/TypeRegistry.h"

// Owns the game objects in pool_, while roots_ and tagIndex_ hold plain pointers to them, and
// finds them by path, name, tag or component type. Removal has two stages: ForgetTag queues a tag
// entry, and Free later drops the queued entries, then the gone roots, and last the memory, so
// neither list outlives what it points to. Dead objects can stay listed in between, which is why
// lookups test IsAlive; they also pass over objects still building. Searches by name and type
// share WalkHierarchy.
ObjectStore::ObjectStore() = default;
// Defined here because unique_ptr needs the complete GameObject type to delete the pool's objects.
ObjectStore::~ObjectStore() = default;

GameObject* ObjectStore::Add(std::unique_ptr<GameObject> object, bool root) {
    GameObject* raw = object.get();
    pool_.push_back(std::move(object));
    if (root) roots_.push_back(raw);
    // Files the object under the tag it has now; a later change must go through Retag to keep the
    // index true.
    tagIndex_[raw->tag()].push_back(raw);
    return raw;
}

void ObjectStore::AddRoot(GameObject* go) {
    // Adding a root twice keeps its first place.
    if (std::find(roots_.begin(), roots_.end(), go) == roots_.end()) roots_.push_back(go);
}

void ObjectStore::RemoveRoot(GameObject* go) {
    roots_.erase(std::remove(roots_.begin(), roots_.end(), go), roots_.end());
}

// Call after the object has its new tag: oldTag says which list to leave, go->tag() which to join.
void ObjectStore::Retag(GameObject* go, const std::string& oldTag) {
    auto it = tagIndex_.find(oldTag);
    if (it != tagIndex_.end()) {
        // Objects are retagged mostly just after they are made, so look from the newest end.
        auto& v = it->second;
        auto pos = std::find(v.rbegin(), v.rend(), go);
        // A reverse iterator's base() is one element further on, so it is advanced first: for a
        // match on the last entry, next(pos).base() is end() - 1.
        if (pos != v.rend()) v.erase(std::next(pos).base());
    }
    tagIndex_[go->tag()].push_back(go);
}

void ObjectStore::ForgetTag(GameObject* go) {
    // One search per object made unloading a big scene quadratic; lookups skip it meanwhile.
    if (auto it = tagIndex_.find(go->tag()); it != tagIndex_.end()) tagDrops_.emplace_back(&it->second, go);
}

void ObjectStore::DropForgottenTags() {
    if (tagDrops_.empty()) return;
    // std::less gives a total order over unrelated pointers, which plain < does not promise.
    const std::less<const void*> before;
    auto byObject = [&before](const TagDrop& a, const TagDrop& b) { return before(a.second, b.second); };
    std::sort(tagDrops_.begin(), tagDrops_.end(), [&](const TagDrop& a, const TagDrop& b) {
        return a.first != b.first ? before(a.first, b.first) : byObject(a, b);
    });
    // Sorting put drops for the same list side by side, so each run is one list: (A, x), (A, y),
    // (B, z) takes one pass over A and one over B. Within a run the objects are sorted too, as the
    // binary search needs.
    for (auto first = tagDrops_.begin(); first != tagDrops_.end();) {
        std::vector<GameObject*>* list = first->first;
        auto last =
            std::find_if(first, tagDrops_.end(), [list](const TagDrop& d) { return d.first != list; });
        auto dropped = [&](GameObject* go) {
            return std::binary_search(first, last, TagDrop{list, go}, byObject);
        };
        list->erase(std::remove_if(list->begin(), list->end(), dropped), list->end());
        first = last;
    }
    tagDrops_.clear();
}

void ObjectStore::Free(std::vector<GameObject*>& goneRoots) {
    DropForgottenTags();  // before any memory goes
    if (!goneRoots.empty()) {
        // One pass over the roots: one search per root made unloading a flat scene quadratic.
        const std::less<const void*> before;
        // Sorts the caller's own vector, so its order changes.
        std::sort(goneRoots.begin(), goneRoots.end(), before);
        auto gone = [&](GameObject* r) {
            return std::binary_search(goneRoots.begin(), goneRoots.end(), r, before);
        };
        roots_.erase(std::remove_if(roots_.begin(), roots_.end(), gone), roots_.end());
    }
    // Every destroyed object is in a destroyed subtree that has been unlinked: all of them go.
    pool_.erase(std::remove_if(pool_.begin(), pool_.end(), [](const auto& go) { return !go->IsAlive(); }),
                pool_.end());
}

void ObjectStore::Clear() {
    // The queue points into the index, so it goes first; the objects go last, after the lists that
    // point to them.
    tagDrops_.clear();
    tagIndex_.clear();
    roots_.clear();
    pool_.clear();
}

GameObject* ObjectStore::FindByPath(std::string_view path) const {
    if (!path.empty() && path.front() == '/') path.remove_prefix(1);
    if (path.empty()) return nullptr;
    const size_t slash = path.find('/');
    const std::string_view rootName = path.substr(0, slash);
    // "/A/B/C" looks for a root "A" and then "B/C" below it. Roots may share a name, so when one
    // lacks the rest of the path the next is tried.
    for (GameObject* r : roots_) {
        if (!r->IsAlive() || r->building() || r->name != rootName) continue;
        if (slash == std::string_view::npos) return r;
        if (Transform* t = r->transform()->Find(path.substr(slash + 1))) return t->gameObject();
    }
    return nullptr;
}

GameObject* ObjectStore::Find(std::string_view nameOrPath) const {
    if (nameOrPath.find('/') != std::string_view::npos) {
        GameObject* go = FindByPath(nameOrPath);
        // An inactive match gives null; no other object with the same path is tried.
        return go && go->activeInHierarchy() ? go : nullptr;
    }
    GameObject* found = nullptr;
    WalkHierarchy([&](GameObject* go) {
        if (go->activeInHierarchy() && go->name == nameOrPath) found = go;
        return found != nullptr;
    });
    return found;
}

GameObject* ObjectStore::FindWithTag(std::string_view tag) const {
    auto it = tagIndex_.find(std::string(tag));
    if (it == tagIndex_.end()) return nullptr;
    // The list is in tagging order, so the object that has held the tag longest wins among the
    // active ones.
    for (GameObject* go : it->second)
        if (go->IsAlive() && go->activeInHierarchy() && !go->building()) return go;
    return nullptr;
}

std::vector<GameObject*> ObjectStore::FindGameObjectsWithTag(std::string_view tag) const {
    std::vector<GameObject*> out;
    auto it = tagIndex_.find(std::string(tag));
    if (it == tagIndex_.end()) return out;
    for (GameObject* go : it->second)
        if (go->IsAlive() && go->activeInHierarchy() && !go->building()) out.push_back(go);
    return out;
}

// Visits parents before children, depth first, until visit returns true. The stack holds plain
// pointers, so visit must not free objects.
void ObjectStore::WalkHierarchy(const std::function<bool(GameObject*)>& visit) const {
    std::vector<GameObject*> stack;
    // Pushed in reverse so that the first root, and below it the first child, is popped first.
    for (auto it = roots_.rbegin(); it != roots_.rend(); ++it) stack.push_back(*it);
    while (!stack.empty()) {
        GameObject* go = stack.back();
        stack.pop_back();
        // Skipping an object here skips everything below it too.
        if (!go->IsAlive() || go->building()) continue;
        if (visit(go)) return;
        const auto& ch = go->transform()->children();
        for (auto it = ch.rbegin(); it != ch.rend(); ++it) stack.push_back((*it)->gameObject());
    }
}

Component* ObjectStore::FindComponentByType(const TypeInfo& type, bool includeInactive) const {
    Component* found = nullptr;
    WalkHierarchy([&](GameObject* go) {
        // False means carry on, so the walk still goes down to this object's children.
        if (!includeInactive && !go->activeInHierarchy()) return false;
        for (auto& c : go->components())
            if (c->IsAlive() && c->Type() && c->Type()->IsA(type)) {
                found = c.get();
                return true;
            }
        return false;
    });
    return found;
}
