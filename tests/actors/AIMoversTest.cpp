// AI movers on a headless engine with real navigation and physics: the patrolling
// and chasing enemy, the looping and one-way waypoint movers, the push toward the
// camera and the tag-seeking turn.
#include <gtest/gtest.h>

#include <glm/glm.hpp>
#include <string>
#include <vector>

#include "actors/AILook.h"
#include "actors/MoveTowards.h"
#include "actors/NavWayPoints.h"
#include "actors/WayPoints.h"
#include "actors/moveToPoint.h"
#include "core/Animator.h"
#include "core/Json.h"
#include "core/Log.h"
#include "core/MathUtil.h"
#include "core/NavMeshAgent.h"
#include "core/Rigidbody.h"
#include "core/Transform.h"
#include "support/TestEngine.h"

namespace {

// Gives the same three-number array that the handwritten scenes in the later tests use for
// positions.
Json Vec3(const glm::vec3& v) {
    return Json::array({v.x, v.y, v.z});
}

// Builds one scene object without children; a caller that needs some adds the "children" key to
// the result, as EnemyScene does for its route.
Json Obj(const std::string& name, const glm::vec3& position, Json components = Json::array(),
         const std::string& tag = "Untagged") {
    return {
        {"name", name}, {"tag", tag}, {"position", Vec3(position)}, {"components", std::move(components)}};
}

// ---------------------------------------------------------------- NavWayPoints

// An enemy on a big flat nav mesh, its patrol points along +x, and the player far up +z.
// The enemy's mover starts switched off so a test can place the player exactly first.
std::string EnemyScene(const std::vector<glm::vec3>& points, Json enemySettings = Json::object()) {
    Json waypointObjects = Json::array();
    Json refs = Json::array();
    for (size_t i = 0; i < points.size(); ++i) {
        const std::string name = "P" + std::to_string(i);
        waypointObjects.push_back(Obj(name, points[i]));
        // References are scene paths, so point 0 becomes "/Route/P0". The route sits at the origin
        // without rotation, so a point's position under it is also its world position.
        refs.push_back("/Route/" + name);
    }
    // These three keys are written after the caller's settings and win over them. Other keys, such
    // as IsAttack or wayPointIndex, pass through to the component as given.
    enemySettings["type"] = "NavWayPoints";
    enemySettings["enabled"] = false;
    enemySettings["wayPoints"] = refs;
    Json route = Obj("Route", {0, 0, 0});
    route["children"] = waypointObjects;
    Json doc;
    // The mesh is built from the ground plane alone. A plane 240 units a side leaves room for the
    // patrol points and for a player placed 110 units away.
    doc["navmesh"] = {{"agentRadius", 0.5}, {"cellSize", 0.5}, {"cellHeight", 0.1}};
    doc["objects"] = Json::array(
        {Obj("Ground", {0, 0, 0},
             Json::array({{{"type", "NavGeometry"}, {"shape", "Plane"}, {"size", Vec3({240, 0, 240})}}})),
         route, Obj("Player", {0, 0, 110}, Json::array(), "Player"),
         Obj("Enemy", {0, 0, 0},
             Json::array(
                 {{{"type", "NavMeshAgent"}, {"speed", 12}, {"acceleration", 60}},
                  {{"type", "Animator"},
                   {"controller",
                    {{"parameters", {{"Run", false}, {"Idle", true}}}, {"states", {{{"name", "Idle"}}}}}}},
                  enemySettings,
                  {{"type", "AILook"}, {"enabled", false}, {"TargetTag", {"Player"}}}}))});
    return doc.dump();
}

class EnemyTest : public ::testing::Test {
protected:
    TestEngine t;
    LogCapture log;
    // The accessors look the component up on each call instead of keeping a pointer, because a
    // test may load a second scene into the same engine and the old components go with the first.
    NavWayPoints* enemy() { return t.Get<NavWayPoints>("/Enemy"); }
    NavMeshAgent* agent() { return t.Get<NavMeshAgent>("/Enemy"); }
    Animator* animator() { return t.Get<Animator>("/Enemy"); }
    glm::vec3 enemyPosition() { return t.Obj("/Enemy")->transform()->position(); }
    void PlacePlayer(const glm::vec3& p) { t.Obj("/Player")->transform()->SetPosition(p); }
    // Lets the agent settle on the mesh, puts the player `d` straight ahead of it and starts the mover.
    void StartWithPlayerAt(float d) {
        // The distance is taken from where the agent comes to rest on the mesh. Placing the player
        // before these frames would let a small shift of the enemy spoil the exact boundary cases.
        t.Frames(2);
        PlacePlayer(enemyPosition() + glm::vec3(0, 0, d));
        enemy()->SetEnabled(true);
        // One frame is enough for the mover to make its first decision, and short enough that the
        // enemy has hardly moved when the test looks.
        t.Frames(1);
    }
};

struct RangeCase {
    // The first three fields set a case up; the others are what must hold one frame after the
    // mover is switched on.
    const char* name;
    float distance;
    bool attacking;  // IsAttack as authored
    bool ordered;    // the agent was given a destination
    bool attacks;    // IsAttack afterwards
    bool run;
    bool idle;
    bool looks;  // AILook switched on
};
// Found by the test framework through argument lookup, so a failing case is reported by its name
// and not as raw bytes.
void PrintTo(const RangeCase& c, std::ostream* os) {
    *os << c.name;
}

// EnemyTest already derives from the framework's Test class, so only the parameter interface is
// added; TestWithParam would bring in a second Test base.
class EnemyRange : public EnemyTest, public ::testing::WithParamInterface<RangeCase> {};

TEST_P(EnemyRange, OrdersFollowTheDistanceToThePlayer) {
    const RangeCase& c = GetParam();
    t.Load(EnemyScene({{20, 0, 0}, {40, 0, 0}}, {{"IsAttack", c.attacking}}));
    StartWithPlayerAt(c.distance);
    // Only an enemy without orders is still where it was measured from. The comparison is exact on
    // purpose: at 50 or 40 a tiny error would put the case on the other side of the limit.
    if (!c.ordered) {
        EXPECT_EQ(MathUtil::Distance(enemyPosition(), t.Obj("/Player")->transform()->position()), c.distance)
            << "measured exactly at the boundary";
    }
    EXPECT_EQ(agent()->hasPath(), c.ordered);
    EXPECT_EQ(enemy()->IsAttack, c.attacks);
    EXPECT_EQ(animator()->GetBool("Run"), c.run);
    EXPECT_EQ(animator()->GetBool("Idle"), c.idle);
    EXPECT_EQ(t.Get<AILook>("/Enemy")->enabled(), c.looks);
    // That text is logged when an enemy already attacking is sent after a player more than 50
    // away, which the next test provokes.
    EXPECT_FALSE(log.Contains(" in Range")) << "no far chase in any of these";
}

// The cases walk inward through the distance bands: patrol beyond 50, no order from 50 down to 40,
// chase below 40, idle but still attacking at 20. The limits are strict, so exactly 50 is no
// patrol and exactly 40 no chase, while 50.5 and 39.5 are.
INSTANTIATE_TEST_SUITE_P(
    NavWayPoints, EnemyRange,
    ::testing::Values(
        RangeCase{"PatrolsBeyond50", 50.5f, false, true, false, true, false, false},
        RangeCase{"Exactly50NeitherPatrols", 50.0f, false, false, false, false, true, false},
        RangeCase{"Exactly50WhileAttackingDoesNotChaseAgain", 50.0f, true, false, true, false, true, false},
        RangeCase{"At45GivesNoOrder", 45.0f, false, false, false, false, true, false},
        RangeCase{"Exactly40DoesNotStartTheChase", 40.0f, false, false, false, false, true, false},
        RangeCase{"Under40Chases", 39.5f, false, true, true, true, false, true},
        RangeCase{"Within30StandsIdle", 20.0f, false, true, true, false, true, true}),
    [](const ::testing::TestParamInfo<RangeCase>& info) { return std::string(info.param.name); });

// IsAttack works as a latch: once set it stays set, and distance alone no longer brings the patrol
// back.
TEST_F(EnemyTest, NeverPatrolsAgainAfterItsFirstAttack) {
    t.Load(EnemyScene({{20, 0, 0}, {40, 0, 0}}));
    StartWithPlayerAt(20.0f);
    ASSERT_TRUE(enemy()->IsAttack);
    EXPECT_EQ(agent()->stoppingDistance, NavWayPoints::kChaseStop);

    // The player runs off: past 50 the enemy is sent after the player, never back to its route.
    const glm::vec3 far = enemyPosition() + glm::vec3(-60, 0, 60);
    // The new spot is about 84.9 away (the root of 60² + 60²), well past 50. It also lies toward
    // -x while the route runs along +x, so the destination tells a chase from a patrol.
    PlacePlayer(far);
    t.Frames(1);
    EXPECT_TRUE(log.Contains(" in Range"));
    // Only x and z are compared, with some slack, because the agent may adjust the requested point
    // to the mesh.
    EXPECT_NEAR(agent()->destination().x, far.x, 0.3f);
    EXPECT_NEAR(agent()->destination().z, far.z, 0.3f);
    // An index still at 0 shows that the patrol code did not advance while the player was far off.
    EXPECT_EQ(enemy()->wayPointIndex, 0);
    EXPECT_TRUE(animator()->GetBool("Run"));
    EXPECT_EQ(agent()->stoppingDistance, NavWayPoints::kChaseStop);
    EXPECT_TRUE(enemy()->IsAttack);
}

TEST_F(EnemyTest, AnAlertedEnemyChasesAtOnceAtSpeed8) {
    // At 100 units an enemy without this flag would patrol, so the chase and the changed speed can
    // only come from the flag.
    t.Load(EnemyScene({{20, 0, 0}}, {{"IsEnemyGotFirstBullet", true}}));
    StartWithPlayerAt(100.0f);
    EXPECT_TRUE(enemy()->IsAttack);
    EXPECT_EQ(agent()->speed, NavWayPoints::kAlertedSpeed);
    EXPECT_TRUE(t.Get<AILook>("/Enemy")->enabled());
    EXPECT_NEAR(agent()->destination().z, t.Obj("/Player")->transform()->position().z, 0.3f);
}

// Every point is walked to in order, the last too, and the patrol starts over from the first:
// two points make a patrol back and forth.
TEST_F(EnemyTest, EveryWaypointIsWalkedToInOrderAndThePatrolLoops) {
    struct Case {
        std::vector<glm::vec3> points;
        std::vector<int> visits;
    };
    // The first list goes once round four points and on into the second lap; the second wraps
    // after index 1, which gives the walk back and forth.
    const Case cases[] = {
        {{{12, 0, 0}, {24, 0, 0}, {24, 0, 12}, {0, 0, 12}}, {0, 1, 2, 3, 0, 1}},
        {{{12, 0, 0}, {24, 0, 0}}, {0, 1, 0, 1, 0}},
    };
    for (const Case& c : cases) {
        t.Load(EnemyScene(c.points));  // in place of the last case's scene
        // At 110 the player stays more than 50 from every point of both routes, so no chase
        // interrupts the patrol.
        StartWithPlayerAt(110.0f);
        std::vector<int> visits{enemy()->wayPointIndex};
        std::vector<int> framesAt(c.points.size(), 0);
        // The cap of 1800 frames ends a patrol that got stuck; the visits are then too few and the
        // comparison below fails instead of the test hanging.
        for (int frame = 0; frame < 30 * 60 && visits.size() < c.visits.size(); ++frame) {
            // The frame is credited to the index held before it runs, so each count is the time
            // spent heading for that point.
            ++framesAt[static_cast<size_t>(enemy()->wayPointIndex)];
            t.Frames(1);
            if (enemy()->wayPointIndex != visits.back()) visits.push_back(enemy()->wayPointIndex);
        }
        EXPECT_EQ(visits, c.visits) << c.points.size() << " points";
        // The order of visits alone would also pass if an index were taken up and dropped again at
        // once. More than 10 frames per point shows that the enemy really walked there.
        for (size_t i = 0; i < framesAt.size(); ++i)
            EXPECT_GT(framesAt[i], 10) << "point " << i << " of " << c.points.size() << " is walked to";
    }
}

TEST_F(EnemyTest, OneWaypointKeepsBeingTheGoal) {
    t.Load(EnemyScene({{15, 0, 0}}));
    StartWithPlayerAt(110.0f);
    // With one point the index after 0 wraps to 0 again, so it must not change in any frame,
    // including those after arrival.
    for (int i = 0; i < 5 * 60; ++i) {
        t.Frames(1);
        ASSERT_EQ(enemy()->wayPointIndex, 0);
    }
    EXPECT_NEAR(agent()->destination().x, 15.0f, 0.3f);
    EXPECT_LE(MathUtil::Distance(enemyPosition(), {15, 0, 0}), NavWayPoints::kPatrolStop + 0.3f);
}

// Index 7 with two points goes back to 0 rather than to 7 modulo 2, which would be 1. The
// destination at x 15, not 30, confirms it.
TEST_F(EnemyTest, AnAuthoredIndexPastTheListStartsTheLoopAgain) {
    t.Load(EnemyScene({{15, 0, 0}, {30, 0, 0}}, {{"wayPointIndex", 7}}));
    StartWithPlayerAt(110.0f);
    EXPECT_EQ(enemy()->wayPointIndex, 0);
    EXPECT_NEAR(agent()->destination().x, 15.0f, 0.3f);
}

TEST_F(EnemyTest, NoWaypointsOrNoPlayerGiveNoOrders) {
    // The player stands at patrol distance, so the empty list is the only reason for giving no
    // order. The authored index 3 must not be used to read from it.
    t.Load(EnemyScene({}, {{"wayPointIndex", 3}}));
    StartWithPlayerAt(110.0f);
    t.Frames(10);
    EXPECT_FALSE(agent()->hasPath());

    TestEngine other;
    other.Load(EnemyScene({{15, 0, 0}}));
    // The player object is still in the scene and only its tag is gone, so the mover is shown to
    // depend on the tag. StartWithPlayerAt acts on the fixture's own engine, so this one is
    // switched on by hand.
    other.Obj("/Player")->SetTag("Untagged");
    other.Get<NavWayPoints>("/Enemy")->SetEnabled(true);
    other.Frames(10);
    EXPECT_FALSE(other.Get<NavMeshAgent>("/Enemy")->hasPath());
    EXPECT_FALSE(other.Get<Animator>("/Enemy")->GetBool("Run"));
}

// ---------------------------------------------------------------- WayPoints

TEST(WayPointsMover, LoopsThroughTheRootsChildrenAlwaysFacingItsWaypoint) {
    TestEngine t;
    // The authored list names the mover itself, which is no child of the route. A list of three
    // afterwards therefore proves that it was rebuilt from the root.
    t.Load(R"({"objects": [
      {"name": "Route", "children": [
        {"name": "A", "position": [10, 0, 0]}, {"name": "B", "position": [10, 0, 10]}, {"name": "C", "position": [0, 0, 10]}]},
      {"name": "Target", "components": [
        {"type": "WayPoints", "wayPointsRoot": "/Route", "Stop": 1, "speed": 6, "wayPoints": ["/Target"]}]}
    ]})");
    auto* mover = t.Get<WayPoints>("/Target");
    Transform* self = t.Obj("/Target")->transform();
    std::vector<int> order{0};
    // Five entries cover one full lap and the start of the next, so the wrap from 2 to 0 is seen.
    for (int frame = 0; frame < 30 * 60 && order.size() < 5; ++frame) {
        t.Frames(1);
        ASSERT_EQ(mover->wayPoints.size(), 3u) << "the authored list is replaced by the children";
        const int index = mover->wayPointIndex;
        if (index != order.back()) order.push_back(index);
        // Measured after the move and against the index now current, so the mover must already
        // face a new waypoint in the very frame in which it switches to it.
        const glm::vec3 toPoint =
            mover->wayPoints[static_cast<size_t>(index)]->transform()->position() - self->position();
        ASSERT_LT(MathUtil::Angle(self->forward(), toPoint), 0.05f) << "frame " << frame;
    }
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 0, 1}));
}

