// Camera rigs on a headless engine: the two chase cameras, the look-at turn, the
// camera switcher, the anchored follower, the spawn placement and the orbit camera
// with its pointer and touch handling in the GUI pass.
#include <gtest/gtest.h>

#include <glm/glm.hpp>
#include <string>
#include <vector>

#include "actors/AssignPlayerPos.h"
#include "actors/CameraFollowScript.h"
#include "actors/CameraIndexChange.h"
#include "actors/RG_RotateAround.h"
#include "actors/SmoothFollowCamera.h"
#include "actors/SmoothLookAt.h"
#include "actors/UpdatePosition.h"
#include "core/Collider.h"
#include "core/IPhysicsWorld.h"
#include "core/Log.h"
#include "core/MathUtil.h"
#include "core/Render.h"
#include "core/Transform.h"
#include "support/TestEngine.h"

namespace {

// At this frame length a damping of 3 gives a factor of 3 / 30 = 0.1, and a damping of 30 gives
// exactly 1.
constexpr float kFrame30 = 1.0f / 30.0f;

// Heading in degrees. It wraps at a full turn, so tests that cross 0 compare it through
// DeltaAngle.
float Yaw(GameObject* go) {
    return go->transform()->eulerAngles().y;
}

// ---------------------------------------------------------------- chase cameras

struct ChaseCase {
    const char* name;
    // Used both as the component type in the scene JSON and for the lookup by type name, so it
    // must match the registered name exactly.
    const char* type;
};
void PrintTo(const ChaseCase& c, std::ostream* os) {
    *os << c.name;
}
// Runs the same expectations on both chase cameras, which share the setting names target,
// distance, height and the two dampings.
class ChaseCamera : public ::testing::TestWithParam<ChaseCase> {
protected:
    TestEngine t;
    // The camera starts at height 6, which is already 5 above the car, so only its yaw is out of
    // place at first. The settings follow existing members and must begin with a comma.
    void LoadChase(float cameraYaw, float targetYaw, const std::string& settings) {
        t.Load(std::string(R"({"objects": [
          {"name": "Car", "position": [0, 1, 0], "rotation": [0, )") +
               std::to_string(targetYaw) + R"(, 0]},
          {"name": "Cam", "position": [0, 6, -10], "rotation": [0, )" +
               std::to_string(cameraYaw) + R"(, 0], "components": [{"type": ")" + GetParam().type +
               R"(", "target": "/Car", "distance": 10, "height": 5)" + settings + "}]}]}");
    }
};

// From 350 to 10 degrees the short way is +20. The gap shrinks to 18, then 16.2, and so on,
// leaving about 0.85 degrees after 30 frames.
TEST_P(ChaseCamera, TurnsTheShorterWayAndClosesTenPercentOfTheYawGapPerFrameAtDamping3) {
    LoadChase(350.0f, 10.0f, R"(, "rotationDamping": 3, "heightDamping": 3)");
    GameObject* cam = t.Obj("/Cam");
    float gap = 20.0f;
    for (int frame = 0; frame < 30; ++frame) {
        t.engine().RunFrames(1, kFrame30);
        // Measured from 350, so a yaw of 352 counts as 2 and one of 5 as 15. A turn the long way
        // round would come out negative.
        const float turned = MathUtil::DeltaAngle(350.0f, Yaw(cam));
        ASSERT_GT(turned, 0.0f) << "turned through 0, not back through 180, frame " << frame;
        const float newGap = 20.0f - turned;
        // Each frame is compared with the gap actually measured before it, so small rounding
        // errors do not build up over the run.
        ASSERT_NEAR(newGap, gap * 0.9f, 0.02f) << "frame " << frame;
        gap = newGap;
    }
    // The offset is exact: the camera sits `distance` behind along its own yaw, at the smoothed height.
    const glm::vec3 p = cam->transform()->position();
    // The car stands at x = 0 and z = 0, so the offset behind it is also the camera's expected
    // position in the plane.
    const glm::vec3 behind = -MathUtil::HorizontalDirection(Yaw(cam)) * 10.0f;
    EXPECT_NEAR(p.x, behind.x, 1e-3f);
    EXPECT_NEAR(p.z, behind.z, 1e-3f);
    EXPECT_NEAR(p.y, 6.0f, 1e-3f) << "already at the wanted height of 1 + 5";
}

