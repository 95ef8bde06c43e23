// CharacterController: one move through the physics world, its result, the
// hit calls to the object's behaviours, and the checks on its authored values.
#include "core/CharacterController.h"

#include <cmath>
#include <sstream>

#include "core/Engine.h"
#include "core/FieldCodec.h"
#include "core/Log.h"
#include "core/Transform.h"

namespace {}  // namespace

// Moves the capsule once per call: it filters out moves that cannot or need not be made, lets the
// physics world resolve the rest, stores the touched sides and the velocity, and then reports the
// hits to the object's behaviours. Without a world the transform is shifted directly. A refused
// move returns the flags of the last one made and leaves the velocity alone. Validate checks the
// authored values separately, and Move does not call it.
CollisionFlags CharacterController::Move(const glm::vec3& motion) {
    if (!isActiveAndEnabled()) return flags_;
    const float length = glm::length(motion);
    // Stops a NaN or infinite displacement before it can reach the transform or the physics world.
    if (!std::isfinite(length)) {
        Log::Error("CharacterController.Move on " + gameObject()->Path() +
                   ": the displacement is not finite");
        return flags_;
    }
    // The comparison is strict, so with the default of 0 even a zero motion goes through and
    // refreshes the flags.
    if (length < minMoveDistance) return flags_;
    const float dt = engine().Clock().deltaTime();
    if (!world_) {
        // No physics world: nothing to collide with.
        transform()->SetPosition(transform()->position() + motion);
        flags_ = CollisionFlags::None;
        velocity_ = dt > 0.0f ? motion / dt : glm::vec3(0.0f);
        return flags_;
    }
    CharacterMoveResult result = world_->MoveCharacter(*this, motion);
    flags_ = result.flags;
    // Uses the distance actually covered, not the one asked for: 0.1 units covered in 0.02 s gives
    // 5 units per second, however long the motion was. A zero frame time gives zero velocity
    // instead of a division by zero.
    velocity_ = dt > 0.0f ? result.moved / dt : glm::vec3(0.0f);
    // The hits go out once the capsule has arrived, so a behaviour that moves
    // or hides things in its call does not disturb the move itself.
    Ref<CharacterController> self = this;
    for (const ControllerColliderHit& hit : result.hits) {
        // Checked before each hit, because a behaviour called for the previous one may have
        // destroyed or switched off this controller.
        if (!self || !isActiveAndEnabled()) break;
        Ref<Collider> other = hit.collider;
        // An earlier call may also have destroyed the collider that was hit.
        if (!other) continue;
        ForEachReceiver([&](Behaviour& b) { b.OnControllerColliderHit(hit); });
    }
    return flags_;
}

// Returns the first problem found, or an empty string when all is well. The isfinite tests matter
// because NaN would pass every range comparison.
std::string CharacterController::Validate() const {
    if (!std::isfinite(radius) || radius <= 0.0f) return "radius must be above 0, got " + NumberText(radius);
    if (!std::isfinite(height) || height < 0.0f)
        return "height must not be negative, got " + NumberText(height);
    if (!std::isfinite(slopeLimit) || slopeLimit < 0.0f || slopeLimit > 90.0f)
        return "slopeLimit must lie within 0 to 90 degrees, got " + NumberText(slopeLimit);
    if (!std::isfinite(stepOffset) || stepOffset < 0.0f)
        return "stepOffset must not be negative, got " + NumberText(stepOffset);
    // A capsule is never shorter than its two caps: height 0.5 with radius 0.5 still stands 1.0
    // tall, so a step of 0.8 is accepted.
    if (stepOffset > std::max(height, 2.0f * radius))
        return "stepOffset " + NumberText(stepOffset) + " is taller than the capsule";
    if (!std::isfinite(skinWidth) || skinWidth <= 0.0f)
        return "skinWidth must be above 0, got " + NumberText(skinWidth);
    if (!std::isfinite(minMoveDistance) || minMoveDistance < 0.0f)
        return "minMoveDistance must not be negative, got " + NumberText(minMoveDistance);
    if (isTrigger) return "a character controller cannot be a trigger";
    if (GetComponent<Rigidbody>()) return "a character controller and a rigid body cannot share an object";
    return {};
}

GAME_REGISTER_COMPONENT(CharacterController) {
    t.Base<Collider>()
        .Field("radius", &CharacterController::radius)
        .Field("height", &CharacterController::height)
        .Field("center", &CharacterController::center)
        .Field("slopeLimit", &CharacterController::slopeLimit)
        .Field("stepOffset", &CharacterController::stepOffset)
        .Field("skinWidth", &CharacterController::skinWidth)
        .Field("minMoveDistance", &CharacterController::minMoveDistance);
}