TEST(WayPointsMover, AnIndexPastTheListOrADestroyedWaypointIsNeverFollowed) {
    TestEngine t;
    t.Load(R"({"objects": [
      {"name": "Route", "children": [{"name": "A", "position": [0, 0, 20]}, {"name": "B", "position": [20, 0, 0]}]},
      {"name": "Car", "components": [{"type": "WayPoints", "wayPointsRoot": "/Route", "Stop": 1, "speed": 5}]}
    ]})");
    auto* mover = t.Get<WayPoints>("/Car");
    t.Frames(1);
    // Index 5 lies past a list of two and falls back to 0, so the car faces A straight ahead along
    // +z.
    mover->wayPointIndex = 5;
    t.Frames(1);
    EXPECT_EQ(mover->wayPointIndex, 0);
    EXPECT_LT(MathUtil::Angle(t.Obj("/Car")->transform()->forward(), {0, 0, 1}), 0.01f);
    // The index is still 0 when A goes, so the mover meets a dead entry. It neither steers to the
    // old position nor takes B in its place.
    t.engine().Destroy(t.Obj("/Route/A"));
    t.Frames(1);
    // Sampled one frame after the destruction, so that the ten frames compared start with A
    // already gone.
    const glm::vec3 held = t.Obj("/Car")->transform()->position();
    t.Frames(10);
    EXPECT_EQ(t.Obj("/Car")->transform()->position(), held) << "no waypoint to steer to this step";
}

