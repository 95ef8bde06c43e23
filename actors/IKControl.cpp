// The rider's hand and foot pinning.
#include "actors/IKControl.h"

#include "core/FieldCodec.h"
#include "core/Transform.h"

namespace {
// Supplies the animator's inverse-kinematics pass with targets for both hands and both feet. Awake
// takes the animator from player, and OnAnimatorIK raises the goal weights and then has Pin copy
// each assigned point's position and rotation. The points are read again on every active pass, so
// the limbs follow them as the vehicle moves.
void Pin(Animator& animator, AvatarIKGoal goal, const Ref<Transform>& point) {
    if (!point) return;
    animator.SetIKPosition(goal, point->position());
    animator.SetIKRotation(goal, point->rotation());
}
}  // namespace

void IKControl::Awake() {
    // This replaces any authored animator; with no player the reference becomes empty and the pass
    // returns early.
    animator = player ? player->GetComponent<Animator>() : nullptr;
}

void IKControl::OnAnimatorIK(int) {
    // The layer index is ignored, so each layer's pass would set the same goals.
    if (!animator || !animator->enabled()) return;
    if (!ikActive) {
        animator->SetIKPositionWeight(AvatarIKGoal::RightHand, 0.0f);
        animator->SetIKRotationWeight(AvatarIKGoal::RightHand, 0.0f);
        return;
    }
    for (AvatarIKGoal goal :
         {AvatarIKGoal::RightHand, AvatarIKGoal::LeftHand, AvatarIKGoal::RightFoot, AvatarIKGoal::LeftFoot}) {
        // Position and rotation are weighted separately; both are 1 so that the limb reaches its
        // point and also takes its turn.
        animator->SetIKPositionWeight(goal, 1.0f);
        animator->SetIKRotationWeight(goal, 1.0f);
    }
    Pin(*animator, AvatarIKGoal::LeftHand, IKPoints.leftHand);
    Pin(*animator, AvatarIKGoal::RightHand, IKPoints.rightHand);
    Pin(*animator, AvatarIKGoal::RightFoot, IKPoints.rightFoot);
    Pin(*animator, AvatarIKGoal::LeftFoot, IKPoints.leftFoot);
}

// Registers the nested group as a record, which the IKPoints field of the component below uses as
// its type.
GAME_REGISTER_RECORD(IKControl::IKPointsClass, "IKPointsClass") {
    t.Field("rightHand", &IKControl::IKPointsClass::rightHand)
        .Field("leftHand", &IKControl::IKPointsClass::leftHand)
        .Field("rightFoot", &IKControl::IKPointsClass::rightFoot)
        .Field("leftFoot", &IKControl::IKPointsClass::leftFoot);
}

GAME_REGISTER_COMPONENT(IKControl) {
    t.Field("animator", &IKControl::animator)
        .Field("ikActive", &IKControl::ikActive)
        .Field("RestTime", &IKControl::RestTime)
        .Field("IKPoints", &IKControl::IKPoints)
        .Field("player", &IKControl::player)
        .Field("bikeRigidbody", &IKControl::bikeRigidbody)
        .Field("timer", &IKControl::timer)
        .Field("steer", &IKControl::steer)
        .Field("speed", &IKControl::speed)
        .Field("groundedTime", &IKControl::groundedTime)
        .Field("grounded", &IKControl::grounded)
        .Field("chest", &IKControl::chest);
}
