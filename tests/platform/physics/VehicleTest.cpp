// The vehicle controller on ray-cast wheels: driving through a trigger
// volume, steering, braking, the boost charge and its meter, the player's
// input, wheel models, the shared control type, and bad vehicle values.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "core/Collider.h"
#include "core/Engine.h"
#include "core/Rigidbody.h"
#include "core/Transform.h"
#include "core/TypeRegistry.h"
#include "platform/physics/BulletPhysics.h"
#include "platform/physics/VehicleController.h"
#include "support/TestEngine.h"

namespace {

// Keeps trigger entries and exits in one log, in the order they arrive, and counts stays and
// collision starts. The drive-through test puts it on both the car and the zone, so the two sides
// of one contact can be compared. Log lines carry the other object's tag, not its name, so an
// object needs a tag to be told apart.
class VehicleProbe : public Behaviour {
public:
    std::vector<std::string> log;
    int stays = 0;
    int collisions = 0;
    void OnTriggerEnter(Collider& other) override { log.push_back("enter:" + other.gameObject()->tag()); }
    void OnTriggerStay(Collider&) override { ++stays; }
    void OnTriggerExit(Collider& other) override { log.push_back("exit:" + other.gameObject()->tag()); }
    void OnCollisionEnter(const Collision&) override { ++collisions; }
};
GAME_REGISTER_COMPONENT(VehicleProbe) {}

// Fifty steps make one simulated second; the step counts in the tests below are chosen from that,
// such as 150 steps for three seconds.
constexpr float kStep = 0.02f;

// A 1200 kg car on a wide floor, rear-wheel drive, pointing along +z.
std::string CarScene(const std::string& extraObjects = "", const std::string& carExtra = "") {
    // Both arguments are pasted straight into the JSON, so text passed in must begin with its own
    // comma: extraObjects follows the car in the object list, carExtra follows useInput inside the
    // controller. The ground is 1 m thick and centred at -0.5, which puts its top at y = 0. Input
    // is off, so tests write to the controller's input themselves.
    return R"({"objects": [
      {"name": "Ground", "position": [0, -0.5, 0], "components": [{"type": "BoxCollider", "size": [600, 1, 600]}]},
      {"name": "Car", "tag": "Player", "position": [0, 1.0, 0],
       "components": [
         {"type": "BoxCollider", "size": [1.8, 0.6, 4]},
         {"type": "Rigidbody"},
         {"type": "VehicleController", "useInput": false)" +
           carExtra + R"(, "wheels": [
           {"position": [-0.8, -0.2, 1.4], "front": true, "powered": false, "model": "/Car/WheelFL"},
           {"position": [0.8, -0.2, 1.4], "front": true, "powered": false},
           {"position": [-0.8, -0.2, -1.4]},
           {"position": [0.8, -0.2, -1.4]}]},
         {"type": "VehicleProbe"}],
       "children": [{"name": "WheelFL"}]})" +
           extraObjects + "]}";
}

// Holds one engine per test and no scene: a test must call Load before car() or carTransform(),
// which look the car up by path on each call.
class VehicleTest : public ::testing::Test {
protected:
    void Steps(int n) {
        for (int i = 0; i < n; ++i) t.engine().Step(kStep);
    }
    VehicleController* car() { return t.Get<VehicleController>("/Car"); }
    Transform* carTransform() { return t.Obj("/Car")->transform(); }
    TestEngine t;
};

TEST_F(VehicleTest, SettlesOnItsWheels) {
    t.Load(CarScene());
    // The car starts at y = 1.0, slightly above its rest height, and gets two seconds for the
    // springs to stop bouncing.
    Steps(100);
    ASSERT_TRUE(car()->IsDrivable());
    for (int i = 0; i < car()->WheelCount(); ++i) EXPECT_TRUE(car()->WheelOnGround(i)) << i;
    // The springs carry the car: 20 per kilogram over four wheels squeeze each about 0.12 m.
    EXPECT_NEAR(carTransform()->position().y, 0.2f + (0.5f - 9.81f / 80.0f) + 0.4f, 0.03f);
    EXPECT_NEAR(car()->speed, 0.0f, 0.3f);
    EXPECT_EQ(t.Get<VehicleProbe>("/Car")->collisions, 0) << "the chassis never touches the ground";
    // The drawn wheel sits at the front left wheel's centre, a radius above the ground.
    const glm::vec3 wheel = t.Obj("/Car/WheelFL")->transform()->position();
    EXPECT_NEAR(wheel.x, -0.8f, 0.01f);
    EXPECT_NEAR(wheel.z, 1.4f, 0.02f);
    EXPECT_NEAR(wheel.y, 0.4f, 0.05f);
    // The drawn wheel rides on the car's shown pose, which trails the stepped one by under a step.
    EXPECT_NEAR(glm::distance(wheel, car()->WheelPosition(0)), 0.0f, 1e-3);
}