TEST(WayPointsMover, MovesAtItsIntegerSpeedAndStandsStillWithoutWaypoints) {
    TestEngine t;
    t.Load(R"({"objects": [
      {"name": "Route", "children": [{"name": "A", "position": [0, 0, 100]}]},
      {"name": "Empty"},
      {"name": "Car", "components": [{"type": "WayPoints", "wayPointsRoot": "/Route", "Stop": 1, "speed": 10}]},
      {"name": "Parked", "position": [3, 0, 0], "components": [{"type": "WayPoints", "wayPointsRoot": "/Empty"}]},
      {"name": "Rootless", "position": [6, 0, 0], "components": [{"type": "WayPoints"}]}
    ]})");
    // Car covers 10 units in one second, far short of its waypoint at 100, so arrival cannot
    // affect the distance. Parked has a root without children and Rootless has no root; both must
    // stay where they were placed.
    t.Seconds(1.0);
    EXPECT_NEAR(t.Obj("/Car")->transform()->position().z, 10.0f, 1e-3f);
    EXPECT_EQ(t.Obj("/Parked")->transform()->position(), glm::vec3(3, 0, 0));
    EXPECT_EQ(t.Obj("/Rootless")->transform()->position(), glm::vec3(6, 0, 0));
}

// ---------------------------------------------------------------- moveToPoint

