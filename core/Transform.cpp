// Placement maths and the parent/child links.
#include "core/Transform.h"

#include <algorithm>
#include <cmath>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtx/quaternion.hpp>

#include "core/Engine.h"
#include "core/MathUtil.h"

// Holds a tree of placements in which the local values are stored and the world values are a
// cache. A setter stores a local value and marks the transform and its subtree stale, telling
// their watchers; the next world read calls Refresh, which first brings the parents up to date.
// World-space setters such as SetPosition convert into the parent's space and go through the local
// setters. SetParent keeps the child lists and the engine's list of roots in step.
const std::vector<Transform*>& ChildrenOf(const Transform* t) {
    return t->children();
}
GameObject* OwnerOf(const Transform* t) {
    return t->gameObject();
}

Transform* Transform::GetChild(int index) const {
    if (index < 0 || index >= static_cast<int>(children_.size())) return nullptr;
    return children_[static_cast<size_t>(index)];
}

// Counts among the parent's children, or among the engine's roots when there is no parent; -1
// means that list does not hold it.
int Transform::GetSiblingIndex() const {
    if (parent_) {
        auto it = std::find(parent_->children_.begin(), parent_->children_.end(), this);
        return it == parent_->children_.end() ? -1 : static_cast<int>(it - parent_->children_.begin());
    }
    const auto& roots = gameObject()->engine().Roots();
    auto it = std::find(roots.begin(), roots.end(), gameObject());
    return it == roots.end() ? -1 : static_cast<int>(it - roots.begin());
}

// Follows the first live child that bears each name, without going back to try a later twin.
// "Arm/Hand" looks for Arm here, then for Hand below it. An empty path gives this transform
// itself, and a level without a match gives null.
Transform* Transform::Find(std::string_view path) const {
    const Transform* cur = this;
    while (!path.empty() && cur) {
        const size_t slash = path.find('/');
        const std::string_view part = path.substr(0, slash);
        const Transform* next = nullptr;
        for (Transform* c : cur->children_)
            if (c->IsAlive() && c->gameObject()->name == part) {
                next = c;
                break;
            }
        cur = next;
        path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
    }
    return const_cast<Transform*>(cur);
}

Transform* Transform::root() {
    Transform* t = this;
    while (t->parent_) t = t->parent_;
    return t;
}

void Transform::DetachFromParent() {
    if (!parent_) return;
    auto& c = parent_->children_;
    c.erase(std::remove(c.begin(), c.end(), this), c.end());
    parent_ = nullptr;
    MarkStale();
}

namespace {
// One counter for every transform: a version handed out once is never handed out
// again, so a watcher's saved number cannot match after a change by coincidence.
uint64_t NextVersion() {
    // Counting starts at 1, so a refreshed transform differs from the initial version_ of 0.
    static uint64_t counter = 0;
    return ++counter;
}
}  // namespace

Transform::~Transform() {
    if (watcher_) watcher_->TransformGone(*this);
}

void Transform::MarkStale() {
    if (stale_) return;
    stale_ = true;
    if (watcher_) watcher_->WorldPlacementChanged(*this);
    for (Transform* c : children_) c->MarkStale();
}

void Transform::Refresh() const {
    const glm::mat4 local = LocalMatrix();
    if (parent_) {
        // LocalToWorld refreshes the parent, so this must come before the two lines that read the
        // parent's cached rotation and scale directly. An unrotated parent at x 10 with scale 2
        // puts a child at local x 1 at world x 12.
        world_ = parent_->LocalToWorld() * local;
        worldRotation_ = parent_->worldRotation_ * localRotation_;
        worldScale_ = parent_->worldScale_ * localScale_;
    } else {
        world_ = local;
        worldRotation_ = localRotation_;
        worldScale_ = localScale_;
    }
    version_ = NextVersion();
    stale_ = false;
}

void Transform::SetLocalPosition(const glm::vec3& p) {
    localPosition_ = p;
    MarkStale();
}
void Transform::SetLocalRotation(const glm::quat& r) {
    localRotation_ = r;
    MarkStale();
}
void Transform::SetLocalScale(const glm::vec3& s) {
    localScale_ = s;
    MarkStale();
}
void Transform::SetLocalPositionAndRotation(const glm::vec3& p, const glm::quat& r) {
    localPosition_ = p;
    localRotation_ = r;
    MarkStale();
}

