// The on-foot character on real Bullet: walking, jumping with its own gravity,
// sliding off steep "Wall" contacts, the "Step3" heal effect and its removal,
// the paused clock, and the authoring faults it survives.
#include <gtest/gtest.h>

#include <glm/glm.hpp>
#include <string>

#include "actors/Controller.h"
#include "core/CharacterController.h"
#include "core/Log.h"
#include "core/MathUtil.h"
#include "core/Transform.h"
#include "support/TestEngine.h"

namespace {

// Drives a character through scenes written as JSON text and checks its speeds, contact fields and
// heal effect frame by frame. Course builds the scene, TestEngine loads it, the tests set axes and
// buttons, step whole frames and then read the Controller's public fields and the transform.
// OnFoot holds the engine and the lookups, which find their objects by path and so need a loaded
// scene first. OnFootContact adds a table of wall pieces, while OnFootFault makes its own engine
// because its cases change the hero's components. The expected numbers rest on a take-off speed of
// 8, gravity of 20, walking at 6 and a slide of 3.
constexpr float kDt = TestEngine::kFrame;

// The floor, the heal wall piece, an untagged fence and a plain "Wall", all facing -z at z = 3.75.
std::string Course(const glm::vec3& hero, const std::string& heroComponents, bool withFxPos = true) {
    // std::to_string writes plain decimals, 0.05f as "0.050000", which JSON accepts as a number.
    const std::string p =
        "[" + std::to_string(hero.x) + "," + std::to_string(hero.y) + "," + std::to_string(hero.z) + "]";
    // The floor's box is 1 high around y = -0.5, so its top is y = 0. The wall pieces are 4 wide
    // around x = 0, 10 and -10, so a hero walking straight ahead from one of those x values meets
    // just that piece.
    return R"({"objects": [
      {"name": "Floor", "position": [0, -0.5, 0], "components": [{"type": "BoxCollider", "size": [80, 1, 80]}]},
      {"name": "Step3", "tag": "Wall", "position": [0, 1.5, 4], "components": [{"type": "BoxCollider", "size": [4, 3, 0.5]}]},
      {"name": "Fence", "position": [10, 1.5, 4], "components": [{"type": "BoxCollider", "size": [4, 3, 0.5]}]},
      {"name": "Side", "tag": "Wall", "position": [-10, 1.5, 4], "components": [{"type": "BoxCollider", "size": [4, 3, 0.5]}]},
      {"name": "Hero", "position": )" +
           p + R"(, "components": [)" + heroComponents + "], \"children\": [" +
           (withFxPos ? R"({"name": "FXPos", "position": [0, 1, 0]})" : "") + R"(]}
    ], "templates": {"Heal": {"name": "Heal", "position": [0, 0.5, 0]}}})";
}
// Half of the 1.8 height equals the centre's 0.9, so the capsule's foot is at the object's origin
// and the hero's y reads as height above the floor. With a radius of 0.4 the hero stops near z =
// 3.35 in front of a face at 3.75, which is why the tests use 3.2 and 3.3 as "at the wall".
const char* kCapsule =
    R"({"type": "CharacterController", "radius": 0.4, "height": 1.8, "center": [0, 0.9, 0], "slopeLimit": 45})";
// A fragment for the inside of Course's "components" array, without brackets of its own. The fault
// cases combine kCapsule with other controllers in the same way.
const std::string kHero = std::string(kCapsule) + R"(, {"type": "Controller", "healFX": "Heal"})";

// gtest builds a new fixture object for every test, so no engine, input or clock state passes from
// one test to the next.
class OnFoot : public ::testing::Test {
protected:
    TestEngine t;
    Controller* hero() { return t.Get<Controller>("/Hero"); }
    CharacterController* capsule() { return t.Get<CharacterController>("/Hero"); }
    Transform* body() { return t.Obj("/Hero")->transform(); }
    glm::vec3 pos() { return body()->position(); }
    // Course gives FXPos no children of its own, so its child count is the number of live effect
    // copies.
    int HealCopies() { return t.Obj("/Hero/FXPos")->transform()->childCount(); }
    void LoadAt(const glm::vec3& p) {
        t.Load(Course(p, kHero));
        // Half a second for a drop of 0.05. The jump tests depend on starting grounded.
        t.Frames(30);  // settles onto the floor
        ASSERT_TRUE(capsule()->isGrounded());
    }
};

