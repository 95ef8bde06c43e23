// Colliders: joining and leaving the physics world, the checks on their
// authored values, and their registration for scene files.
#include "core/Collider.h"

#include <cmath>
#include <sstream>

#include "core/Engine.h"
#include "core/FieldCodec.h"
#include "core/IPhysicsWorld.h"
#include "core/Log.h"
#include "core/Transform.h"

namespace {
// Keeps a collider in the physics world for as long as it is live, and checks and registers the
// values a scene file gives it. OnEnable looks up the world service, keeps the pointer and hands
// the collider over; OnDisable takes it out, and the destructor makes the world forget it. The
// Validate methods answer with an empty string or with the text of a load error, and the
// registrations at the end tie field names to members.
bool Finite(const glm::vec3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

std::string VectorText(const glm::vec3& v) {
    std::ostringstream out;
    out << "[" << v.x << ", " << v.y << ", " << v.z << "]";
    return out.str();
}
}  // namespace

// Climbs from the collider's own object, so the nearest live body wins. A body that is disabled or
// on a hidden object is passed over and the search goes on above it; null means the collider is
// static.
Rigidbody* Collider::attachedRigidbody() const {
    for (Transform* t = transform(); t; t = t->parent()) {
        if (auto* rb = t->gameObject()->GetComponent<Rigidbody>(); rb && rb->isActiveAndEnabled()) return rb;
    }
    return nullptr;
}

void Collider::OnEnable() {
    // The pointer outlives OnDisable so that the destructor can still reach the world, and it is
    // looked up again only after DetachPhysics has cleared it. Without a physics service the
    // collider simply stays out.
    if (!world_) world_ = engine().GetService<IPhysicsWorld>();
    if (world_) world_->AddCollider(*this);
}

void Collider::OnDisable() {
    if (world_) world_->RemoveCollider(*this);
}

Collider::~Collider() {
    if (world_) world_->ForgetCollider(*this);
}

std::string BoxCollider::Validate() const {
    // The finite test is needed beside the sign tests because a NaN compares false with everything
    // and would pass them. Zero is accepted.
    if (!Finite(size) || size.x < 0.0f || size.y < 0.0f || size.z < 0.0f)
        return "size must not be negative, got " + VectorText(size);
    if (!Finite(center)) return "center must be a finite position";
    return {};
}

std::string SphereCollider::Validate() const {
    if (!std::isfinite(radius) || radius < 0.0f)
        return "radius must not be negative, got " + NumberText(radius);
    if (!Finite(center)) return "center must be a finite position";
    return {};
}

std::string CapsuleCollider::Validate() const {
    if (!std::isfinite(radius) || radius < 0.0f)
        return "radius must not be negative, got " + NumberText(radius);
    if (!std::isfinite(height) || height < 0.0f)
        return "height must not be negative, got " + NumberText(height);
    if (!Finite(center)) return "center must be a finite position";
    return {};
}

std::string MeshCollider::Validate() const {
    if (triangles.empty()) return "a mesh collider needs at least one triangle";
    // Four entries leave a remainder of 1 and are refused here, so later code can step through the
    // list in threes.
    if (triangles.size() % 3 != 0)
        return "triangles holds three vertex indices per triangle, got " + std::to_string(triangles.size());
    for (size_t i = 0; i < vertices.size(); ++i)
        if (!Finite(vertices[i])) return "vertex " + std::to_string(i) + " is not a finite position";
    // With 4 vertices, indices 0 to 3 pass while -1 and 4 are refused. An empty vertex list fails
    // here at entry 0.
    for (size_t i = 0; i < triangles.size(); ++i)
        if (triangles[i] < 0 || static_cast<size_t>(triangles[i]) >= vertices.size())
            return "triangle index " + std::to_string(triangles[i]) + " (entry " + std::to_string(i) +
                   ") is outside the " + std::to_string(vertices.size()) + " vertices";
    if (isTrigger && !convex) return "a concave mesh cannot be a trigger; mark it convex";
    // Validate runs once the object's components have loaded, so a body listed after this mesh is
    // still found.
    if (!convex) {
        // The sibling check is enough for scene files; a body higher up is caught when it joins the world.
        if (auto* rb = GetComponent<Rigidbody>(); rb && !rb->isKinematic)
            return "a concave mesh cannot move with a dynamic rigid body; mark it convex";
    }
    return {};
}

// These numbers must stay equal to the values of the enum in the header.
GAME_REGISTER_ENUM(CapsuleDirection, {{"X", 0}, {"Y", 1}, {"Z", 2}});

GAME_REGISTER_COMPONENT(Collider) {
    t.Field("isTrigger", &Collider::isTrigger);
}

GAME_REGISTER_COMPONENT(BoxCollider) {
    t.Base<Collider>().Field("size", &BoxCollider::size).Field("center", &BoxCollider::center);
}

GAME_REGISTER_COMPONENT(SphereCollider) {
    t.Base<Collider>().Field("radius", &SphereCollider::radius).Field("center", &SphereCollider::center);
}

GAME_REGISTER_COMPONENT(CapsuleCollider) {
    t.Base<Collider>()
        .Field("radius", &CapsuleCollider::radius)
        .Field("height", &CapsuleCollider::height)
        .Field("direction", &CapsuleCollider::direction)
        .Field("center", &CapsuleCollider::center);
}

GAME_REGISTER_COMPONENT(MeshCollider) {
    t.Base<Collider>()
        .Field("vertices", &MeshCollider::vertices, true)
        .Field("triangles", &MeshCollider::triangles, true)
        .Field("convex", &MeshCollider::convex);
}