TEST_P(ChaseCamera, ZeroDampingHoldsYawAndHeightAndALargeOneSnaps) {
    LoadChase(30.0f, 100.0f, R"(, "rotationDamping": 0, "heightDamping": 0)");
    GameObject* cam = t.Obj("/Cam");
    // Raising the car to 4 moves the wanted height to 9, yet with no damping factor the camera
    // must stay at 6.
    t.Obj("/Car")->transform()->SetPosition({0, 4, 0});
    t.engine().RunFrames(10, kFrame30);
    EXPECT_NEAR(Yaw(cam), 30.0f, 1e-3f);
    EXPECT_NEAR(cam->transform()->position().y, 6.0f, 1e-4f);

    // The component is fetched by name because the two camera classes are set up separately;
    // exactly one of the casts below succeeds for each case.
    auto* follow = cam->GetComponentByTypeName(GetParam().type);
    ASSERT_NE(follow, nullptr);
    if (auto* a = dynamic_cast<CameraFollowScript*>(follow)) a->rotationDamping = a->heightDamping = 30.0f;
    if (auto* b = dynamic_cast<SmoothFollowCamera*>(follow)) b->rotationDamping = b->heightDamping = 30.0f;
    // Damping 30 over a thirtieth of a second closes the whole gap, so a single frame reaches both
    // the yaw and the height.
    t.engine().RunFrames(1, kFrame30);
    EXPECT_NEAR(Yaw(cam), 100.0f, 1e-3f);
    EXPECT_NEAR(cam->transform()->position().y, 9.0f, 1e-4f);
}

TEST_P(ChaseCamera, DoesNothingWithoutALiveTarget) {
    LoadChase(0.0f, 90.0f, R"(, "rotationDamping": 3, "heightDamping": 3)");
    // The 90 degree yaw gap would move the camera on the first frame if it still followed the
    // destroyed car.
    t.engine().Destroy(t.Obj("/Car"));
    t.Frames(10);
    EXPECT_EQ(t.Obj("/Cam")->transform()->position(), glm::vec3(0, 6, -10));
}

INSTANTIATE_TEST_SUITE_P(CameraRigs, ChaseCamera,
                         ::testing::Values(ChaseCase{"AfterFrame", "CameraFollowScript"},
                                           ChaseCase{"PerFrame", "SmoothFollowCamera"}),
                         [](const ::testing::TestParamInfo<ChaseCase>& info) {
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names, and they must be unique within the suite.
                             return std::string(info.param.name);
                         });

// The car moves in its own per-frame step; the after-frame camera sees where it ended up.
TEST(CameraFollowScriptTiming, FollowsTheTargetsFinalPositionOfTheFrameAndLooksAboveIt) {
    TestEngine t;
    t.Load(R"({"objects": [
      {"name": "Route", "children": [{"name": "Far", "position": [0, 0, 500]}]},
      {"name": "Car", "components": [{"type": "WayPoints", "wayPointsRoot": "/Route", "Stop": 1, "speed": 20}]},
      {"name": "Cam", "position": [0, 5, -10], "components": [
        {"type": "CameraFollowScript", "target": "/Car", "rotationDamping": 3, "heightDamping": 3, "changeAngle": 2}]},
      {"name": "Early", "position": [0, 5, -15], "components": [
        {"type": "SmoothFollowCamera", "target": "/Car"}]}
    ]})");
    // Long enough for the car to be well under way at speed 20, so a camera that read its position
    // from before the move would lag by a third of a unit.
    t.Frames(30);
    const glm::vec3 car = t.Obj("/Car")->transform()->position();
    Transform* cam = t.Obj("/Cam")->transform();
    // Neither camera sets a distance in the scene, so the 10 here and the 15 below are the
    // components' own defaults.
    EXPECT_NEAR(cam->position().z, car.z - 10.0f, 1e-3f);
    // The 2 added to the height is the changeAngle given in the scene, which raises the aim point,
    // not the camera.
    const glm::vec3 aim = car + glm::vec3(0, 2, 0) - cam->position();
    EXPECT_LT(MathUtil::Angle(cam->forward(), aim), 0.01f) << "looks 2 above the car's origin";
    // Whether the per-frame camera saw the car before or after it moved depends on their order;
    // either way it is within one frame's travel of exact.
    EXPECT_NEAR(t.Obj("/Early")->transform()->position().z, car.z - 15.0f, 20.0f / 60.0f + 1e-3f);
}