TEST_F(OnFoot, JumpHeldOnTheGroundLeavesItAndJumpsAgainOnLanding) {
    LoadAt({0, 0.05f, -10});
    t.input().SetButton("Jump", true);
    // One frame both sets the jump speed and takes gravity off it: 8 - 20/60 = 7.667.
    t.Frames(1);
    EXPECT_NEAR(hero()->moveDirection.y, 8.0f - 20.0f * kDt, 1e-5f) << "take-off and the frame's gravity";
    int takeOffs = 1;
    float last = hero()->moveDirection.y;
    for (int frame = 0; frame < 120; ++frame) {
        t.Frames(1);
        const float vy = hero()->moveDirection.y;
        // A take-off is recognised by its exact speed, 7.667. Flight speeds fall by 0.333 a frame,
        // to 7.333, 7.0 and so on, and never come back to that value without a new jump.
        if (std::abs(vy - (8.0f - 20.0f * kDt)) < 1e-5f) {
            ++takeOffs;  // landed with the button still held
        } else {
            // Any frame that is no take-off must continue the fall from the frame before, so a
            // landing that failed to jump again would stop the test here.
            ASSERT_NEAR(vy, last - 20.0f * kDt, 1e-4f)
                << "in the air the held button does nothing, frame " << frame;
        }
        last = vy;
    }
    // Up and down again takes 2 x 8 / 20 = 0.8 s: two seconds hold two more take-offs.
    EXPECT_EQ(takeOffs, 3);
}

TEST_F(OnFoot, ADiagonalWalksAtMoveSpeedFacingItsWayAndZeroInputStopsAtOnce) {
    LoadAt({0, 0.05f, -20});
    t.input().SetAxis("Horizontal", 1.0f);
    t.input().SetAxis("Vertical", 1.0f);
    // The first walking frame is left out of the measurement; the next 60 frames make one second,
    // so the distance equals the speed.
    t.Frames(1);
    const glm::vec3 start = pos();
    t.Frames(60);
    const glm::vec3 travelled = pos() - start;
    EXPECT_NEAR(glm::length(glm::vec2(travelled.x, travelled.z)), 6.0f, 0.02f)
        << "6 units a second, not 6 x 1.41";
    // Equal shares on both axes: 6 / 1.414 = 4.24 units each.
    EXPECT_NEAR(travelled.x, travelled.z, 1e-3f);
    EXPECT_LT(MathUtil::Angle(body()->forward(), {1, 0, 1}), 0.01f);
    const glm::quat facing = body()->rotation();

    t.input().SetAxis("Horizontal", 0.0f);
    t.input().SetAxis("Vertical", 0.0f);
    // A single frame is enough because the horizontal direction follows the input directly. The x
    // and z values are compared exactly, so any smoothing would fail.
    t.Frames(1);
    const glm::vec3 stop = pos();
    EXPECT_EQ(hero()->moveDirection.x, 0.0f);
    EXPECT_EQ(hero()->moveDirection.z, 0.0f);
    t.Frames(30);
    EXPECT_NEAR(glm::length(pos() - stop), 0.0f, 1e-3f) << "no coasting";
    EXPECT_EQ(body()->rotation(), facing) << "zero input keeps the facing";
}

struct ContactCase {
    const char* name;
    float x;             // walks into the wall piece straight ahead of it
    bool recordsNormal;  // only "Wall" contacts are recorded
};
// gtest finds this overload by the argument's type and prints the case name instead of the raw
// bytes of the struct.
void PrintTo(const ContactCase& c, std::ostream* os) {
    *os << c.name;
}
// OnFoot already derives from testing::Test, so the parameter comes in through WithParamInterface;
// TestWithParam would bring a second Test base.
class OnFootContact : public OnFoot, public ::testing::WithParamInterface<ContactCase> {};

