// Procedural idle motion, the two-bone IK solver on a rig of named bones, the
// rider's limb pinning, and the fade overlay's state-exit component.
#include <gtest/gtest.h>

#include <glm/glm.hpp>
#include <string>

#include "actors/AnimationScript.h"
#include "actors/IKControl.h"
#include "core/Animator.h"
#include "core/MathUtil.h"
#include "core/Transform.h"
#include "support/TestEngine.h"

namespace {

// ---------------------------------------------------------------- AnimationScript

std::string Prop(const std::string& settings) {
    // The settings land right after a comma, so they must hold at least one JSON member and no
    // trailing comma.
    return R"({"objects": [{"name": "Prop", "components": [{"type": "AnimationScript", )" + settings +
           "}]}]}";
}

// With a physics step of 0.02 s, a floatSpeed of 0.01 moves the prop 0.5 per second. The first leg
// lasts one floatRate of 1 s and climbs 0.5; each later leg lasts 2 s and covers 1.0, which
// centres the swing on the start height.
TEST(AnimationScriptMotion, BobsHalfAPhaseUpThenSwingsAFullPhaseEachWay) {
    TestEngine t;
    t.Load(Prop(R"("isAnimated": true, "isFloating": true, "floatSpeed": 0.01, "floatRate": 1)"));
    Transform* prop = t.Obj("/Prop")->transform();
    // The turning points: up 0.5 by about 1 s, down to -0.5 by about 3 s, up to 0.5 by about 5 s.
    // A phase may take a step more than its second, as summed step lengths fall a hair short.
    struct Turn {
        float y;
        double time;
    };
    // Filled by watching the height from frame to frame, so the test depends on the motion alone
    // and not on the component's timers.
    std::vector<Turn> turns;
    float last = 0.0f;
    float direction = 1.0f;
    for (int frame = 0; frame < 6 * 60; ++frame) {
        t.Frames(1);
        const float y = prop->position().y;
        // The product is negative only when the prop moves against its current direction. A frame
        // without a physics step leaves y equal to last, gives 0 and is not taken for a turn.
        if ((y - last) * direction < 0.0f) {
            // The extreme is the height before the reversal, while the time is that of the frame
            // that shows it, slightly after the true turning point.
            turns.push_back({last, t.engine().Clock().time()});
            direction = -direction;
        }
        last = y;
    }
    // Stops the test here if there are too few turns, because the loop below indexes the first
    // three.
    ASSERT_GE(turns.size(), 3u);
    const Turn expected[] = {{0.5f, 1.0}, {-0.5f, 3.0}, {0.5f, 5.0}};
    for (size_t i = 0; i < 3; ++i) {
        // The tolerance of 0.015 leaves room for one extra step of 0.01 but not for two.
        EXPECT_NEAR(turns[i].y, expected[i].y, 0.015f) << "turn " << i;
        EXPECT_NEAR(turns[i].time, expected[i].time, 0.16) << "turn " << i;
    }
}

// The bob moves a fixed distance per physics step, not per second. Half a second holds 25 steps of
// 0.02 s, which gives 0.25, or 50 steps of 0.01 s, which gives 0.5. A floatRate of 10 keeps the
// prop on its first upward leg throughout.
TEST(AnimationScriptMotion, BobsFurtherPerSecondAtAHigherStepRate) {
    for (float step : {0.02f, 0.01f}) {
        TestEngine t;
        t.engine().Clock().SetFixedDeltaTime(step);
        t.Load(Prop(R"("isAnimated": true, "isFloating": true, "floatSpeed": 0.01, "floatRate": 10)"));
        t.Seconds(0.5);
        // The tolerance is just over one step of 0.01, since the half second may end a step early
        // or late.
        EXPECT_NEAR(t.Obj("/Prop")->transform()->position().y, 0.01f * 0.5f / step, 0.011f)
            << "step " << step;
    }
}

TEST(AnimationScriptMotion, SpinsAndPulsesTowardItsAimsAndDoesNothingWhenNotAnimated) {
    // Shared by both engines below, so isAnimated is the only setting that differs between the
    // moving prop and the still one.
    const std::string all = R"("isRotating": true, "isFloating": true, "isScaling": true,
        "rotationAngle": [0, 90, 0], "rotationSpeed": 2, "floatSpeed": 0.01, "floatRate": 1,
        "startScale": [1, 1, 1], "endScale": [2, 2, 2], "scaleSpeed": 5, "scaleRate": 0.5)";
    TestEngine t;
    t.Load(Prop(R"("isAnimated": true, )" + all));
    Transform* prop = t.Obj("/Prop")->transform();
    // Two frames at 60 Hz make about 0.033 s, enough for one step of 0.02 s but not for a second.
    t.Frames(2);  // one physics step
    EXPECT_NEAR(prop->localScale().x, 1.1f, 1e-5f) << "a tenth of the way at 5 x 0.02";
    // One step turns the prop by 90 x 2 x 0.02 = 3.6 degrees.
    EXPECT_NEAR(prop->eulerAngles().y, 3.6f, 1e-3f);
    t.Seconds(0.5);
    EXPECT_FALSE(t.Get<AnimationScript>("/Prop")->scalingUp) << "the pulse turned back after 0.5 s";
    const float grown = prop->localScale().x;
    // Each step closes a tenth of the remaining gap to 2, so about 25 steps leave 0.9^25, or 0.07,
    // of it and the scale nears 1.93 without reaching the end scale.
    EXPECT_GT(grown, 1.8f);
    t.Frames(3);
    EXPECT_LT(prop->localScale().x, grown) << "shrinking toward the start scale";