TEST(SmoothLookAtTurn, TurnsTowardTheTargetByTenTimesTheFrameTime) {
    TestEngine t;
    t.Load(R"({"objects": [
      {"name": "Thing", "position": [10, 0, 0]},
      {"name": "Eye", "components": [{"type": "SmoothLookAt", "target": "/Thing"}]},
      {"name": "Blind", "components": [{"type": "SmoothLookAt"}]}
    ]})");
    t.engine().RunFrames(1, 0.05f);  // factor 0.5: halfway there, by normalised interpolation
    // The target lies along +x, a yaw of 90 degrees. Normalised linear interpolation is exact at
    // the midpoint, so half the way is 45 degrees.
    const glm::quat expected =
        MathUtil::Nlerp(glm::quat(1, 0, 0, 0), MathUtil::LookRotation({1, 0, 0}), 0.5f);
    EXPECT_LT(MathUtil::Angle(t.Obj("/Eye")->transform()->rotation(), expected), 0.01f);
    EXPECT_NEAR(Yaw(t.Obj("/Eye")), 45.0f, 0.01f);
    // Without the clamp a factor of 2 would carry the turn past the target.
    t.engine().RunFrames(1, 0.2f);  // factor 2, clamped to 1
    EXPECT_NEAR(Yaw(t.Obj("/Eye")), 90.0f, 0.01f);
    EXPECT_EQ(t.Obj("/Blind")->transform()->rotation(), glm::quat(1, 0, 0, 0));
}

// ---------------------------------------------------------------- CameraIndexChange

