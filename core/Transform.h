// Transform: a scene object's placement: local position, rotation and scale,
// its parent and ordered children, and the world values derived from them.
#pragma once
#include <cstdint>
#include <glm/gtc/quaternion.hpp>
#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>
#include <vector>

#include "core/Component.h"

class Transform;

// Told when a transform's world placement goes stale (it, one above it, or its parent link
// changed) and when the transform is destroyed, so a system that keeps many still objects
// learns of the few that move instead of comparing every one of them each frame. A
// transform is told once per change until its world values are read again.
class TransformWatcher {
public:
    virtual void WorldPlacementChanged(Transform& t) = 0;
    virtual void TransformGone(Transform& t) = 0;

protected:
    ~TransformWatcher() = default;
};

// World values are cached: reading them is a lookup until this transform or one
// above it changes, which marks the whole subtree below stale at once. That is
// why the local values are set through calls rather than written in place.
class Transform : public Component {
public:
    const glm::vec3& localPosition() const { return localPosition_; }
    const glm::quat& localRotation() const { return localRotation_; }
    const glm::vec3& localScale() const { return localScale_; }
    void SetLocalPosition(const glm::vec3& p);
    void SetLocalRotation(const glm::quat& r);
    void SetLocalScale(const glm::vec3& s);
    // Position and rotation together: one stale mark for both.
    void SetLocalPositionAndRotation(const glm::vec3& p, const glm::quat& r);

    Transform* parent() const { return parent_; }
    // keepWorld: keep the world placement (true) or the local values (false).
    void SetParent(Transform* newParent, bool keepWorld = true);
    int childCount() const { return static_cast<int>(children_.size()); }
    Transform* GetChild(int index) const;
    const std::vector<Transform*>& children() const { return children_; }
    int GetSiblingIndex() const;
    Transform* Find(std::string_view childPath) const;  // "A/B", relative to this
    Transform* root();

    glm::mat4 LocalMatrix() const;
    const glm::mat4& LocalToWorld() const {
        if (stale_) Refresh();
        return world_;
    }
    glm::vec3 position() const { return glm::vec3(LocalToWorld()[3]); }
    void SetPosition(const glm::vec3& world);
    const glm::quat& rotation() const {
        if (stale_) Refresh();
        return worldRotation_;
    }
    void SetRotation(const glm::quat& world);
    const glm::vec3& lossyScale() const {
        if (stale_) Refresh();
        return worldScale_;
    }
    // Changes whenever the world placement may have changed (this transform, one
    // above it, or its parent link), so a watcher compares one number instead of
    // the chain of local values. Never returns the same number across a change.
    uint64_t worldVersion() const {
        if (stale_) Refresh();
        return version_;
    }
    // Euler angles in degrees with the game's convention (z, then x, then y).
    glm::vec3 localEulerAngles() const;
    void SetLocalEulerAngles(const glm::vec3& degrees);
    glm::vec3 eulerAngles() const;
    void SetEulerAngles(const glm::vec3& degrees);

    glm::vec3 forward() const;
    glm::vec3 right() const;
    glm::vec3 up() const;
    glm::vec3 TransformPoint(const glm::vec3& local) const;
    glm::vec3 InverseTransformPoint(const glm::vec3& world) const;
    glm::vec3 TransformDirection(const glm::vec3& local) const;
    void Translate(const glm::vec3& delta, bool worldSpace = false);
    void Rotate(const glm::vec3& eulerDegrees, bool worldSpace = false);
    void LookAt(const glm::vec3& worldTarget, const glm::vec3& worldUp = {0, 1, 0});

    // One watcher at most (the physics world); null to stop.
    void SetWatcher(TransformWatcher* watcher) { watcher_ = watcher; }
    TransformWatcher* watcher() const { return watcher_; }
    ~Transform() override;

private:
    friend class GameObject;
    friend class Engine;
    void DetachFromParent();
    void MarkStale();
    void Refresh() const;

    glm::vec3 localPosition_{0.0f};
    glm::quat localRotation_{1.0f, 0.0f, 0.0f, 0.0f};
    glm::vec3 localScale_{1.0f};
    Transform* parent_ = nullptr;
    std::vector<Transform*> children_;
    // The cache. A stale transform has only stale transforms below it, so marking
    // stops at the first one already stale.
    mutable glm::mat4 world_{1.0f};
    mutable glm::quat worldRotation_{1.0f, 0.0f, 0.0f, 0.0f};
    mutable glm::vec3 worldScale_{1.0f};
    mutable uint64_t version_ = 0;
    mutable bool stale_ = true;
    TransformWatcher* watcher_ = nullptr;
};