    TestEngine off;
    off.Load(Prop(R"("isAnimated": false, )" + all));
    off.Seconds(2.0);
    Transform* still = off.Obj("/Prop")->transform();
    EXPECT_EQ(still->position(), glm::vec3(0.0f));
    EXPECT_EQ(still->rotation(), glm::quat(1, 0, 0, 0));
    EXPECT_EQ(still->localScale(), glm::vec3(1.0f));
    // The timer must not run either, or a prop switched on later would start partway through a
    // phase.
    EXPECT_EQ(off.Get<AnimationScript>("/Prop")->floatTimer, 0.0f);
}

// ---------------------------------------------------------------- the IK solver

// A rider at the origin with both arms raised, each slightly bent forward at the elbow;
// shoulders at (+-0.3, 1.5, 0), upper and lower arm 0.3 long.
std::string Rig(const std::string& riderExtra = "", const std::string& more = "") {
    // Positions are local to the parent: the hips at height 1 plus 0.5 put the shoulder at 1.5,
    // and the elbow is 0.3 above it. The elbow's 20 degree turn about x leans the hand forward, so
    // the arm starts with a definite bend.
    auto arm = [](const std::string& side, float x) {
        return R"({"name": ")" + side + R"(Shoulder", "position": [)" + std::to_string(x) +
               R"(, 0.5, 0], "components": [{"type": "Bone"}], "children": [
                 {"name": ")" +
               side + R"(Elbow", "position": [0, 0.3, 0], "rotation": [20, 0, 0],
                  "components": [{"type": "Bone"}], "children": [
                    {"name": ")" +
               side +
               R"(Hand", "position": [0, 0.3, 0], "components": [{"type": "Bone", "length": 0.1}]}]}]})";
    };
    // riderExtra is appended to the rider's component list and more to the object list. Each must
    // therefore be empty or begin with its own comma.
    return R"({"objects": [
      {"name": "Rider", "components": [
         {"type": "Animator", "controller": {"states": [{"name": "Ride"}]}})" +
           riderExtra + R"(],
       "children": [{"name": "Hips", "position": [0, 1, 0], "components": [{"type": "Bone"}],
                     "children": [)" +
           arm("Right", 0.3f) + "," + arm("Left", -0.3f) + R"(]}]})" + more + "]}";
}

// Shares the engine and shortcuts to the right arm's joints, all in world space. The fixture loads
// no scene itself, so a test must load a rig into t before it calls any of the helpers.
class IKSolver : public ::testing::Test {
protected:
    TestEngine t;
    Animator* anim() { return t.Get<Animator>("/Rider"); }
    glm::vec3 At(const std::string& path) { return t.Obj(path)->transform()->position(); }
    glm::vec3 shoulder() { return At("/Rider/Hips/RightShoulder"); }
    glm::vec3 elbow() { return At("/Rider/Hips/RightShoulder/RightElbow"); }
    glm::vec3 hand() { return At("/Rider/Hips/RightShoulder/RightElbow/RightHand"); }
    // Sets the goal and its weight together. A weight of 0 still stores the position but takes
    // away its pull on the arm.
    void Goal(const glm::vec3& position, float weight) {
        anim()->SetIKPosition(AvatarIKGoal::RightHand, position);
        anim()->SetIKPositionWeight(AvatarIKGoal::RightHand, weight);
    }
    // The solver may only rotate the bones. A joint moved directly to its goal would pass a
    // position check but stretch the arm, which this catches.
    void ExpectLimbLengthsKept() {
        EXPECT_NEAR(glm::length(elbow() - shoulder()), 0.3f, 1e-4f);
        EXPECT_NEAR(glm::length(hand() - elbow()), 0.3f, 1e-4f);
    }
};

struct ReachCase {
    const char* name;
    glm::vec3 goal;  // from the shoulder
    float weight;
};
// GoogleTest finds this overload by argument type and prints the case's name in failure messages
// instead of its raw bytes.
void PrintTo(const ReachCase& c, std::ostream* os) {
    *os << c.name;
}
// The fixture already derives from testing::Test, so the parameter comes in through
// WithParamInterface; TestWithParam would bring in a second Test base.
class IKReach : public IKSolver, public ::testing::WithParamInterface<ReachCase> {};

TEST_P(IKReach, TheHandGoesTheWeightedWayToItsGoalOrAsFarTowardItAsTheArmReaches) {
    const ReachCase& c = GetParam();
    t.Load(Rig());
    // Plays the animated pose once without IK, so that the hand position read next is the one the
    // weight blends from.
    t.Frames(1);
    const glm::vec3 animated = hand();
    const glm::vec3 goal = shoulder() + c.goal;
    Goal(goal, c.weight);
    t.Frames(1);
    ExpectLimbLengthsKept();
    // Weight 0 gives the animated hand, 1 the goal and 0.5 the midpoint. The blend comes before
    // the reach test, so a distant goal with a low weight could still be reachable.
    const glm::vec3 wanted = glm::mix(animated, goal, c.weight);
    const float reach = glm::length(wanted - shoulder());
    // Upper and lower arm of 0.3 each reach 0.6 at most. The goal (0, 0.2, 0.35) is about 0.40
    // away and can be met, while (0, 0, 2) leaves the hand 0.6 along the line.
    if (reach <= 0.6f) {
        EXPECT_LT(glm::length(hand() - wanted), 1e-3f) << "within a millimetre";
    } else {
        // Straightened along the line to the goal.
        const glm::vec3 dir = glm::normalize(wanted - shoulder());
        EXPECT_LT(glm::length(hand() - (shoulder() + dir * 0.6f)), 1e-3f);
        EXPECT_LT(glm::length(elbow() - (shoulder() + dir * 0.3f)), 1e-3f);
    }
    EXPECT_EQ(shoulder(), glm::vec3(0.3f, 1.5f, 0.0f)) << "the limb's root stays put";
}

INSTANTIATE_TEST_SUITE_P(
    IK, IKReach,
    ::testing::Values(ReachCase{"ReachableGoal", {0.0f, 0.2f, 0.35f}, 1.0f},
                      ReachCase{"ReachableToTheSideAndBelow", {0.25f, -0.3f, 0.1f}, 1.0f},
                      ReachCase{"UnreachableFullyExtends", {0.0f, 0.0f, 2.0f}, 1.0f},
                      ReachCase{"WeightZeroLeavesTheAnimatedPose", {0.0f, 0.2f, 0.35f}, 0.0f},
                      ReachCase{"WeightHalfLandsHalfway", {0.0f, 0.2f, 0.35f}, 0.5f}),
    [](const ::testing::TestParamInfo<ReachCase>& info) { return std::string(info.param.name); });

TEST_F(IKSolver, TheBendHintPicksTheElbowsSide) {
    for (float side : {1.0f, -1.0f}) {
        // A fresh engine for each side keeps the bend of the first pass from influencing the
        // second.
        TestEngine e;
        e.Load(Rig());
        e.Frames(1);
        auto* a = e.Get<Animator>("/Rider");
        const glm::vec3 s = e.Obj("/Rider/Hips/RightShoulder")->transform()->position();
        a->SetIKPosition(AvatarIKGoal::RightHand, s + glm::vec3(0, 0, 0.4f));
        a->SetIKPositionWeight(AvatarIKGoal::RightHand, 1.0f);
        // With the goal 0.4 ahead, the elbow sits 0.2 along the line and sqrt(0.3^2 - 0.2^2),
        // about 0.224, off it. The hint only chooses the direction of that offset.
        a->SetIKHintPosition(AvatarIKHint::RightElbow, s + glm::vec3(side, 0, 0.2f));
        a->SetIKHintPositionWeight(AvatarIKHint::RightElbow, 1.0f);
        e.Frames(1);
        const glm::vec3 el = e.Obj("/Rider/Hips/RightShoulder/RightElbow")->transform()->position();
        const glm::vec3 h = e.Obj("/Rider/Hips/RightShoulder/RightElbow/RightHand")->transform()->position();
        // Multiplying by side lets one comparison serve both directions.
        EXPECT_GT((el.x - s.x) * side, 0.2f) << "elbow out to side " << side;
        EXPECT_NEAR(el.y, s.y, 1e-3f) << "bent in the plane through the hint";
        EXPECT_LT(glm::length(h - (s + glm::vec3(0, 0, 0.4f))), 1e-3f);
    }
}

TEST_F(IKSolver, RotationWeightTurnsTheHandAndDroppingTheWeightsRestoresThePose) {
    t.Load(Rig());
    t.Frames(1);
    const glm::vec3 handBefore = hand();
    const glm::vec3 elbowBefore = elbow();
    Transform* handBone = t.Obj("/Rider/Hips/RightShoulder/RightElbow/RightHand")->transform();
    const glm::quat animated = handBone->rotation();
    const glm::quat goal = MathUtil::QuatFromEuler({0, 90, 0});
    anim()->SetIKRotation(AvatarIKGoal::RightHand, goal);
    anim()->SetIKRotationWeight(AvatarIKGoal::RightHand, 0.5f);
    t.Frames(1);
    // At weight 0.5 the hand must have covered half the angle between the animated rotation and
    // the goal.
    EXPECT_NEAR(MathUtil::Angle(handBone->rotation(), animated), MathUtil::Angle(animated, goal) / 2.0f,
                0.01f);
    EXPECT_EQ(hand(), handBefore) << "position weight 0: the arm stays";
    anim()->SetIKRotationWeight(AvatarIKGoal::RightHand, 1.0f);
    Goal(shoulder() + glm::vec3(0.1f, 0.1f, 0.4f), 1.0f);
    // Several frames show that each solve starts afresh from the animated pose; a solver that
    // built on its last result would drift.
    t.Frames(3);
    EXPECT_LT(MathUtil::Angle(handBone->rotation(), goal), 0.01f);
    EXPECT_LT(glm::length(hand() - (shoulder() + glm::vec3(0.1f, 0.1f, 0.4f))), 1e-3f)
        << "held frame after frame";

    // Only the zero weight matters here. The position is still stored, and the arm must return to
    // its animated pose within a single frame.
    Goal(hand(), 0.0f);
    anim()->SetIKRotationWeight(AvatarIKGoal::RightHand, 0.0f);
    t.Frames(1);
    EXPECT_LT(glm::length(hand() - handBefore), 1e-5f);
    EXPECT_LT(glm::length(elbow() - elbowBefore), 1e-5f);
    EXPECT_LT(MathUtil::Angle(handBone->rotation(), animated), 0.01f);
}

// ---------------------------------------------------------------- IKControl

const std::string kBike = R"(,
      {"name": "Bike", "position": [0, 1.2, 0.4], "children": [
        {"name": "RightGrip", "position": [0.35, 0.5, 0], "rotation": [0, 0, 90]},
        {"name": "LeftGrip", "position": [-0.35, 0.5, 0]}]})";

std::string RiderWith(bool ikActive) {
    // The component follows the Animator in the rider's list, hence the leading comma. Only the
    // hands are given goal objects; the feet are left without.
    return Rig(std::string(R"(, {"type": "IKControl", "player": "/Rider", "ikActive": )") +
                   (ikActive ? "true" : "false") +
                   R"(, "IKPoints": {"rightHand": "/Bike/RightGrip", "leftHand": "/Bike/LeftGrip"}})",
               kBike);
}

TEST_F(IKSolver, IKControlPinsTheHandsToTheirGoalsAndGivesTheFeetFullWeight) {
    t.Load(RiderWith(true));
    EXPECT_EQ(t.Get<IKControl>("/Rider")->animator.Get(), anim()) << "found on creation";
    // The left foot has no goal object, so this value must outlast the frames below even though
    // the foot's weights are raised to 1.
    anim()->SetIKPosition(AvatarIKGoal::LeftFoot, {1, 2, 3});
    t.Frames(2);
    const glm::vec3 rightGrip = At("/Bike/RightGrip");
    const glm::vec3 leftGrip = At("/Bike/LeftGrip");
    EXPECT_LT(glm::length(hand() - rightGrip), 1e-3f);
    EXPECT_LT(glm::length(At("/Rider/Hips/LeftShoulder/LeftElbow/LeftHand") - leftGrip), 1e-3f);
    // The right grip is rolled 90 degrees about z, so matching the position alone would not pass
    // this.
    EXPECT_LT(
        MathUtil::Angle(t.Obj("/Rider/Hips/RightShoulder/RightElbow/RightHand")->transform()->rotation(),
                        t.Obj("/Bike/RightGrip")->transform()->rotation()),
        0.01f);
    for (AvatarIKGoal g : {AvatarIKGoal::LeftFoot, AvatarIKGoal::RightFoot}) {
        EXPECT_EQ(anim()->GetIKPositionWeight(g), 1.0f);
        EXPECT_EQ(anim()->GetIKRotationWeight(g), 1.0f);
    }
    EXPECT_EQ(anim()->GetIKPosition(AvatarIKGoal::LeftFoot), glm::vec3(1, 2, 3)) << "no goal object: kept";

    // The bike moves; the hands go with it.
    t.Obj("/Bike")->transform()->SetPosition({0, 1.1f, 0.35f});
    // One frame is enough because the goals are read again from the grips on each IK pass.
    t.Frames(1);
    EXPECT_LT(glm::length(hand() - At("/Bike/RightGrip")), 1e-3f);
}

TEST_F(IKSolver, IKControlSwitchedOffOnlyDropsTheRightHandsWeights) {
    t.Load(RiderWith(false));
    for (AvatarIKGoal g :
         {AvatarIKGoal::LeftFoot, AvatarIKGoal::RightFoot, AvatarIKGoal::LeftHand, AvatarIKGoal::RightHand}) {
        // 0.7 is neither the 0 nor the 1 that the component writes, so any weight it touches shows
        // up.
        anim()->SetIKPositionWeight(g, 0.7f);
        anim()->SetIKRotationWeight(g, 0.7f);
    }
    t.Frames(1);
    EXPECT_EQ(anim()->GetIKPositionWeight(AvatarIKGoal::RightHand), 0.0f);
    EXPECT_EQ(anim()->GetIKRotationWeight(AvatarIKGoal::RightHand), 0.0f);
    for (AvatarIKGoal g : {AvatarIKGoal::LeftFoot, AvatarIKGoal::RightFoot, AvatarIKGoal::LeftHand}) {
        EXPECT_EQ(anim()->GetIKPositionWeight(g), 0.7f);
        EXPECT_EQ(anim()->GetIKRotationWeight(g), 0.7f);
    }
}

TEST_F(IKSolver, IKControlDoesNothingWhileTheRidersAnimatorIsOff) {
    t.Load(RiderWith(true));
    t.Frames(1);
    const glm::vec3 before = hand();
    anim()->SetEnabled(false);
    // An active control would raise this weight to 1, so 0.25 reveals whether it ran.
    anim()->SetIKPositionWeight(AvatarIKGoal::LeftFoot, 0.25f);
    anim()->Advance(1.0f / 60.0f);  // even a pass run by hand leaves the weights alone
    EXPECT_EQ(anim()->GetIKPositionWeight(AvatarIKGoal::LeftFoot), 0.25f);
    EXPECT_EQ(hand(), before);
}

// ---------------------------------------------------------------- stateMachineBehavior

TEST(StateMachineBehaviorExit, LeavingItsStateClearsIsFadeHoweverTheStateIsLeft) {
    // Only Go drives the transitions. IsFade appears in none of them, so when it turns false the
    // behaviour on Faded must have cleared it.
    TestEngine t;
    t.Load(R"({"objects": [{"name": "Fade", "components": [{"type": "Animator", "controller": {
        "parameters": {"IsFade": false, "Go": false},
        "states": [{"name": "Idle"}, {"name": "Faded", "behaviours": [{"type": "stateMachineBehavior"}]}],
        "transitions": [{"from": "Idle", "to": "Faded", "when": {"Go": true}},
                        {"from": "Faded", "to": "Idle", "when": {"Go": false}}]}}]}]})");
    auto* a = t.Get<Animator>("/Fade");
    // Lets the controller settle in Idle before Go is raised.
    t.Frames(1);
    a->SetBool("Go", true);
    t.Frames(1);
    ASSERT_EQ(a->GetCurrentAnimatorStateInfo().name, "Faded");
    a->SetBool("IsFade", true);
    t.Frames(5);
    EXPECT_TRUE(a->GetBool("IsFade")) << "held while the state plays";
    a->SetBool("Go", false);
    t.Frames(1);
    EXPECT_EQ(a->GetCurrentAnimatorStateInfo().name, "Idle");
    EXPECT_FALSE(a->GetBool("IsFade"));
    // Leaving with IsFade already false leaves it false.
    a->SetBool("Go", true);
    t.Frames(1);
    a->SetBool("Go", false);
    t.Frames(1);
    EXPECT_FALSE(a->GetBool("IsFade"));
}

}  // namespace