class CameraSwitcher : public ::testing::Test {
protected:
    TestEngine t;
    LogCapture log;
    // The list is a JSON array of object paths. Its order is the switching order, and a camera
    // left out of it is not managed by the switcher.
    void LoadCameras(const std::string& list) {
        t.Load(R"({"objects": [
          {"name": "Front", "components": [{"type": "Camera"}]},
          {"name": "Side", "components": [{"type": "Camera"}]},
          {"name": "Top", "components": [{"type": "Camera"}]},
          {"name": "Switch", "components": [{"type": "CameraIndexChange", "cameras": )" +
               list + "}]}]}");
    }
    // Each name is followed by a space, which the expected strings include. The order is fixed as
    // Front, Side, Top, whatever the switcher's list says.
    std::string ActiveCameras() {
        std::string out;
        for (const char* name : {"/Front", "/Side", "/Top"})
            if (t.Obj(name)->activeSelf()) out += std::string(name).substr(1) + " ";
        return out;
    }
    std::vector<std::string> Lines() {
        std::vector<std::string> out;
        for (const auto& l : log.Lines()) out.push_back(l.text);
        return out;
    }
    // One frame with the key down and one with it up, so that each call counts as a separate
    // press.
    void PressC() {
        t.input().SetKey(Key::C, true);
        t.Frames(1);
        t.input().SetKey(Key::C, false);
        t.Frames(1);
    }
};

TEST_F(CameraSwitcher, CyclesThreeCamerasOnCWritingBothLinesEachTime) {
    LoadCameras(R"(["/Front", "/Side", "/Top"])");
    t.Frames(1);
    EXPECT_EQ(ActiveCameras(), "Front ");
    // The first camera is announced at startup without the line about the button, as no key has
    // been pressed.
    EXPECT_EQ(Lines(), (std::vector<std::string>{"Camera with name: Front, is now enabled"}));
    const char* expected[] = {"Side ", "Top ", "Front "};
    const char* names[] = {"Side", "Top", "Front"};
    for (int press = 0; press < 3; ++press) {
        // Leaves only the lines of this press to compare.
        log.Clear();
        PressC();
        EXPECT_EQ(ActiveCameras(), expected[press]) << "press " << press;
        // The index runs 1, 2 and back to 0, wrapping at the end of the list.
        EXPECT_EQ(t.Get<CameraIndexChange>("/Switch")->currentCameraIndex, (press + 1) % 3);
        EXPECT_EQ(Lines(), (std::vector<std::string>{
                               "C button has been pressed. Switching to the next camera",
                               std::string("Camera with name: ") + names[press] + ", is now enabled"}));
    }
    // The button does the same as the key.
    t.Get<CameraIndexChange>("/Switch")->changeCamera();
    // The switch takes effect inside the call, so no frame is needed before checking.
    EXPECT_EQ(ActiveCameras(), "Side ");
}

TEST_F(CameraSwitcher, OneCameraIsSwitchedOffAndOnAndAnEmptyListDoesNothing) {
    LoadCameras(R"(["/Top"])");
    t.Frames(1);
    PressC();
    // With one entry the next index wraps to 0, so Top is turned off and then on again. Front and
    // Side are not in the list and stay active; switching on before off would leave Top dark.
    EXPECT_EQ(ActiveCameras(), "Front Side Top ");
    EXPECT_EQ(t.Get<CameraIndexChange>("/Switch")->currentCameraIndex, 0);

    TestEngine other;
    LogCapture quiet;
    other.Load(R"({"objects": [{"name": "Cam", "components": [{"type": "Camera"}]},
                               {"name": "Switch", "components": [{"type": "CameraIndexChange"}]}]})");
    other.Frames(1);
    // Called directly as well, since the button can reach this method even when the list is empty
    // and there is no next camera.
    other.Get<CameraIndexChange>("/Switch")->changeCamera();
    EXPECT_TRUE(quiet.Lines().empty());
    EXPECT_TRUE(other.Obj("/Cam")->activeSelf());
}

// ---------------------------------------------------------------- UpdatePosition, AssignPlayerPos

TEST(UpdatePositionFollower, SticksToTheAnchorAndTurnsByItsYawOnEachVisibilityChange) {
    TestEngine t;
    t.Load(R"({"objects": [
      {"name": "Seat", "position": [3, 1, 2], "components": [{"type": "BoxCollider"}]},
      {"name": "Heading", "rotation": [0, 90, 0]},
      {"name": "Rider", "components": [{"type": "BoxCollider"},
         {"type": "UpdatePosition", "Anchor": "/Seat", "AnchorRotation": "/Heading", "IsYRotate": true}],
       "children": [{"name": "Body", "components": [{"type": "SkinnedMeshRenderer"}]}]}
    ]})");
    GameObject* rider = t.Obj("/Rider");
    // The first frame does both jobs: it moves the rider to the seat and, as the model becomes
    // visible, turns it by the heading's 90 degrees.
    t.Frames(1);
    EXPECT_EQ(rider->transform()->position(), glm::vec3(3, 1, 2));
    EXPECT_NEAR(Yaw(rider), 90.0f, 1e-3f) << "became visible: one turn";
    EXPECT_TRUE(t.Get<UpdatePosition>("/Rider")->IsOnce);
    auto* physics = t.engine().GetService<IPhysicsWorld>();
    // The rider sits exactly on its anchor, so without this exemption the two box colliders would
    // overlap and push against each other.
    EXPECT_TRUE(physics->GetIgnoreCollision(*t.Get<Collider>("/Rider"), *t.Get<Collider>("/Seat")));

    auto* model = t.Get<SkinnedMeshRenderer>("/Rider/Body");
    model->SetEnabled(false);
    // Three frames but a single turn, from 90 to 180: the turn comes with the change of
    // visibility, not with every hidden frame.
    t.Frames(3);
    EXPECT_NEAR(Yaw(rider), 180.0f, 1e-3f) << "hidden: a further turn the same way";
    model->SetEnabled(true);
    t.Frames(1);
    EXPECT_NEAR(Yaw(rider), 270.0f, 1e-3f);

    // The anchor is followed every frame, while the yaw stays as the last visibility change left
    // it.
    t.Obj("/Seat")->transform()->SetPosition({-1, 0, 0});
    t.Frames(1);
    EXPECT_EQ(rider->transform()->position(), glm::vec3(-1, 0, 0));
    EXPECT_NEAR(Yaw(rider), 270.0f, 1e-3f) << "following does not turn";
}