// The zone spans z = 28 to 32 and the car reaches 2 m ahead of and behind its centre, so they
// overlap while the car's centre goes from about 26 to 34.
TEST_F(VehicleTest, DrivenStraightThroughATriggerItEntersOnceStaysEveryStepAndLeaves) {
    t.Load(CarScene(R"(,
      {"name": "Spot", "tag": "Park", "position": [0, 1.5, 30],
       "components": [{"type": "BoxCollider", "isTrigger": true, "size": [6, 3, 4]}, {"type": "VehicleProbe"}]})"));
    auto* probe = t.Get<VehicleProbe>("/Car");
    auto* spot = t.Get<VehicleProbe>("/Spot");
    Steps(50);
    // The value stays in force until it is written again, since this car does not read the
    // player's input.
    car()->input.throttle = 1.0f;
    int entered = -1, left = -1;
    std::vector<int> staysPerStep;
    // Steps one at a time so that each callback can be pinned to the step it came in. The loop
    // ends at the exit, or after 20 seconds if none comes, and then the check on left fails.
    for (int step = 0; step < 1000 && left < 0; ++step) {
        const size_t logBefore = probe->log.size();
        const int staysBefore = probe->stays;
        Steps(1);
        if (probe->log.size() > logBefore && probe->log.back() == "enter:Park") entered = step;
        if (probe->log.size() > logBefore && probe->log.back() == "exit:Park") left = step;
        // The entry step and the exit step are both left out: step > entered skips the first, and
        // left is already set on the last.
        if (entered >= 0 && step > entered && left < 0) staysPerStep.push_back(probe->stays - staysBefore);
    }
    ASSERT_GE(entered, 0);
    ASSERT_GT(left, entered);
    EXPECT_EQ(probe->log, (std::vector<std::string>{"enter:Park", "exit:Park"}));
    EXPECT_EQ(staysPerStep, std::vector<int>(staysPerStep.size(), 1)) << "one stay every step while inside";
    // Without this an empty list would pass the comparison above. At 5 m/s² the car covers the 8 m
    // of overlap at roughly 17 m/s, in a little over 20 steps, so 10 leaves room for losses.
    EXPECT_GE(staysPerStep.size(), 10u);
    // The total equals the steps counted in between, which shows that no stay came together with
    // the enter or the exit.
    EXPECT_EQ(probe->stays, static_cast<int>(staysPerStep.size()));
    EXPECT_EQ(spot->log, (std::vector<std::string>{"enter:Player", "exit:Player"}));
    // The zone must have been told of the same stays as the car, not merely of the same entry and
    // exit.
    EXPECT_EQ(spot->stays, probe->stays);
    EXPECT_NEAR(carTransform()->position().x, 0.0f, 0.05f) << "drove straight";
    EXPECT_GT(car()->speed, 30.0f);
}

TEST_F(VehicleTest, SteeringRightTurnsTheCarRight) {
    t.Load(CarScene());
    Steps(50);
    car()->input.throttle = 0.5f;
    car()->input.steer = 1.0f;
    Steps(150);
    const glm::vec3 forward = carTransform()->forward();
    // The car set out along +z, where forward.x is 0. A value above 0.5 means the heading has
    // turned by more than 30 degrees.
    EXPECT_GT(forward.x, 0.5f) << "heading swung toward +x";
    EXPECT_GT(carTransform()->position().x, 1.0f);
    // An up.y of 0.95 allows about 18 degrees of lean, so a car that rolled over in the turn fails
    // here.
    EXPECT_GT(carTransform()->up().y, 0.95f) << "still upright";
    // And back to the left.
    car()->input.steer = -1.0f;
    // The heading is 0 along +z and grows toward +x, so a right turn raises it and a left turn
    // lowers it. The check below asks for a drop of at least 0.5 radians, about 29 degrees.
    const float headingBefore = std::atan2(forward.x, forward.z);
    Steps(100);
    const glm::vec3 f2 = carTransform()->forward();
    EXPECT_LT(std::atan2(f2.x, f2.z), headingBefore - 0.5f);
}

TEST_F(VehicleTest, BrakesToAStopAndStaysStopped) {
    t.Load(CarScene());
    Steps(50);
    car()->input.throttle = 1.0f;
    Steps(150);
    // Speed is in km/h. Three seconds at 6000 N / 1200 kg = 5 m/s² give 15 m/s, or 54 km/h before
    // losses; 40 makes sure there is something to brake from.
    ASSERT_GT(car()->speed, 40.0f);
    car()->input.throttle = 0.0f;
    car()->input.brake = 1.0f;
    // Stays -1 if the car has not slowed below 0.5 km/h within six seconds, which the assertion
    // after the loop catches. At 7.5 m/s² the stop from 15 m/s should take about 100 steps.
    int stoppedAfter = -1;
    for (int i = 0; i < 300 && stoppedAfter < 0; ++i) {
        Steps(1);
        if (std::abs(car()->speed) < 0.5f) stoppedAfter = i;
    }
    ASSERT_GE(stoppedAfter, 0);
    // 9000 N on 1200 kg stop 15 m/s in about two seconds.
    EXPECT_LT(stoppedAfter, 150);
    // Taken once the car has stopped, with the brake still held: over the next two seconds it may
    // neither creep nor be pushed backward by the brake force.
    const float z = carTransform()->position().z;
    Steps(100);
    EXPECT_NEAR(carTransform()->position().z, z, 0.05f);
    EXPECT_NEAR(car()->speed, 0.0f, 0.5f);
    // Coasting without the brake slows a car far less.
    car()->input.brake = 0.0f;
    car()->input.throttle = 1.0f;
    Steps(150);
    // The reference for coasting. Two seconds with neither throttle nor brake may cost at most a
    // fifth of this speed, whereas the full brake would bring the car to a halt in about that
    // time.
    const float cruising = car()->speed;
    car()->input.throttle = 0.0f;
    Steps(100);
    EXPECT_GT(car()->speed, cruising * 0.8f);
}

TEST_F(VehicleTest, BrakeLightsGlowWhileBrakingOnly) {
    t.Load(CarScene(
        R"(, {"name": "Tail", "components": [{"type": "MeshRenderer"}]})",
        R"(, "brakeLights": "/Tail", "brakeLightOn": [1, 0, 0, 1], "brakeLightOff": [0.1, 0, 0, 1])"));
    // Fetches the renderer and its material anew on each call, so the colour compared is the one
    // in force after the latest steps.
    auto glow = [&] { return t.Get<MeshRenderer>("/Tail")->material()->GetColor("_EmissionColor"); };
    struct Step {
        float brake;
        bool handbrake;
        glm::vec4 expected;
    };
    // Either brake alone must light the lamps. The last entry repeats the first, to show that they
    // go out again once the handbrake is let go.
    for (const Step& s : {Step{0.0f, false, {0.1f, 0, 0, 1}}, Step{0.6f, false, {1, 0, 0, 1}},
                          Step{0.0f, true, {1, 0, 0, 1}}, Step{0.0f, false, {0.1f, 0, 0, 1}}}) {
        car()->input.brake = s.brake;
        car()->input.handbrake = s.handbrake;
        Steps(2);
        EXPECT_EQ(glow(), s.expected) << "brake " << s.brake << " handbrake " << s.handbrake;
    }
}

TEST_F(VehicleTest, BoostDrainsWhileUsedRefillsOtherwiseAndDrivesTheMeter) {
    std::vector<float> meter;
    // The writer receives the fill as a fraction from 0 to 1, while the controller's boost runs
    // from 0 to 100. It is set before the scene loads, so the full charge at the start is recorded
    // too.
    VehicleController::SetBoostMeterWriter(t.engine(), [&meter](float fill) { meter.push_back(fill); });
    t.Load(CarScene());
    Steps(50);
    ASSERT_FALSE(meter.empty());
    EXPECT_FLOAT_EQ(meter.back(), 1.0f);
    car()->input.throttle = 1.0f;
    car()->input.boost = true;
    Steps(50);  // one second at 25 a second
    EXPECT_TRUE(car()->boosting);
    // One second at 25 a second takes the charge from 100 to 75, and the meter must show 0.75.
    EXPECT_NEAR(car()->boost, 75.0f, 0.01f);
    EXPECT_FLOAT_EQ(meter.back(), car()->boost / 100.0f);
    EXPECT_FLOAT_EQ(car()->BoostFill(), car()->boost / 100.0f);
    Steps(150);  // runs dry three seconds later
    EXPECT_NEAR(car()->boost, 0.0f, 0.01f);
    EXPECT_NEAR(meter.back(), 0.0f, 1e-4f);
    Steps(50);  // still held: no boost on the trickle that refills
    // Holding the key on an empty charge must not start the boost again as soon as a little comes
    // back. The refill therefore runs undisturbed for the whole second and reaches 10.
    EXPECT_FALSE(car()->boosting);
    EXPECT_NEAR(car()->boost, 10.0f, 0.25f);
    // Letting go is what allows the boost to start again later. The two seconds that follow add 20
    // to the 10 already there.
    car()->input.boost = false;
    Steps(100);  // two more seconds at 10 a second
    EXPECT_NEAR(car()->boost, 30.0f, 0.25f);
    EXPECT_FLOAT_EQ(meter.back(), car()->boost / 100.0f);
    // Pressed again it boosts on what there is; with the throttle shut it neither boosts nor drains.
    car()->input.boost = true;
    Steps(10);
    EXPECT_TRUE(car()->boosting);
    // About 25 by now: ten steps of boosting used 5 of the 30. The key stays down from here on, so
    // the closed throttle alone has to end the boost and let 10 more flow back in a second.
    const float charge = car()->boost;
    car()->input.throttle = 0.0f;
    Steps(50);
    EXPECT_FALSE(car()->boosting);
    EXPECT_NEAR(car()->boost, charge + 10.0f, 0.25f);
    // A car that is not the player's leaves the meter alone.
    car()->drivesBoostMeter = false;
    // Remembers how many writes there were, not the last value, because a repeated write of the
    // same fill would otherwise go unnoticed.
    const size_t writes = meter.size();
    Steps(10);
    EXPECT_EQ(meter.size(), writes);
}

TEST_F(VehicleTest, BoostAddsSpeed) {
    // Each run builds its own engine and lets the car settle for a second, so the two cars start
    // from the same state with a full charge and differ just in the boost flag.
    auto speedAfterTwoSeconds = [](bool boost) {
        TestEngine e;
        e.Load(CarScene());
        for (int i = 0; i < 50; ++i) e.engine().Step(kStep);
        auto* car = e.Get<VehicleController>("/Car");
        car->input.throttle = 1.0f;
        car->input.boost = boost;
        for (int i = 0; i < 100; ++i) e.engine().Step(kStep);
        return car->speed;
    };
    const float plain = speedAfterTwoSeconds(false);
    const float boosted = speedAfterTwoSeconds(true);
    // 6000 N against 10000 N over 1200 kg for two seconds: 36 against 60 km/h, less some losses.
    EXPECT_NEAR(plain, 36.0f, 4.0f);
    // The ideal ratio is 60 / 36, about 1.67. Asking for 1.4 leaves room for losses, which weigh
    // more on the faster car.
    EXPECT_GT(boosted, plain * 1.4f);
}

// The extra text puts a second useInput key after the false one in the scene, and the test depends
// on the later value winning. From then on the controller fills its input from the scripted axes
// and keys.
TEST_F(VehicleTest, PlayerInputDrivesBrakesReversesAndBoosts) {
    t.Load(CarScene("", R"(, "useInput": true)"));
    ScriptedInput& in = t.input();
    Steps(50);
    in.SetAxis("Vertical", 1.0f);
    Steps(100);
    EXPECT_GT(car()->speed, 20.0f);
    EXPECT_GT(car()->input.throttle, 0.99f);
    // Pulling back while rolling forward brakes...
    in.SetAxis("Vertical", -1.0f);
    // Five steps are too few to stop a car doing more than 20 km/h, so it is still rolling forward
    // and the pulled axis has to count as brake, with no throttle.
    Steps(5);
    EXPECT_GT(car()->input.brake, 0.99f);
    EXPECT_EQ(car()->input.throttle, 0.0f);
    // ...and once stopped, reverses.
    Steps(300);
    // The axis has not changed since the braking check. The same -1 turns from brake into negative
    // throttle once the car has stopped, and speed is negative when it runs backward.
    EXPECT_LT(car()->speed, -5.0f);
    EXPECT_LT(car()->input.throttle, -0.99f);
    // Steering and the keys.
    in.SetAxis("Vertical", 0.0f);
    in.SetAxis("Horizontal", -1.0f);
    in.SetKey(Key::Space, true);
    in.SetKey(Key::LeftShift, true);
    // A single step must be enough for axes and keys to arrive in the controller's input.
    Steps(1);
    EXPECT_EQ(car()->input.steer, -1.0f);
    EXPECT_TRUE(car()->input.handbrake);
    EXPECT_TRUE(car()->input.boost);
    EXPECT_FALSE(car()->boosting) << "no boost without throttle";
    // Space is released so that the handbrake does not hold the car back. LeftShift stays down,
    // which lets the boost begin once the throttle opens.
    in.SetKey(Key::Space, false);
    in.SetAxis("Horizontal", 0.0f);
    in.SetAxis("Vertical", 1.0f);
    Steps(150);  // brakes out of the reverse, then boosts forward
    EXPECT_GT(car()->speed, 5.0f);
    // The charge was full until now, as the key had not been held together with an open throttle
    // before. Anything below 100 shows that the boost really ran.
    EXPECT_LT(car()->boost, 100.0f);
}

// Hiding must take effect at once, with no step in between: the car stops being drivable and the
// world loses exactly one object. The wheels are rays and add none of their own to the count.
TEST_F(VehicleTest, HiddenCarLeavesTheWorldAndComesBackDrivable) {
    t.Load(CarScene());
    Steps(50);
    auto* physics = t.engine().GetService<BulletPhysics>();
    const int objects = physics->ObjectCount();
    t.Obj("/Car")->SetActive(false);
    EXPECT_FALSE(car()->IsDrivable());
    EXPECT_EQ(physics->ObjectCount(), objects - 1);
    Steps(5);
    t.Obj("/Car")->SetActive(true);
    // The car has to find the ground with its wheels again after coming back, so it gets a second
    // to settle before it is driven.
    Steps(50);
    ASSERT_TRUE(car()->IsDrivable());
    car()->input.throttle = 1.0f;
    Steps(50);
    EXPECT_GT(car()->speed, 10.0f);
    t.engine().Destroy(t.Obj("/Car"));
    Steps(2);
    // The count is compared with the one taken before hiding, so this also shows that coming back
    // did not leave a second body behind.
    EXPECT_EQ(physics->ObjectCount(), objects - 1);
}

// The control type is a static member, so it outlives the scene and could leak from one run into
// the next. Loading a scene must keep the choice made before it; a new engine must start again
// from SteeringWheel.
TEST(VehicleSettings, ControlTypeIsSharedAndResetForEachRun) {
    {
        TestEngine e;
        VehicleController::controlType = MobileControlType::Tilt;
        e.Load(CarScene());
        EXPECT_EQ(VehicleController::controlType, MobileControlType::Tilt);
    }
    TestEngine fresh;
    EXPECT_EQ(VehicleController::controlType, MobileControlType::SteeringWheel);
}

TEST(VehicleSettings, EachEngineDrivesItsOwnBoostMeter) {
    // The writers hold references to these vectors, which are declared before the engines so that
    // they are destroyed after them.
    std::vector<float> first, second;
    TestEngine a;
    VehicleController::SetBoostMeterWriter(a.engine(), [&first](float fill) { first.push_back(fill); });
    TestEngine b;
    VehicleController::SetBoostMeterWriter(b.engine(), [&second](float fill) { second.push_back(fill); });
    a.Load(CarScene());
    // Engine b has a writer but no car yet. If the writers were shared, the one set last would win
    // and these frames would fill second instead of first.
    a.Frames(10);
    EXPECT_FALSE(first.empty());
    EXPECT_TRUE(second.empty()) << "a car of one engine never writes another engine's meter";
    b.Load(CarScene());
    // Now just b runs, though both engines have a car. The first meter must stay as long as it is
    // here.
    const size_t before = first.size();
    b.Frames(10);
    EXPECT_FALSE(second.empty());
    EXPECT_EQ(first.size(), before);

    TestEngine fresh;
    EXPECT_EQ(VehicleController::BoostMeterWriterOf(fresh.engine()), nullptr) << "a new engine has no meter";
}

TEST(VehicleScene, BadValuesAreLoadErrors) {
    // The components text is the inside of one object's component list, and the message is a part
    // of the error text that loading must return.
    struct Case {
        std::string components;
        std::string message;
    };
    // One valid wheel, so that in the cases using it the value under test is the only thing wrong.
    const std::string wheel = R"("wheels": [{"position": [0, -0.2, 0]}])";
    const Case cases[] = {
        {R"({"type": "Rigidbody"}, {"type": "VehicleController", "wheels": []})",
         "a vehicle needs at least one wheel"},
        {R"({"type": "Rigidbody"}, {"type": "VehicleController"})",
         "missing required field 'wheels' of VehicleController"},
        {R"({"type": "VehicleController", )" + wheel + "}", "a vehicle needs a Rigidbody on its object"},
        {R"({"type": "Rigidbody"}, {"type": "VehicleController", "wheelRadius": -0.4, )" + wheel + "}",
         "wheelRadius must be above 0, got -0.4"},
        {R"({"type": "Rigidbody"}, {"type": "VehicleController", "mass": 0, )" + wheel + "}",
         "mass must be above 0"},
        {R"({"type": "Rigidbody"}, {"type": "VehicleController", "brakeForce": -1, )" + wheel + "}",
         "brakeForce must not be negative"},
        {R"({"type": "Rigidbody"}, {"type": "VehicleController", "steeringAngleMax": 95, )" + wheel + "}",
         "steeringAngleMax must be below 90 degrees"},
        {R"({"type": "Rigidbody"}, {"type": "VehicleController", "boost": 150, )" + wheel + "}",
         "boost is a charge from 0 to 100"},
        {R"({"type": "Rigidbody"}, {"type": "VehicleController", "wheels": [{"position": [0, 0, 0], "spin": 1}]})",
         "unknown field 'spin'"},
    };
    for (const Case& c : cases) {
        TestEngine e;
        // Loading reports failure through the returned text. The name given as the second argument
        // shows up in it as Garage.json.
        const std::string err = e.engine().LoadSceneFromText(
            R"({"objects": [{"name": "Car", "components": [)" + c.components + "]}]}", "Garage");
        // The path is checked up to the component list and not to the index, since the controller
        // is the second component in most cases but the first in the one without a Rigidbody.
        EXPECT_NE(err.find("Garage.json: at /objects/0/components/"), std::string::npos) << err;
        EXPECT_NE(err.find(c.message), std::string::npos) << "expected '" << c.message << "' in: " << err;
    }
}

}  // namespace

