// Rigidbody: forwards to the physics world while the body is in it, keeps its
// velocities while it is not, and checks its authored values.
#include "core/Rigidbody.h"

#include <cmath>
#include <sstream>

#include "core/Engine.h"
#include "core/FieldCodec.h"
#include "core/Log.h"
#include "core/Transform.h"

namespace {
// Forwards velocity, force and sleep calls to the physics world while the body is in it, and
// otherwise works on stored velocities. Enabling looks up the world and adds the body, disabling
// removes it, and destruction makes the world forget it. Constraints are read from a name, a mask
// or a list and written back as a list of axis names, both through the table below.
const std::pair<const char*, RigidbodyConstraints> kConstraintNames[] = {
    {"None", RigidbodyConstraints::None},
    {"FreezePositionX", RigidbodyConstraints::FreezePositionX},
    {"FreezePositionY", RigidbodyConstraints::FreezePositionY},
    {"FreezePositionZ", RigidbodyConstraints::FreezePositionZ},
    {"FreezeRotationX", RigidbodyConstraints::FreezeRotationX},
    {"FreezeRotationY", RigidbodyConstraints::FreezeRotationY},
    {"FreezeRotationZ", RigidbodyConstraints::FreezeRotationZ},
    {"FreezePosition", RigidbodyConstraints::FreezePosition},
    {"FreezeRotation", RigidbodyConstraints::FreezeRotation},
    {"FreezeAll", RigidbodyConstraints::FreezeAll},
};

// Writes `out` on success and `err` on failure, never both. It reports through a string and not
// through the load context, so that Load can add the list index first.
bool ParseConstraint(const Json& j, RigidbodyConstraints& out, std::string& err) {
    if (j.is_string()) {
        const std::string& text = j.get_ref<const std::string&>();
        for (auto& [name, value] : kConstraintNames)
            if (text == name) {
                out = value;
                return true;
            }
        err.assign(1, '\'').append(text).append("' is not a rigid body constraint");
        return false;
    }
    if (j.is_number_integer()) {
        const int n = j.get<int>();
        // Bits outside FreezeAll are refused, so a mistyped mask does not load as something half
        // valid.
        if ((n & ~static_cast<int>(RigidbodyConstraints::FreezeAll)) != 0) {
            err = "constraint mask " + std::to_string(n) + " has bits that name no axis";
            return false;
        }
        out = static_cast<RigidbodyConstraints>(n);
        return true;
    }
    err = "expected a constraint name, a list of names or a mask, got " + JsonTypeName(j);
    return false;
}

}  // namespace

// List entries are combined, may mix names and masks, and may repeat; an empty list gives None.
// Lists inside the list are refused by ParseConstraint. `v` is written after everything has
// parsed, so a failure leaves it unchanged.
void FieldCodec<RigidbodyConstraints>::Load(RigidbodyConstraints& v, const Json& j, LoadContext& ctx) {
    std::string err;
    if (j.is_array()) {
        RigidbodyConstraints all = RigidbodyConstraints::None;
        for (size_t i = 0; i < j.size(); ++i) {
            RigidbodyConstraints one{};
            if (!ParseConstraint(j[i], one, err)) {
                // The index is turned into text only once an entry has failed.
                PlaceGuard g(ctx, std::to_string(i));
                ctx.Fail(err);
                return;
            }
            all = all | one;
        }
        v = all;
        return;
    }
    RigidbodyConstraints one{};
    if (!ParseConstraint(j, one, err)) {
        ctx.Fail(err);
        return;
    }
    v = one;
}

Json FieldCodec<RigidbodyConstraints>::Dump(const RigidbodyConstraints& v) {
    Json names = Json::array();
    const int bits = static_cast<int>(v);
    // Single axes only, so that the dump reads back to the same mask.
    for (auto& [name, value] : kConstraintNames) {
        const int b = static_cast<int>(value);
        // A value with a single bit shares nothing with itself minus one: 4 & 3 is 0 and passes,
        // while 6 & 5 is 4 and is skipped. This leaves out the combined names. None needs the zero
        // test, since 0 would pass the bit trick.
        if (b != 0 && (b & (b - 1)) == 0 && (bits & b)) names.push_back(name);
    }
    return names;
}

glm::vec3 Rigidbody::velocity() const {
    // world_ stays set after OnDisable, so it does not prove that the body is in the world; the
    // handle is needed as well. The other accessors use the same pair.
    return world_ && physicsHandle ? world_->GetVelocity(*this) : storedVelocity;
}