// Without a model there is no visibility change to react to, so NoModel follows but never turns.
// NoAnchor has a model and a heading, yet without an anchor it neither moves nor turns.
TEST(UpdatePositionFollower, WithoutAModelOrAnchorItOnlyDoesWhatItCan) {
    TestEngine t;
    t.Load(R"({"objects": [
      {"name": "Seat", "position": [3, 1, 2]},
      {"name": "Heading", "rotation": [0, 90, 0]},
      {"name": "NoModel", "components": [
         {"type": "UpdatePosition", "Anchor": "/Seat", "AnchorRotation": "/Heading", "IsYRotate": true}]},
      {"name": "NoAnchor", "position": [5, 0, 0], "components": [
         {"type": "UpdatePosition", "AnchorRotation": "/Heading", "IsYRotate": true}],
       "children": [{"name": "Body", "components": [{"type": "SkinnedMeshRenderer"}]}]}
    ]})");
    t.Frames(2);
    EXPECT_EQ(t.Obj("/NoModel")->transform()->position(), glm::vec3(3, 1, 2));
    EXPECT_NEAR(Yaw(t.Obj("/NoModel")), 0.0f, 1e-3f);
    EXPECT_EQ(t.Obj("/NoAnchor")->transform()->position(), glm::vec3(5, 0, 0));
    EXPECT_NEAR(Yaw(t.Obj("/NoAnchor")), 0.0f, 1e-3f);
}

TEST(AssignPlayerPosSpawn, PlacesThePlayerOnceBeforeTheFirstFrame) {
    TestEngine t;
    t.Load(R"({"objects": [
      {"name": "Spawn", "position": [4, 0, -7], "rotation": [0, 45, 0]},
      {"name": "Player", "position": [0, 0, 0]},
      {"name": "Placer", "components": [{"type": "AssignPlayerPos", "Player": "/Player", "Position": "/Spawn"}]}
    ]})");
    t.Frames(1);
    Transform* player = t.Obj("/Player")->transform();
    EXPECT_EQ(player->position(), glm::vec3(4, 0, -7));
    EXPECT_NEAR(player->eulerAngles().y, 45.0f, 1e-3f);
    // Moving the spawn afterwards shows that the placement was made once and the player is not
    // tied to it.
    t.Obj("/Spawn")->transform()->SetPosition({9, 9, 9});
    t.Frames(5);
    EXPECT_EQ(player->position(), glm::vec3(4, 0, -7));
}

// ---------------------------------------------------------------- RG_RotateAround