TEST(MoveToPointMover, LogsBothLinesOnceAtTheLastWaypointAndSwitchesItselfOff) {
    TestEngine t;
    LogCapture log;
    // Drone has no Animator of its own; the one on its child Body is what Anim must end up
    // holding.
    t.Load(R"({"objects": [
      {"name": "A", "position": [0, 0, 10]}, {"name": "B", "position": [10, 0, 20]},
      {"name": "Drone", "components": [{"type": "moveToPoint", "WayPoint": ["/A", "/B"], "Stop": 1, "speed": 8}],
       "children": [{"name": "Body", "components": [{"type": "Animator"}]}]}
    ]})");
    auto* mover = t.Get<moveToPoint>("/Drone");
    t.Frames(1);
    EXPECT_EQ(mover->Anim.Get(), t.Get<Animator>("/Drone/Body"));
    // The way is about 24.1 units, 10 to A and 14.1 on to B, which takes roughly 3 seconds at
    // speed 8. Ten seconds leave plenty of time to repeat a log line if the mover failed to stop.
    t.Seconds(10.0);
    EXPECT_FALSE(mover->enabled());
    EXPECT_FALSE(mover->isReached) << "switching off clears the flag";
    // The index stays on the last waypoint instead of wrapping, which is why switching the mover
    // on again finishes at once.
    EXPECT_EQ(mover->Index, 1);
    std::vector<std::string> lines;
    for (const auto& l : log.Lines())
        if (l.text == "WayPoint Reached" || l.text == "Closing") lines.push_back(l.text);
    // Comparing the whole list checks the order and also that neither line was logged twice.
    EXPECT_EQ(lines, (std::vector<std::string>{"WayPoint Reached", "Closing"}));
    const glm::vec3 end = t.Obj("/Drone")->transform()->position();
    // The drone halts on coming within Stop of the waypoint, so it rests less than 1 unit from B
    // and not on it.
    EXPECT_LT(MathUtil::Distance(end, {10, 0, 20}), 1.0f);
    t.Seconds(1.0);
    EXPECT_EQ(t.Obj("/Drone")->transform()->position(), end) << "it stopped";

    // Switched on again at the last waypoint it finishes on its first step.
    log.Clear();
    mover->SetEnabled(true);
    t.Frames(2);
    EXPECT_FALSE(mover->enabled());
    EXPECT_TRUE(log.Contains("WayPoint Reached"));
    // Exact equality: the second run must finish before it moves the drone at all.
    EXPECT_EQ(t.Obj("/Drone")->transform()->position(), end);
}