void Transform::SetParent(Transform* newParent, bool keepWorld) {
    if (newParent == parent_ || newParent == this) return;
    for (Transform* p = newParent; p; p = p->parent_)
        if (p == this) return;  // would make a cycle
    // Copied before the links change; afterwards these calls would answer for the new parent.
    const glm::vec3 worldPos = position();
    const glm::quat worldRot = rotation();
    const glm::vec3 worldScale = lossyScale();
    Engine& engine = gameObject()->engine();
    if (!parent_) engine.RootRemoved(gameObject());
    DetachFromParent();
    parent_ = newParent;
    // A former root needs this mark, because DetachFromParent returns early without a parent; for
    // a former child it matters if something read world values since the detach.
    MarkStale();
    if (parent_) {
        parent_->children_.push_back(this);
    } else {
        engine.RootAdded(gameObject());
    }
    if (keepWorld) {
        SetPosition(worldPos);
        SetRotation(worldRot);
        // World scale is the parent's times the local one, so it is divided out: 2 under a parent
        // of 4 gives 0.5. The floor avoids dividing by a zero scale.
        const glm::vec3 ps = parent_ ? parent_->lossyScale() : glm::vec3(1.0f);
        SetLocalScale(worldScale / glm::max(ps, glm::vec3(1e-6f)));
    }
    engine.OnHierarchyActiveChanged(gameObject());
}

glm::mat4 Transform::LocalMatrix() const {
    // With this order of products a point is scaled, then rotated, then moved.
    glm::mat4 m = glm::translate(glm::mat4(1.0f), localPosition_);
    m *= glm::mat4_cast(localRotation_);
    return glm::scale(m, localScale_);
}

void Transform::SetPosition(const glm::vec3& world) {
    SetLocalPosition(parent_ ? glm::vec3(glm::inverse(parent_->LocalToWorld()) * glm::vec4(world, 1.0f))
                             : world);
}

void Transform::SetRotation(const glm::quat& world) {
    // World rotation is parent * local, so local is inverse(parent) * world; quaternion products
    // do not commute, so the order matters.
    SetLocalRotation(parent_ ? glm::inverse(parent_->rotation()) * world : world);
}

glm::vec3 Transform::localEulerAngles() const {
    return MathUtil::EulerFromQuat(localRotation_);
}
void Transform::SetLocalEulerAngles(const glm::vec3& d) {
    SetLocalRotation(MathUtil::QuatFromEuler(d));
}
glm::vec3 Transform::eulerAngles() const {
    return MathUtil::EulerFromQuat(rotation());
}
void Transform::SetEulerAngles(const glm::vec3& d) {
    SetRotation(MathUtil::QuatFromEuler(d));
}

glm::vec3 Transform::forward() const {
    return rotation() * glm::vec3(0, 0, 1);
}
glm::vec3 Transform::right() const {
    return rotation() * glm::vec3(1, 0, 0);
}
glm::vec3 Transform::up() const {
    return rotation() * glm::vec3(0, 1, 0);
}

glm::vec3 Transform::TransformPoint(const glm::vec3& p) const {
    return glm::vec3(LocalToWorld() * glm::vec4(p, 1.0f));
}
glm::vec3 Transform::InverseTransformPoint(const glm::vec3& p) const {
    return glm::vec3(glm::inverse(LocalToWorld()) * glm::vec4(p, 1.0f));
}
glm::vec3 Transform::TransformDirection(const glm::vec3& d) const {
    return rotation() * d;
}

void Transform::Translate(const glm::vec3& delta, bool worldSpace) {
    SetPosition(position() + (worldSpace ? delta : rotation() * delta));
}

void Transform::Rotate(const glm::vec3& euler, bool worldSpace) {
    const glm::quat r = MathUtil::QuatFromEuler(euler);
    // Multiplying on the left turns about the world axes, on the right about the transform's own
    // axes.
    if (worldSpace) {
        SetRotation(r * rotation());
    } else {
        SetLocalRotation(localRotation_ * r);
    }
}

void Transform::LookAt(const glm::vec3& target, const glm::vec3& worldUp) {
    const glm::vec3 f = target - position();
    // f is compared by its squared length, so a target closer than 1e-6 units gives no usable
    // direction and the rotation is left alone.
    if (glm::dot(f, f) < 1e-12f) return;
    SetRotation(MathUtil::LookRotation(f, worldUp));
}