class OrbitCamera : public ::testing::Test {
protected:
    TestEngine t;
    // The body is kinematic and without gravity, so physics does not pull the camera off its
    // orbit. The settings need a leading comma, and the rotation is a JSON array of Euler angles.
    void LoadOrbit(const std::string& settings, const std::string& rotation = "[20, 0, 0]") {
        t.Load(R"({"objects": [
          {"name": "Showcase", "position": [0, 1, 0]},
          {"name": "Orbit", "rotation": )" +
               rotation + R"(, "components": [{"type": "Rigidbody", "useGravity": false, "isKinematic": true},
            {"type": "RG_RotateAround", "target": "/Showcase")" +
               settings + "}]}]}");
    }
    RG_RotateAround* orbit() { return t.Get<RG_RotateAround>("/Orbit"); }
    // Each pointer helper changes the input first and then runs one frame, so the component sees
    // one step of the gesture per call.
    void Press(glm::vec2 p) {
        t.input().SetPointerPosition(p);
        t.input().SetPointerPressed(true);
        t.Frames(1);
    }
    void DragTo(glm::vec2 p) {
        t.input().SetPointerPosition(p);
        t.Frames(1);
    }
    // The position is set before the button is let go, so the release frame already reads the
    // final pointer position.
    void Release(glm::vec2 p) {
        t.input().SetPointerPosition(p);
        t.input().SetPointerPressed(false);
        t.Frames(1);
    }
};