namespace {
// Where a segment first enters a box, found by walking it in steps of a thousandth: slow, but plainly right.
std::optional<float> WalkIntoBox(const btCollisionObject& o, const btVector3& from, const btVector3& to) {
    // The cast holds just for box shapes, so the caller must check the shape type first. The half
    // extents include Bullet's collision margin, giving the full box and not its shrunken core.
    const btVector3 half = static_cast<const btBoxShape*>(o.getCollisionShape())->getHalfExtentsWithMargin();
    for (int i = 0; i < 1000; ++i) {  // a ray that only reaches a face at its end misses it
        // The answer is the first sample inside, so it lies up to 0.001 past the true entry. A 5 m
        // ray advances 5 mm a step, fine enough not to jump through the 1 cm thick kerb from top
        // to bottom.
        const float f = i / 1000.0f;
        // Moving the point into the box's own space turns a rotated box into a plain comparison
        // along three axes.
        const btVector3 p = o.getWorldTransform().invXform(from.lerp(to, f));
        if (std::abs(p.x()) <= half.x() && std::abs(p.y()) <= half.y() && std::abs(p.z()) <= half.z())
            return f;
    }
    return std::nullopt;
}
// The same test as the walk's first sample, and again for box shapes alone. It decides which
// reference answers for a box, and later under which count a hit falls.
bool StartsInsideBox(const btCollisionObject& o, const btVector3& from) {
    const btVector3 half = static_cast<const btBoxShape*>(o.getCollisionShape())->getHalfExtentsWithMargin();
    const btVector3 p = o.getWorldTransform().invXform(from);
    return std::abs(p.x()) <= half.x() && std::abs(p.y()) <= half.y() && std::abs(p.z()) <= half.z();
}
}  // namespace