// ---------------------------------------------------------------- MoveTowards

struct PushCase {
    const char* name;
    float force;
    int framesPerSecond;
    float speedAfterOneSecond;  // toward the camera: force x fixed step / mass, once a frame
};
void PrintTo(const PushCase& c, std::ostream* os) {
    *os << c.name;
}
class MoveTowardsPush : public ::testing::TestWithParam<PushCase> {};

TEST_P(MoveTowardsPush, PushesOncePerRenderedFrameTowardTheMainCamera) {
    const PushCase& c = GetParam();
    TestEngine t;
    t.Load(R"({"objects": [
      {"name": "Cam", "tag": "MainCamera", "position": [0, 0, 50], "components": [{"type": "Camera"}]},
      {"name": "Ball", "components": [{"type": "SphereCollider"},
        {"type": "Rigidbody", "mass": 2, "useGravity": false, "drag": 0}, {"type": "MoveTowards", "force": )" +
           std::to_string(c.force) + "}]}]}");
    // The frame count times the frame length is one second in each case, so only the rate differs.
    t.engine().RunFrames(c.framesPerSecond, 1.0f / static_cast<float>(c.framesPerSecond));
    const float fixedStep = t.engine().Clock().fixedDeltaTime();
    const glm::vec3 v = t.Get<Rigidbody>("/Ball")->velocity();
    // The expected speeds are worked out with a step of 0.02. If the engine's default changes, the
    // test stops here with that reason instead of failing on the speed.
    ASSERT_FLOAT_EQ(fixedStep, 0.02f);
    // Even at 12 units per second the ball covers only some 6 of the 50 units to the camera, so
    // the direction stays +z for the whole run.
    EXPECT_NEAR(v.z, c.speedAfterOneSecond, 0.02f);
    EXPECT_NEAR(v.x, 0.0f, 1e-4f);
    EXPECT_NEAR(t.Get<MoveTowards>("/Ball")->forceDirection.x, 0.0f, 1e-4f);
}

INSTANTIATE_TEST_SUITE_P(MoveTowards, MoveTowardsPush,
                         ::testing::Values(PushCase{"ForceZeroAppliesNothing", 0.0f, 60, 0.0f},
                                           PushCase{"At60Fps", 10.0f, 60, 6.0f},
                                           PushCase{"At120FpsPushesTwiceAsHard", 10.0f, 120, 12.0f}),
                         [](const ::testing::TestParamInfo<PushCase>& info) {
                             // The framework accepts only letters, digits and underscores in these
                             // names, so a new case needs a name without spaces.
                             return std::string(info.param.name);
                         });

// ---------------------------------------------------------------- AILook

struct LookCase {
    const char* name;
    std::vector<std::string> tags;
    const char* expected;  // path of the target, or "" for none
};
void PrintTo(const LookCase& c, std::ostream* os) {
    *os << c.name;
}
class AILookSearch : public ::testing::TestWithParam<LookCase> {};

// Around the turret at the origin: an Enemy 5 away, two Targets 50 away (the first found wins
// the tie) and one 60 away.
TEST(MoveTowardsAtTheCamera, ABodyAtTheCamerasPositionGetsNoPushRatherThanANaN) {
    TestEngine t;
    t.Load(R"({"objects": [
      {"name": "Cam", "tag": "MainCamera", "components": [{"type": "Camera"}]},
      {"name": "Ball", "components": [{"type": "SphereCollider", "isTrigger": true},
        {"type": "Rigidbody", "useGravity": false}, {"type": "MoveTowards", "force": 10}]}]})");
    t.Frames(3);
    const glm::vec3 v = t.Get<Rigidbody>("/Ball")->velocity();
    // With both objects at the origin the direction has no length, and normalizing it would divide
    // by zero. A NaN is unequal to everything, so this comparison would catch one.
    EXPECT_EQ(v, glm::vec3(0.0f));
}

