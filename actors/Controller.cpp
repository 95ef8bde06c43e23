// The on-foot character's movement and contact steps.
#include "actors/Controller.h"

#include "core/Collider.h"
#include "core/Engine.h"
#include "core/FieldCodec.h"
#include "core/IInput.h"
#include "core/Log.h"
#include "core/MathUtil.h"
#include "core/Transform.h"

namespace {
// Each frame turns input into moveDirection while grounded, adds gravity and any slope slide, and
// moves the character controller by the sum. In the air the horizontal part of moveDirection is
// kept, so a jump carries its take-off speed and ignores the stick. Wall contacts feed back
// through hitNormal, which the slope test reads, and can start a heal effect that a delayed call
// removes.
const glm::vec3 kUp(0.0f, 1.0f, 0.0f);
}

void Controller::Start() {
    con = GetComponent<CharacterController>();
}

void Controller::ReportOnce(bool& reported, const char* what) {
    if (reported) return;
    reported = true;
    Log::Info("Controller on " + gameObject()->Path() + ": " + what);
}

void Controller::Update() {
    if (!con) {
        ReportOnce(reportedNoController_, "no character controller on the object, it cannot move");
        return;
    }
    const float dt = engine().Clock().deltaTime();
    if (con->isGrounded()) {
        const IInput* input = engine().Input();
        const float h = input ? input->GetAxisRaw("Horizontal") : 0.0f;
        const float v = input ? input->GetAxisRaw("Vertical") : 0.0f;
        // Unit length whatever the stick: a diagonal is no faster than straight ahead.
        moveDirection = MathUtil::Normalized(glm::vec3(h, 0.0f, v));
        // Without input there is no direction to look along, so the character keeps its last
        // facing.
        if (moveDirection != glm::vec3(0.0f))
            transform()->LookAt(transform()->position() + moveDirection, kUp);
        moveDirection *= moveSpeed;
        // Set after the scaling by moveSpeed, so jumpSpeed is used as it stands.
        if (input && input->GetButton("Jump")) moveDirection.y = jumpSpeed;
    }
    // Also on the ground, so the capsule stays pressed onto it and keeps reading grounded.
    moveDirection.y -= gravity * dt;
    isOnSlope = MathUtil::Angle(kUp, hitNormal) > con->slopeLimit;
    // Both terms are velocities, so one product with dt gives the displacement. The slide is added
    // only here and does not build up in moveDirection.
    con->Move((moveDirection + SlideVector()) * dt);
}

// For a hitNormal of (0.6, 0.8, 0) and slideSpeed 3 the result is (1.44, -1.08, 0), which has
// length 1.8.
glm::vec3 Controller::SlideVector() const {
    if (!isOnSlope) return glm::vec3(0.0f);
    // Down the slope, sin(angle) x slideSpeed long: straight down on a vertical wall.
    return -glm::cross(glm::cross(hitNormal, kUp), hitNormal) * slideSpeed;
}

void Controller::OnControllerColliderHit(const ControllerColliderHit& hit) {
    if (!hit.gameObject || !hit.gameObject->CompareTag("Wall")) return;
    // isHealing keeps repeated contacts from stacking effects.
    if (hit.gameObject->name == "Step3" && !isHealing) StartHealing();
    hitNormal = hit.normal;
    hitPoint = hit.point;
}

void Controller::StartHealing() {
    if (!healFX) {
        ReportOnce(reportedNoHealFX_, "no heal effect template (healFX)");
        return;
    }
    Transform* fxPos = transform()->Find("FXPos");
    if (!fxPos) {
        ReportOnce(reportedNoFXPos_, "no child named FXPos to hold the heal effect");
        return;
    }
    GameObject* copy = engine().Instantiate(*healFX, fxPos);
    if (!copy) return;
    fx = copy;
    // Set only once the copy exists, so a failed start can be tried again on a later contact.
    isHealing = true;
    Invoke("RemoveHealFX", kHealSeconds);
}

void Controller::RemoveHealFX() {
    // The flag below is cleared even if the effect has already gone, so the next contact can heal
    // again.
    if (fx) engine().Destroy(fx.Get());
    isHealing = false;
}

GAME_REGISTER_COMPONENT(Controller) {
    t.Field("moveSpeed", &Controller::moveSpeed)
        .Field("slideSpeed", &Controller::slideSpeed)
        .Field("healFX", &Controller::healFX)
        .Field("con", &Controller::con)
        .Field("moveDirection", &Controller::moveDirection)
        .Field("isHealing", &Controller::isHealing)
        .Field("fx", &Controller::fx)
        .Field("isOnSlope", &Controller::isOnSlope)
        .Field("hitNormal", &Controller::hitNormal)
        .Field("hitPoint", &Controller::hitPoint)
        .Op("RemoveHealFX", &Controller::RemoveHealFX);
}