void Rigidbody::SetVelocity(const glm::vec3& v) {
    if (world_ && physicsHandle)
        world_->SetVelocity(*this, v);
    else
        storedVelocity = v;
}

glm::vec3 Rigidbody::angularVelocity() const {
    return world_ && physicsHandle ? world_->GetAngularVelocity(*this) : storedAngularVelocity;
}

void Rigidbody::SetAngularVelocity(const glm::vec3& w) {
    if (world_ && physicsHandle)
        world_->SetAngularVelocity(*this, w);
    else
        storedAngularVelocity = w;
}

void Rigidbody::AddForce(const glm::vec3& force, ForceMode mode) {
    if (world_ && physicsHandle) {
        world_->AddForce(*this, force, mode);
        return;
    }
    // Out of the world only the instant kinds can act; a force has no step to act over.
    if (isKinematic) return;
    // An impulse of 10 on a mass of 2 adds 5 to the stored velocity, while a velocity change of 10
    // adds 10 whatever the mass. The mass test prevents a division by zero.
    if (mode == ForceMode::Impulse && mass > 0.0f) storedVelocity += force / mass;
    if (mode == ForceMode::VelocityChange) storedVelocity += force;
}

void Rigidbody::AddRelativeForce(const glm::vec3& localForce, ForceMode mode) {
    // The direction is turned with the object's present rotation, then AddForce's rules apply,
    // including those for a body out of the world.
    AddForce(transform()->TransformDirection(localForce), mode);
}

void Rigidbody::AddTorque(const glm::vec3& torque, ForceMode mode) {
    // Out of the world a torque is dropped in all modes; the stored angular velocity does not
    // change.
    if (world_ && physicsHandle) world_->AddTorque(*this, torque, mode);
}

void Rigidbody::MovePosition(const glm::vec3& position) {
    // Moves the transform at once and leaves the velocity alone.
    transform()->SetPosition(position);
}
void Rigidbody::MoveRotation(const glm::quat& rotation) {
    transform()->SetRotation(rotation);
}
glm::vec3 Rigidbody::position() const {
    return transform()->position();
}
glm::quat Rigidbody::rotation() const {
    return transform()->rotation();
}

bool Rigidbody::IsSleeping() const {
    // A body out of the world counts as awake.
    return world_ && physicsHandle ? world_->IsSleeping(*this) : false;
}

void Rigidbody::WakeUp() {
    if (world_ && physicsHandle) world_->WakeUp(*this);
}

void Rigidbody::OnEnable() {
    // The world is looked up once and kept. If there was none, the next enabling tries again, and
    // until then the stored velocities serve.
    if (!world_) world_ = engine().GetService<IPhysicsWorld>();
    if (world_) world_->AddRigidbody(*this);
}

void Rigidbody::OnDisable() {
    if (world_) world_->RemoveRigidbody(*this);
}

Rigidbody::~Rigidbody() {
    // Also runs for a body that was already disabled, because world_ is not cleared on removal.
    if (world_) world_->ForgetRigidbody(*this);
}

std::string Rigidbody::Validate() const {
    // Returns the first problem found, or an empty string when the values are fine. NaN would slip
    // past the <= test, hence the separate finite check. A kinematic body may have mass 0, but not
    // an infinite one.
    if (!std::isfinite(mass) || (!isKinematic && mass <= 0.0f))
        return "mass must be above 0 on a dynamic rigid body, got " + NumberText(mass);
    if (!std::isfinite(drag) || drag < 0.0f) return "drag must not be negative, got " + NumberText(drag);
    if (!std::isfinite(angularDrag) || angularDrag < 0.0f)
        return "angularDrag must not be negative, got " + NumberText(angularDrag);
    return {};
}

// The velocity fields are bound to the stored values, so a scene file sets what the body has
// before it enters the world.
GAME_REGISTER_COMPONENT(Rigidbody) {
    t.Field("mass", &Rigidbody::mass)
        .Field("drag", &Rigidbody::drag)
        .Field("angularDrag", &Rigidbody::angularDrag)
        .Field("useGravity", &Rigidbody::useGravity)
        .Field("isKinematic", &Rigidbody::isKinematic)
        .Field("freezeRotation", &Rigidbody::freezeRotation)
        .Field("constraints", &Rigidbody::constraints)
        .Field("velocity", &Rigidbody::storedVelocity)
        .Field("angularVelocity", &Rigidbody::storedAngularVelocity);
}

Cursor FieldCodec<RigidbodyConstraints>::Navigate(RigidbodyConstraints& v) {
    return ValueCursor(v);
}