// Tags later in the list take precedence over distance: with Enemy and Target listed, a Target 50
// away is chosen over the Enemy at 5. Distance decides only among objects of the same tag.
TEST_P(AILookSearch, TargetsTheNearestObjectOfTheLastTagThatHasAny) {
    const LookCase& c = GetParam();
    TestEngine t;
    t.Load(R"({"objects": [
      {"name": "Near", "tag": "Enemy", "position": [5, 0, 0]},
      {"name": "Far1", "tag": "Target", "position": [0, 0, 50]},
      {"name": "Far2", "tag": "Target", "position": [-50, 0, 0]},
      {"name": "Far3", "tag": "Target", "position": [0, 0, -60]},
      {"name": "Turret", "components": [{"type": "AILook"}]}
    ]})");
    auto* look = t.Get<AILook>("/Turret");
    // Set before the first frame, so the first search already uses the case's tags.
    look->TargetTag = c.tags;
    t.Frames(2);  // the first physics step
    if (std::string(c.expected).empty()) {
        EXPECT_FALSE(look->target);
        return;
    }
    ASSERT_TRUE(look->target);
    EXPECT_EQ(look->target.Get(), t.Obj(c.expected));
    // glm takes w first, so this is the identity rotation the turret was loaded with. Finding a
    // target and turning to it happen in separate steps.
    EXPECT_EQ(t.Obj("/Turret")->transform()->rotation(), glm::quat(1, 0, 0, 0))
        << "no turn in a step that searched";
}