TEST_P(OnFootContact, OnlyWallContactsRecordTheNormalAndAVerticalOneSinksThreeUnitsASecondMore) {
    const ContactCase& c = GetParam();
    LoadAt({c.x, 0.05f, 2.5f});
    t.input().SetAxis("Vertical", 1.0f);
    // From z = 2.5 to about 3.35 is 0.85 units, some 9 frames at 0.1 a frame, so the hero spends
    // the rest of the 20 pressed against the piece.
    t.Frames(20);
    ASSERT_GT(pos().z, 3.2f) << "pressed against the wall";
    if (!c.recordsNormal) {
        EXPECT_EQ(hero()->hitNormal, glm::vec3(0.0f));
        EXPECT_FALSE(hero()->isOnSlope);
    } else {
        EXPECT_NEAR(hero()->hitNormal.z, -1.0f, 1e-3f);
        EXPECT_NEAR(hero()->hitPoint.z, 3.75f, 0.03f);
        EXPECT_TRUE(hero()->isOnSlope) << "a vertical wall is steeper than 45 degrees";
    }
    // In the air the fall is the own gravity plus, after a "Wall" contact, the slide.
    t.input().SetButton("Jump", true);
    // The forward axis stays at 1, so the hero rises while still pushing at the wall.
    t.Frames(1);
    t.input().SetButton("Jump", false);
    t.Frames(3);
    const float before = pos().y;
    t.Frames(1);
    // After the step moveDirection.y holds the speed used in it, and the slide is not part of that
    // value. After five airborne frames it is 8 - 5 x 20/60 = 6.333, so the hero rises 0.106
    // beside the fence but (6.333 - 3)/60 = 0.056 beside the tagged wall, a gap far above the
    // tolerance.
    const float expected = (hero()->moveDirection.y - (c.recordsNormal ? 3.0f : 0.0f)) * kDt;
    EXPECT_NEAR(pos().y - before, expected, 1e-3f);
}

INSTANTIATE_TEST_SUITE_P(Controller, OnFootContact,
                         ::testing::Values(ContactCase{"UntaggedFence", 10.0f, false},
                                           ContactCase{"TaggedWall", -10.0f, true}),
                         [](const ::testing::TestParamInfo<ContactCase>& info) {
                             // gtest accepts only letters, digits and underscores here, so the
                             // case names must have no spaces.
                             return std::string(info.param.name);
                         });

TEST_F(OnFoot, Step3StartsOneHealEffectRemovedNineteenTenthsOfASecondAfterTheFirstTouch) {
    LoadAt({0, 0.05f, 2.5f});
    t.input().SetAxis("Vertical", 1.0f);
    double firstTouch = -1.0;
    // Stops at the first frame that reports healing, which fixes the touch time to within one
    // frame; -1 marks "not touched yet".
    for (int i = 0; i < 60 && firstTouch < 0.0; ++i) {
        t.Frames(1);
        if (hero()->isHealing) firstTouch = t.engine().Clock().time();
    }
    ASSERT_GE(firstTouch, 0.0) << "walked into Step3";
    ASSERT_EQ(HealCopies(), 1);
    GameObject* effect = hero()->fx.Get();
    // The template's own (0, 0.5, 0) must survive as a local position under FXPos. Keeping the
    // world position instead would give an offset that depends on where the hero stands.
    EXPECT_EQ(effect->transform()->localPosition(), glm::vec3(0, 0.5f, 0)) << "keeps its own local placement";
    // Pressed against the piece it touches it every frame: still one effect, same removal time.
    Ref<GameObject> first = effect;
    // The Ref turns false once the effect is destroyed, which ends the loop, whereas the raw
    // pointer above would not show it.
    while (first) {
        ASSERT_LE(HealCopies(), 1);
        t.Frames(1);
    }
    const double removedAt = t.engine().Clock().time();
    // Removal can only happen on a frame, so it may come up to one frame after 1.9 s.
    EXPECT_NEAR(removedAt - firstTouch, 1.9, kDt + 1e-4);
    // The next touch starts a fresh one.
    t.Frames(2);
    // The forward axis is still held, so the hero touches the piece again as soon as the old
    // effect has gone.
    EXPECT_TRUE(hero()->isHealing);
    EXPECT_TRUE(hero()->fx);
    EXPECT_EQ(HealCopies(), 1);
}