// The wheels answer rays on boxes by their slabs and leave every other shape (and a ray that
// starts inside a box) to Bullet's cast. Boxes are checked against a walk along the ray, since
// Bullet's own iterative cast can report a ray that grazes a face as hitting up to a few tenths
// of a metre past the box's edge; the rest against Bullet's answer for that one object.
TEST(WheelRays, FindTheFirstSolidShapeAlongTheRay) {
    TestEngine t;
    // The ramp is rotated, scaled and off centre, so a mistake in any of these shifts its faces.
    // The ball and the post need Bullet's cast, the zone is a trigger that wheels must pass
    // through, and the car is kinematic so that it does not fall.
    t.Load(R"({"objects": [
      {"name": "Ground", "position": [0, -0.5, 0], "components": [{"type": "BoxCollider", "size": [60, 1, 60]}]},
      {"name": "Ramp", "position": [4, 0.5, 3], "rotation": [20, 35, 10], "scale": [2, 1, 1.5],
       "components": [{"type": "BoxCollider", "size": [3, 1, 2], "center": [0.2, 0, -0.1]}]},
      {"name": "Kerb", "position": [-3, 0.05, -2], "rotation": [0, 90, 0],
       "components": [{"type": "BoxCollider", "size": [8, 0.01, 0.4]}]},
      {"name": "Ball", "position": [-4, 1, 4], "components": [{"type": "SphereCollider", "radius": 1}]},
      {"name": "Post", "position": [2, 1, -4], "components": [{"type": "CapsuleCollider", "radius": 0.3, "height": 3}]},
      {"name": "Zone", "position": [0, 1, 0], "components": [{"type": "BoxCollider", "size": [4, 4, 4], "isTrigger": true}]},
      {"name": "Car", "position": [0, 2, 0],
       "components": [{"type": "BoxCollider", "size": [1.8, 0.6, 4]}, {"type": "Rigidbody", "isKinematic": true}]}]})");
    t.engine().Step(kStep);
    auto* physics = t.engine().GetService<BulletPhysics>();
    ASSERT_NE(physics, nullptr);
    // The raycaster is made for this body and must leave it out, as wheel rays start at the car
    // itself. The reference below skips it as well.
    const btRigidBody* chassis = physics->BodyOf(*t.Get<Rigidbody>("/Car"));
    ASSERT_NE(chassis, nullptr);
    auto wheels = physics->MakeWheelRaycaster(*chassis);

    // The loops cast 17 x 17 x 3 x 3 = 2601 rays. These counters show afterwards that the sweep
    // met enough of each kind.
    int misses = 0, boxHits = 0, otherHits = 0;
    // Down, slanted and nearly level rays over the scene, some starting inside a box or the trigger.
    for (float x = -6; x <= 6; x += 0.75f)
        for (float z = -6; z <= 6; z += 0.75f)
            for (const btVector3& d :
                 {btVector3(0, -4, 0), btVector3(1.5f, -3, 0.5f), btVector3(-4, -0.2f, 3)})
                for (float y : {3.0f, 0.7f, 0.02f}) {
                    // The direction is not of unit length: it is the whole ray, so a fraction is a
                    // share of it. From y = 3 straight down by 4, the ground at y = 0 is met at
                    // 0.75.
                    const btVector3 from(x, y, z), to = from + d;
                    btTransform fromPose = btTransform::getIdentity(), toPose = btTransform::getIdentity();
                    fromPose.setOrigin(from);
                    toPose.setOrigin(to);
                    const btCollisionObject* expected = nullptr;
                    // Hit fractions do not exceed 1, so the first hit found always replaces this.
                    float expectedFraction = 2;
                    for (btCollisionObject* o : physics->AllObjects()) {
                        // Triggers have no contact response, which is how the zone drops out of
                        // the expected answer.
                        if (o == chassis || !o->hasContactResponse()) continue;
                        std::optional<float> f;
                        // The type check must come first, because StartsInsideBox casts the shape
                        // to a box.
                        if (o->getCollisionShape()->getShapeType() == BOX_SHAPE_PROXYTYPE &&
                            !StartsInsideBox(*o, from)) {
                            f = WalkIntoBox(*o, from, to);
                        } else {
                            // A new callback for each object: one carried over would keep the
                            // closest fraction of earlier objects and hide this one's own answer.
                            btCollisionWorld::ClosestRayResultCallback one(from, to);
                            btCollisionWorld::rayTestSingle(fromPose, toPose, o, o->getCollisionShape(),
                                                            o->getWorldTransform(), one);
                            if (one.hasHit()) f = one.m_closestHitFraction;
                        }
                        if (f && *f < expectedFraction) {
                            expectedFraction = *f;
                            expected = o;
                        }
                    }
                    btVehicleRaycaster::btVehicleRaycasterResult got;
                    // A null return means that nothing was met, and the result is then not read.
                    auto* object = static_cast<const btCollisionObject*>(wheels->castRay(from, to, got));
                    const std::string where = "from (" + std::to_string(x) + ", " + std::to_string(y) + ", " +
                                              std::to_string(z) + ") along (" + std::to_string(d.x()) + ", " +
                                              std::to_string(d.y()) + ", " + std::to_string(d.z()) + ")";
                    // Stops the whole test at the first disagreement, since the checks below need
                    // a hit on both sides.
                    ASSERT_EQ(object != nullptr, expected != nullptr) << where;
                    if (!object) {
                        ++misses;
                        continue;
                    }
                    // Two shapes met within a step of the walk may come either way round: the
                    // fraction is what must agree.
                    EXPECT_NEAR(got.m_distFraction, expectedFraction, 2e-3f) << where;
                    // The point and the fraction are reported separately, so they are checked
                    // against each other, to within a millimetre.
                    EXPECT_LT(got.m_hitPointInWorld.distance(from.lerp(to, got.m_distFraction)), 1e-3f)
                        << where;
                    EXPECT_LT(got.m_hitNormalInWorld.dot(d), 0.0f) << where << ": the normal faces the ray";
                    if (object->getCollisionShape()->getShapeType() == BOX_SHAPE_PROXYTYPE &&
                        !StartsInsideBox(*object, from)) {
                        ++boxHits;
                        // A box is entered through a face: the normal is one of its axes, outward.
                        const btMatrix3x3& axes = object->getWorldTransform().getBasis();
                        // The largest share of the normal along one of the box's axes. It is 1
                        // when the normal is square to a face, and about 0.71 if it pointed out of
                        // an edge between two faces. The sign is dropped here, as the check that
                        // the normal faces the ray covers it.
                        float best = 0;
                        for (int a = 0; a < 3; ++a)
                            best = std::max(best, std::abs(got.m_hitNormalInWorld.dot(axes.getColumn(a))));
                        EXPECT_NEAR(best, 1.0f, 1e-4f) << where;
                    } else {
                        // Counts the ball, the post and boxes hit by a ray that started inside
                        // them, all of which go through Bullet's cast.
                        ++otherHits;
                    }
                }
    // Without these minimums the test would still pass if a change to the scene or the rays left
    // one of the branches almost unused.
    EXPECT_GT(boxHits, 100);
    EXPECT_GT(otherHits, 10);
    EXPECT_GT(misses, 50);
}
