// CharacterController: an upright kinematic capsule that walks by Move: it
// slides along what it hits, steps up low ledges, will not climb slopes
// steeper than its limit, and tells its object's behaviours what it touched.
#pragma once
#include <glm/vec3.hpp>
#include <string>

#include "core/Collider.h"
#include "core/IPhysicsWorld.h"

class CharacterController : public Collider {
public:
    float radius = 0.5f;
    float height = 2.0f;           // end to end, caps included
    glm::vec3 center{0.0f};        // of the capsule, from the object's origin
    float slopeLimit = 45.0f;      // degrees; steeper ground is a wall
    float stepOffset = 0.3f;       // ledges up to this height are stepped onto
    float skinWidth = 0.02f;       // the gap kept to what it touches
    float minMoveDistance = 0.0f;  // shorter moves are not made

    // Moves by the displacement (world units, not a velocity) and returns the
    // sides touched. OnControllerColliderHit is heard before this returns.
    CollisionFlags Move(const glm::vec3& motion);

    // Touched ground during the last move.
    bool isGrounded() const { return Any(flags_ & CollisionFlags::Below); }
    CollisionFlags collisionFlags() const { return flags_; }
    // The last move's displacement over the frame time it was made in.
    glm::vec3 velocity() const { return velocity_; }

    Shape shape() const override { return Shape::Character; }
    std::string Validate() const override;

private:
    CollisionFlags flags_ = CollisionFlags::None;
    glm::vec3 velocity_{0.0f};
};