TEST_F(OrbitCamera, StandsStillWithoutSpinAndSpinsAtFiveDegreesASecondWithSpin1) {
    for (float spin : {0.0f, 1.0f}) {
        TestEngine e;
        e.Load(R"({"objects": [{"name": "Showcase", "position": [0, 1, 0]},
          {"name": "Orbit", "rotation": [20, 30, 0], "components": [
            {"type": "RG_RotateAround", "target": "/Showcase", "rotationSpeed": )" +
               std::to_string(spin) + "}]}]}");
        auto* o = e.Get<RG_RotateAround>("/Orbit");
        // The first frame puts the camera on its orbit, so the start value is read only after it.
        e.Frames(1);
        const float start = o->x;
        e.Seconds(2.0);
        // Five degrees per second over two seconds makes 10 at spin 1 and nothing at spin 0.
        EXPECT_NEAR(o->x - start, 10.0f * spin, 0.01f) << "spin " << spin;
        EXPECT_NEAR(o->y, 20.0f, 1e-3f);
        // On the orbit: `distance` from the target, behind it along the camera's forward axis.
        Transform* cam = e.Obj("/Orbit")->transform();
        EXPECT_NEAR(glm::length(cam->position() - glm::vec3(0, 1, 0)), 10.0f, 1e-3f);
        EXPECT_LT(MathUtil::Angle(cam->forward(), glm::vec3(0, 1, 0) - cam->position()), 0.01f);
    }
}

TEST_F(OrbitCamera, PitchStaysWithinItsLimitsWhileDragging) {
    LoadOrbit("");
    Press({100, 100});
    EXPECT_TRUE(t.Get<Rigidbody>("/Orbit")->freezeRotation) << "the body's rotation is frozen";
    // The starting values are reversed extremes, so the first sample replaces both.
    float lowest = 1e9f, highest = -1e9f;
    float step = 0.0f;
    // Mouse Y is held at a large value in each direction for 20 frames, enough to run into both
    // limits.
    for (float mouseY : {-30.0f, 30.0f}) {
        t.input().SetAxis("Mouse Y", mouseY);
        for (int i = 0; i < 20; ++i) {
            step += 1.0f;
            // The pointer keeps moving on every frame so that the gesture remains a drag; the
            // turning itself comes from the axis value.
            DragTo({100.0f + step, 100.0f + step});
            // The flag belongs to the class and not to one camera, so it is read without an
            // instance.
            ASSERT_TRUE(RG_RotateAround::isDrag);
            lowest = std::min(lowest, orbit()->y);
            highest = std::max(highest, orbit()->y);
        }
    }
    EXPECT_FLOAT_EQ(highest, 80.0f) << "mouse down pitches up to the limit";
    EXPECT_FLOAT_EQ(lowest, -20.0f);
}

struct ReleaseCase {
    const char* name;
    glm::vec2 moved;
    // 0 means that the drag is already over when the release frame ends.
    int framesUntilDragEnds;  // after the release frame
};
void PrintTo(const ReleaseCase& c, std::ostream* os) {
    *os << c.name;
}
class OrbitRelease : public OrbitCamera, public ::testing::WithParamInterface<ReleaseCase> {};

TEST_P(OrbitRelease, ASmallMoveOnEitherAxisEndsTheDragAtOnceAndASwipeCoastsBriefly) {
    const ReleaseCase& c = GetParam();
    // A spin of 1 makes the return to automatic rotation measurable at the end of the test.
    LoadOrbit(R"(, "rotationSpeed": 1)");
    const glm::vec2 down{200, 200};
    Press(down);
    // Going halfway first gives the component a frame in which to start the drag, which the
    // release then ends.
    DragTo(down + c.moved * 0.5f);
    ASSERT_TRUE(RG_RotateAround::isDrag);
    Release(down + c.moved);
    // The distances are stored without their sign, so a move of -3 is recorded as 3 and counts as
    // small in either direction.
    EXPECT_EQ(orbit()->xMouseMoved, std::abs(c.moved.x));
    EXPECT_EQ(orbit()->yMouseMoved, std::abs(c.moved.y));
    int frames = 0;
    // The cap of 10 makes a drag that never ends fail the comparison below instead of hanging the
    // test.
    while (RG_RotateAround::isDrag && frames < 10) {
        t.Frames(1);
        ++frames;
    }
    // For the swipe, one frame of about 0.017 s falls short of the 0.02 s delay. The second passes
    // it, and its frame time alone exceeds 0.01 s, so the drag ends after 2.
    EXPECT_EQ(frames, c.framesUntilDragEnds);
    EXPECT_FALSE(RG_RotateAround::isMousePressed);
    // Back to the automatic spin.
    const float x = orbit()->x;
    t.Frames(6);
    // Six frames are a tenth of a second, which at five degrees per second gives 0.5.
    EXPECT_NEAR(orbit()->x - x, 0.5f, 1e-3f);
}

// The counting runs 0.02 s after the release, adds a frame's time and ends the drag past 0.01 s.
INSTANTIATE_TEST_SUITE_P(RG_RotateAround, OrbitRelease,
                         ::testing::Values(ReleaseCase{"FortyAcrossThreeUp", {40, 3}, 0},
                                           ReleaseCase{"ThreeAcrossFortyUp", {-3, 40}, 0},
                                           ReleaseCase{"SwipeCoastsUntilCounted", {40, -40}, 2}),
                         [](const ::testing::TestParamInfo<ReleaseCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(OrbitCamera, OnATouchDeviceTheFirstFingerDragsAndASecondEndsTheDrag) {
    // Set before the scene loads, so the component finds a touch device from its very first frame.
    t.input().SetTouchSupported(true);
    LoadOrbit("", "[10, 0, 0]");
    t.Frames(1);
    t.input().SetTouch(0, {300, 300});
    t.Frames(1);
    EXPECT_EQ(orbit()->mouseDownPosition, glm::vec3(300, 300, 0));
    EXPECT_TRUE(RG_RotateAround::isMousePressed);
    // A shift of 5 on both axes turns the resting finger into a drag.
    t.input().SetTouch(0, {305, 305});
    t.Frames(1);
    ASSERT_TRUE(RG_RotateAround::isDrag) << "the GUI pass saw the finger drag";
    // From the next frame on the finger's movement turns the orbit.
    const float x = orbit()->x;
    const float y = orbit()->y;
    t.input().SetTouch(0, {315, 310});
    t.Frames(1);
    // The finger went 10 across and 5 up, which gives 10 x 250 x 0.008 = 20 and -5 x 120 x 0.008 =
    // -4.8; the vertical movement counts with the opposite sign.
    EXPECT_NEAR(orbit()->x - x, 10.0f * 250.0f * 0.008f, 1e-3f);
    EXPECT_NEAR(orbit()->y - y, -5.0f * 120.0f * 0.008f, 1e-3f);

    // The first finger is still down, so the drag must end because of the second touch and not
    // because of a release.
    t.input().SetTouch(1, {500, 500});
    t.Frames(1);
    EXPECT_FALSE(RG_RotateAround::isDrag) << "a second finger ends the drag at once";
}

}  // namespace