// In the third case the last tag matches nothing, and the result from Target stands instead of
// being cleared. Far1 and Far2 are equally near, so those cases also fix the tie.
INSTANTIATE_TEST_SUITE_P(
    AILook, AILookSearch,
    ::testing::Values(LookCase{"DefaultEnemyTag", {"Enemy"}, "/Near"},
                      LookCase{"LastTagWinsOverANearerFirstTag", {"Enemy", "Target"}, "/Far1"},
                      LookCase{"TagsWithoutObjectsAreSkipped", {"Enemy", "Target", "Nobody"}, "/Far1"},
                      LookCase{"EmptyListFindsNothing", {}, ""},
                      LookCase{"NoObjectOfAnyTag", {"Nobody"}, ""}),
    [](const ::testing::TestParamInfo<LookCase>& info) { return std::string(info.param.name); });

TEST(AILookTurn, TurnsTowardItsTargetAndSearchesAgainWhenItIsDestroyed) {
    TestEngine t;
    t.Load(R"({"objects": [
      {"name": "A", "tag": "Enemy", "position": [10, 0, 0]},
      {"name": "B", "tag": "Enemy", "position": [0, 0, -20]},
      {"name": "Turret", "components": [{"type": "AILook"}]}
    ]})");
    auto* look = t.Get<AILook>("/Turret");
    Transform* turret = t.Obj("/Turret")->transform();
    t.Frames(2);
    // A is 10 away and B 20, so A comes first and B remains as the only candidate once A is
    // destroyed.
    ASSERT_EQ(look->target.Get(), t.Obj("/A"));
    // One step turns by the factor 3 x step toward the target.
    const glm::quat before = turret->rotation();
    t.Frames(2);
    // With a step of 0.02 the factor is 0.06, about 5.4 of the 90 degrees to A in one step, so a
    // limit of 1 degree is passed by a single turn.
    EXPECT_GT(MathUtil::Angle(before, turret->rotation()), 1.0f);
    // Each step leaves 94 percent of the remaining angle. Some 150 steps in 3 seconds shrink it to
    // a small fraction of a degree, though it never gets there in one jump.
    t.Seconds(3.0);
    EXPECT_LT(MathUtil::Angle(turret->forward(), {1, 0, 0}), 1.0f);

    t.engine().Destroy(t.Obj("/A"));
    // A few frames let the destruction take effect and a physics step run the new search.
    t.Frames(3);
    EXPECT_EQ(look->target.Get(), t.Obj("/B"));
}

}  // namespace