TEST_F(OnFoot, TouchesFromAfarWithinTheHealTimeStartNoSecondEffect) {
    LoadAt({0, 0.05f, 3.0f});
    // Three separate touches: walk in, back off, walk in again, all within 1.9 s.
    int spawned = 0;
    // Remembers the last effect counted, so one that lives through several rounds counts once.
    Ref<GameObject> seen;
    double firstTouch = -1.0;
    for (int touch = 0; touch < 3; ++touch) {
        t.input().SetAxis("Vertical", 1.0f);
        // Eight frames cover 0.8 units. The first approach needs about 0.35 and each later one
        // makes up the 0.8 just backed off. All three rounds take 48 frames, 0.8 s, well inside
        // the 1.9 s.
        t.Frames(8);
        ASSERT_GT(pos().z, 3.3f) << "touch " << touch << " reached the wall";
        t.input().SetAxis("Vertical", -1.0f);
        t.Frames(8);
        if (hero()->fx && hero()->fx != seen.Get()) {
            ++spawned;
            seen = hero()->fx.Get();
            // Read at the end of the round, some 12 frames after the real touch, so the effect has
            // about 1.7 s left. Had the third touch restarted the time, removal would come about
            // 0.53 s later, at 2.2 s, and break the limit of 1.9 below.
            if (firstTouch < 0.0) firstTouch = t.engine().Clock().time();
        }
    }
    EXPECT_EQ(spawned, 1);
    t.input().SetAxis("Vertical", 0.0f);
    while (seen) t.Frames(1);
    // The hero was left standing away from the wall, so no new touch can start healing again.
    EXPECT_FALSE(hero()->isHealing);
    EXPECT_LT(t.engine().Clock().time() - firstTouch, 1.9) << "removed on the first touch's timetable";
}

TEST_F(OnFoot, APausedClockMovesNothingAndRemovesNothing) {
    LoadAt({0, 0.05f, 2.5f});
    t.input().SetAxis("Vertical", 1.0f);
    while (!hero()->isHealing) t.Frames(1);
    Ref<GameObject> effect = hero()->fx.Get();
    t.engine().Clock().SetTimeScale(0.0f);
    const glm::vec3 held = pos();
    t.input().SetButton("Jump", true);
    // More than twice the effect's 1.9 s, with walking and jumping both held, so anything that
    // ignored the time scale would show.
    t.Seconds(4.0);
    EXPECT_EQ(pos(), held);
    EXPECT_TRUE(effect) << "the removal waits on scaled time";
    t.input().SetButton("Jump", false);
    t.input().SetAxis("Vertical", 0.0f);
    t.engine().Clock().SetTimeScale(1.0f);
    // Nearly all of the 1.9 s was still to run when the clock stopped, and 2 s covers it.
    t.Seconds(2.0);
    EXPECT_FALSE(effect);
}

struct FaultCase {
    const char* name;
    std::string components;
    bool fxPos;
    // Text that the one logged line must contain.
    const char* message;
    // False when the hero has no capsule and so cannot be expected to reach the wall.
    bool walks;
};
void PrintTo(const FaultCase& c, std::ostream* os) {
    *os << c.name;
}
class OnFootFault : public ::testing::TestWithParam<FaultCase> {};

TEST_P(OnFootFault, AMissingPieceIsLoggedOnceWithThePathAndTheRestKeepsRunning) {
    const FaultCase& c = GetParam();
    TestEngine t;
    // Starts capturing before the load, so a line logged while the scene starts up is counted too.
    LogCapture log;
    t.Load(Course({0, 0.05f, 2.5f}, c.components, c.fxPos));
    t.input().SetAxis("Vertical", 1.0f);
    // The hero at x = 0 reaches Step3 after about 9 frames and then presses on it for the rest. A
    // fault reported on every touch would give dozens of lines instead of one.
    t.Frames(60);
    int lines = 0;
    for (const auto& l : log.Lines())
        if (l.text.find("Controller on /Hero") != std::string::npos) {
            ++lines;
            EXPECT_NE(l.text.find(c.message), std::string::npos) << l.text;
        }
    EXPECT_EQ(lines, 1);
    auto* hero = t.Get<Controller>("/Hero");
    EXPECT_FALSE(hero->isHealing);
    EXPECT_FALSE(hero->fx);
    if (c.walks) {
        EXPECT_GT(t.Obj("/Hero")->transform()->position().z, 3.2f) << "still walks up to the wall";
        EXPECT_NEAR(hero->hitNormal.z, -1.0f, 1e-3f) << "still records the contact";
    }
}

// The cases drop one piece at a time: the template's name, the FXPos child, then the capsule. The
// first two must still walk and record contacts.
INSTANTIATE_TEST_SUITE_P(
    Controller, OnFootFault,
    ::testing::Values(FaultCase{"NoHealTemplate", std::string(kCapsule) + R"(, {"type": "Controller"})", true,
                                "healFX", true},
                      FaultCase{"NoFXPosChild", kHero, false, "FXPos", true},
                      FaultCase{"NoCharacterController", R"({"type": "Controller", "healFX": "Heal"})", true,
                                "no character controller", false}),
    [](const ::testing::TestParamInfo<FaultCase>& info) { return std::string(info.param.name); });

}  // namespace
