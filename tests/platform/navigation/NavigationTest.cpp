// Navigation: the nav mesh built from a scene's geometry, agents walking round a
// wall and stopping short of their goal, changed and unreachable destinations,
// speed limits, agents coming and going, and the scene's "navmesh" section.
#include <gtest/gtest.h>

#include <glm/glm.hpp>
#include <string>
#include <vector>

#include "core/FieldCodec.h"
#include "core/INavigation.h"
#include "core/Log.h"
#include "core/NavGeometry.h"
#include "core/NavMeshAgent.h"
#include "core/Transform.h"
#include "platform/navigation/RecastNavigation.h"
#include "support/TestEngine.h"

namespace {

// A section that sorts after "navmesh" and always fails: a load it breaks must
// leave the nav mesh of the scene before alone.
[[maybe_unused]] const bool kBrokenSectionRegistered =
    (Engine::RegisterSceneSection(
         "zzNavigationTestBroken",
         [](Engine&, const Json&, LoadContext& ctx) { ctx.Fail("broken on purpose"); }),
     true);

Json Vec3(const glm::vec3& v) {
    return Json::array({v.x, v.y, v.z});
}

// Every scene object in these tests is built here; with no components given it gets an empty
// array, not a missing key.
Json Object(const std::string& name, const glm::vec3& position, Json components = Json::array()) {
    return {{"name", name}, {"position", Vec3(position)}, {"components", std::move(components)}};
}
// The height is 0, and "walkable" is left out, so the component's own default decides. The tests
// that walk agents over a Plane depend on that default being walkable.
Json Plane(const std::string& name, const glm::vec3& position, float sizeX, float sizeZ) {
    return Object(
        name, position,
        Json::array({{{"type", "NavGeometry"}, {"shape", "Plane"}, {"size", Vec3({sizeX, 0, sizeZ})}}}));
}
// The position is the box's centre: one 2 high has to sit at y 1 to stand on ground at y 0, and
// one 1 high at y 0.5 has its top at y 1.
Json Box(const std::string& name, const glm::vec3& position, const glm::vec3& size, bool walkable) {
    return Object(
        name, position,
        Json::array(
            {{{"type", "NavGeometry"}, {"shape", "Box"}, {"size", Vec3(size)}, {"walkable", walkable}}}));
}
// The settings are taken by value, so adding "type" changes only this copy. Settings a test
// doesn't name are left to the component's defaults.
Json Agent(const std::string& name, const glm::vec3& position, Json settings = Json::object()) {
    settings["type"] = "NavMeshAgent";
    return Object(name, position, Json::array({settings}));
}
Json DefaultSection() {
    return {{"agentRadius", 0.5}, {"agentHeight", 2}, {"maxClimb", 0.4},
            {"maxSlope", 45},     {"cellSize", 0.2},  {"cellHeight", 0.1}};
}
// A null navmesh leaves the section out of the document altogether, which is how a test asks for a
// scene without a mesh. An argument left out gives DefaultSection instead.
std::string SceneText(std::vector<Json> objects, const Json& navmesh = DefaultSection()) {
    Json doc;
    doc["objects"] = std::move(objects);
    if (!navmesh.is_null()) doc["navmesh"] = navmesh;
    return doc.dump();
}

// The wall of the obstacle scenes: 12 wide across x, half a metre thick, 2 high, standing on the ground.
const glm::vec3 kWallCenter{0.0f, 1.0f, 0.0f};
const glm::vec3 kWallSize{12.0f, 2.0f, 0.5f};
// Height is ignored, so an agent walking over the wall's top counts as inside it too. The bounds
// are the half sizes, exclusive: x within 6 and z within 0.25 of the centre, so z 0.2 is inside
// and z 0.25 is not.
bool InWall(const glm::vec3& p) {
    return std::abs(p.x - kWallCenter.x) < kWallSize.x * 0.5f &&
           std::abs(p.z - kWallCenter.z) < kWallSize.z * 0.5f;
}

// Distance over the ground only. The mesh surface need not lie at exactly the height of the
// geometry or of the goal asked for, and that difference must not count as a miss.
float FlatDistance(const glm::vec3& a, const glm::vec3& b) {
    return glm::length(glm::vec2(a.x - b.x, a.z - b.z));
}

// Each test gets a fixture of its own, and with it a fresh engine, so no mesh or agent carries
// over between tests. Within a test, agents belong to the loaded scene: fetch them again with
// agent() after another Load.
class NavigationFixture : public ::testing::Test {
protected:
    TestEngine t;
    INavigation& nav() { return *t.engine().GetService<INavigation>(); }
    // A cast to a reference throws std::bad_cast if the service is some other implementation, so a
    // test stops there rather than reading a null pointer.
    RecastNavigation& recast() { return dynamic_cast<RecastNavigation&>(nav()); }
    NavMeshAgent* agent(const std::string& path) { return t.Get<NavMeshAgent>(path); }
    // All three conditions are needed. An agent that never set off is at rest but has no path, and
    // one still braking may already be inside its stopping distance. The floor of 0.1 gives agents
    // with a stopping distance of 0 some slack, as they need not end exactly on the goal.
    static bool Arrived(const NavMeshAgent& a) {
        return a.hasPath() && a.remainingDistance() <= std::max(a.stoppingDistance, 0.1f) &&
               glm::length(a.velocity()) < 0.01f;
    }
    // Steps until the agent has come to rest at its goal; false when maxFrames run out.
    template <class PerFrame>
    bool RunUntilArrived(NavMeshAgent& a, int maxFrames, PerFrame perFrame) {
        // One frame is stepped before the first check, so a destination set just before has been
        // acted on once. perFrame runs ahead of the check and therefore sees the resting position
        // as well.
        for (int i = 0; i < maxFrames; ++i) {
            t.Frames(1);
            perFrame(a.transform()->position());
            if (Arrived(a)) return true;
        }
        return false;
    }
    bool RunUntilArrived(NavMeshAgent& a, int maxFrames) {
        return RunUntilArrived(a, maxFrames, [](const glm::vec3&) {});
    }
};

using NavigationAgent = NavigationFixture;

// The path is checked twice: first as the corners CalculatePath returns, then as the positions the
// agent really passes through, since steering need not follow the corners exactly.
TEST_F(NavigationAgent, WalksRoundAWallAndStopsWithinItsStoppingDistance) {
    t.Load(SceneText({Plane("Ground", {0, 0, 0}, 20, 20), Box("Wall", kWallCenter, kWallSize, false),
                      Agent("Enemy", {0, 0, -5}, {{"stoppingDistance", 3.0}})}));
    NavMeshAgent* a = agent("/Enemy");
    ASSERT_TRUE(nav().HasNavMesh());
    ASSERT_TRUE(a->isOnNavMesh());
    const glm::vec3 goal{0, 0, 5};

    std::vector<glm::vec3> corners;
    // A clear straight line would give just two corners, its start and its end, so more than two
    // means the path bends.
    ASSERT_TRUE(nav().CalculatePath(a->transform()->position(), goal, corners));
    EXPECT_GT(corners.size(), 2u) << "the straight line runs through the wall";
    // Writing i + 1 < size keeps an empty list from wrapping round, as size() - 1 would.
    for (size_t i = 0; i + 1 < corners.size(); ++i) {
        // A hundredth of a segment is fine enough: on a 20 by 20 ground no segment is longer than
        // about 28.3 m, so samples are at most 0.28 m apart and can't step across a wall 0.5 m
        // thick.
        for (float s = 0.0f; s <= 1.0f; s += 0.01f) {
            const glm::vec3 p = glm::mix(corners[i], corners[i + 1], s);
            ASSERT_FALSE(InWall(p)) << "path segment " << i << " enters the wall at " << p.x << "," << p.z;
        }
    }

    ASSERT_TRUE(a->SetDestination(goal));
    EXPECT_TRUE(a->hasPath());
    int wallHits = 0;
    ASSERT_TRUE(RunUntilArrived(*a, 15 * 60, [&](const glm::vec3& p) { wallHits += InWall(p) ? 1 : 0; }));
    EXPECT_EQ(wallHits, 0);
    // The two limits below bracket where it stops. Braking that starts 3 m out and takes 0.77 m
    // ends about 2.23 m from the goal, between 2 and 3.
    const glm::vec3 stop = a->transform()->position();
    EXPECT_LE(FlatDistance(stop, goal), 3.0f);
    // Braking from full speed takes 3.5^2 / (2 * 8) = 0.77 m; it must not walk on to the goal.
    EXPECT_GT(FlatDistance(stop, goal), 2.0f) << "it braked at its stopping distance";
    EXPECT_GT(stop.z, 0.0f) << "it came round to the goal's side";
    EXPECT_NEAR(stop.y, 0.0f, 0.2f) << "it walks on the ground, not on the wall";

    // It stays put: arrived, still holding its destination, not creeping on.
    t.Frames(60);
    EXPECT_LT(glm::distance(a->transform()->position(), stop), 1e-3f);
    EXPECT_TRUE(a->hasPath());
    EXPECT_LE(a->remainingDistance(), 3.0f);
}

// SetDestination is called again on an agent that already has a path, at three distances: far off,
// where the old goal must be dropped; a little off, where the old path is kept; and in small steps
// that add up.
TEST_F(NavigationAgent, TakesANewDestinationMidWayAndKeepsItsPathForAChaseTargetThatHardlyMoved) {
    t.Load(SceneText({Plane("Ground", {0, 0, 0}, 20, 20), Agent("Enemy", {-5, 0, -5})}));
    NavMeshAgent* a = agent("/Enemy");
    ASSERT_TRUE(a->SetDestination({5, 0, -5}));
    t.Frames(60);
    const glm::vec3 midway = a->transform()->position();
    EXPECT_GT(midway.x, -4.0f) << "it set off toward the first goal";

    const glm::vec3 second{-5, 0, 5};
    ASSERT_TRUE(a->SetDestination(second));
    EXPECT_NEAR(FlatDistance(a->destination(), second), 0.0f, 0.05f);
    // Starts from the midway point and records the largest x reached after the change. The agent
    // still has to brake and turn, so some drift toward the first goal at x 5 is allowed, but it
    // must stay short of x 0.
    float furthestX = midway.x;
    ASSERT_TRUE(
        RunUntilArrived(*a, 10 * 60, [&](const glm::vec3& p) { furthestX = std::max(furthestX, p.x); }));
    EXPECT_LE(FlatDistance(a->transform()->position(), second), 0.1f);
    EXPECT_LT(furthestX, 0.0f) << "the first goal was given up";

    // A chase target a hand's width away keeps the path; one that really moved gets a new one.
    ASSERT_TRUE(a->SetDestination(second + glm::vec3(0.1f, 0, 0)));
    // The request was 0.1 m off and the tolerance is 0.05, so this fails if the destination was
    // replaced.
    EXPECT_NEAR(a->destination().x, second.x, 0.05f);
    t.Frames(30);
    EXPECT_TRUE(Arrived(*a));
    ASSERT_TRUE(a->SetDestination(second + glm::vec3(2.0f, 0, 0)));
    EXPECT_NEAR(a->destination().x, second.x + 2.0f, 0.05f);
    ASSERT_TRUE(RunUntilArrived(*a, 5 * 60));
    EXPECT_LE(FlatDistance(a->transform()->position(), second + glm::vec3(2.0f, 0, 0)), 0.1f);

    // Small steps add up: a target creeping 4 cm a frame is asked for again once it is a quarter metre off.
    const glm::vec3 base = second + glm::vec3(2.0f, 0, 0);
    // The offset counts from the destination the agent holds, not from the previous request;
    // otherwise steps of 4 cm would never reach the quarter metre and the agent would fall behind
    // for good.
    for (int i = 1; i <= 10; ++i) {
        a->SetDestination(base + glm::vec3(0, 0, 0.04f * static_cast<float>(i)));
        t.Frames(1);
        // Step 6 is 0.24 m off and is ignored; step 7 is 0.28 m off and becomes the new
        // destination. Steps 8 to 10 are then just 0.04 to 0.12 m from that one, so it stays at
        // 0.28.
        const float expected = i < 7 ? 0.0f : 0.28f;
        EXPECT_NEAR(a->destination().z, base.z + expected, 0.01f) << "step " << i;
    }
}

// accepted is what SetDestination must return, and partial what pathPartial must say after the
// walk. partial is not read for a refused goal, as the test returns before that.
struct UnreachableCase {
    const char* name;
    glm::vec3 goal;
    bool accepted;
    bool partial;
};
// Test names say which case; the listing need not dump its bytes.
void PrintTo(const UnreachableCase& c, std::ostream* os) {
    *os << c.name;
}

class NavigationUnreachable : public NavigationFixture,
                              public ::testing::WithParamInterface<UnreachableCase> {};

// Ground from x -10 to 10, and an island from 13 to 19 that no path reaches.
TEST_P(NavigationUnreachable, OffMeshGoalsSnapOrFailAndIslandsGiveAPartialPath) {
    const UnreachableCase& c = GetParam();
    // The island's near edge is at x 13, 3 m beyond the ground's edge at x 10, so the two meshes
    // don't join.
    t.Load(SceneText({Plane("Ground", {0, 0, 0}, 20, 20), Plane("Island", {16, 0, 0}, 6, 6),
                      Agent("Enemy", {0, 0, 0}, {{"speed", 6.0}})}));
    NavMeshAgent* a = agent("/Enemy");
    ASSERT_TRUE(a->isOnNavMesh());
    ASSERT_EQ(a->SetDestination(c.goal), c.accepted);
    if (!c.accepted) {
        EXPECT_FALSE(a->hasPath());
        t.Frames(30);
        EXPECT_LT(FlatDistance(a->transform()->position(), {0, 0, 0}), 0.01f) << "no destination, no walk";
        return;
    }
    ASSERT_TRUE(RunUntilArrived(*a, 10 * 60));
    const glm::vec3 end = a->transform()->position();
    // The bounds on x leave room for the mesh ending short of the ground's edge: an agent radius
    // of 0.5 pulls it in from 10 to about 9.5, and the grid's cells round that further.
    EXPECT_EQ(a->pathPartial(), c.partial);
    EXPECT_LT(end.x, 10.0f) << "it never leaves the ground it stands on";
    EXPECT_GT(end.x, 8.5f) << "it walks as near the goal as the mesh goes";
    EXPECT_LE(std::abs(end.z), c.partial ? 4.0f : 0.2f);
    // Compared with the agent's own destination, not the goal asked for: the goal at x 11 is off
    // the mesh and was moved onto it. A partial path doesn't end at its destination, so it is left
    // out.
    if (!c.partial) {
        EXPECT_NEAR(FlatDistance(end, a->destination()), 0.0f, 0.1f);
    }
}

// The three goals differ in what fails: one has no mesh near it, one is 1 m past the edge and can
// be moved onto the mesh, and one lies on a mesh that can't be reached. The names become test
// names, so gtest wants them unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(Navigation, NavigationUnreachable,
                         ::testing::Values(UnreachableCase{"FarOffTheMesh", {100, 0, 100}, false, false},
                                           UnreachableCase{"JustPastTheEdge", {11, 0, 0}, true, false},
                                           UnreachableCase{"OnAnIsland", {16, 0, 0}, true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(NavigationAgent, NeverOutrunsItsSpeedAndFollowsAChangedOne) {
    t.Load(SceneText({Plane("Ground", {0, 0, 0}, 20, 20), Agent("Enemy", {-9, 0, 0}, {{"speed", 2.0}})}));
    NavMeshAgent* a = agent("/Enemy");
    ASSERT_TRUE(a->SetDestination({9, 0, 0}));
    // Entry 0 is the start and entry s the position after s seconds of 60 frames, so entries s - 1
    // and s enclose second s. At full speed the five seconds cover at most 3 * 2 + 2 * 4 = 14 m of
    // the 18 m to the goal, so it is not cut short by arriving.
    std::vector<glm::vec3> perSecond{a->transform()->position()};
    glm::vec3 last = perSecond.back();
    for (int frame = 1; frame <= 5 * 60; ++frame) {
        // Set before frame 181 is stepped, so entry 3, taken at frame 180, closes the last second
        // at the old speed.
        if (frame == 3 * 60 + 1) a->speed = 4.0f;  // an alerted enemy runs faster
        t.Frames(1);
        const glm::vec3 p = a->transform()->position();
        if (frame == 1) last.y = p.y;  // the first move sets the agent down on the mesh surface
        // The limit uses the speed in force for this very frame, with 1% and a tenth of a
        // millimetre for rounding. At speed 2 that is about 3.4 cm a frame.
        ASSERT_LE(glm::distance(p, last), a->speed * TestEngine::kFrame * 1.01f + 1e-4f) << "frame " << frame;
        last = p;
        if (frame % 60 == 0) perSecond.push_back(p);
    }
    const float tolerance = 0.05f;
    for (int s = 1; s <= 3; ++s)
        EXPECT_LE(glm::distance(perSecond[s], perSecond[s - 1]), 2.0f + tolerance) << s;
    for (int s = 4; s <= 5; ++s)
        EXPECT_LE(glm::distance(perSecond[s], perSecond[s - 1]), 4.0f + tolerance) << s;
    // Upper limits alone would pass for an agent standing still. These lower ones look at the
    // third and fifth seconds, because the first and fourth include speeding up.
    EXPECT_GT(glm::distance(perSecond[3], perSecond[2]), 1.9f) << "at full speed in its third second";
    EXPECT_GT(glm::distance(perSecond[5], perSecond[4]), 3.8f) << "and at the new speed two seconds later";
    EXPECT_GT(glm::dot(a->transform()->forward(), glm::vec3(1, 0, 0)), 0.99f) << "it turned to face its way";
}

// A is stopped, disabled and enabled, B is destroyed, and Lost starts 40 m past the ground's edge
// on both axes. The others keep walking through each change, which shows that removing one agent
// doesn't disturb the rest.
TEST_F(NavigationAgent, LeavesTheCrowdWhenDisabledOrDestroyedAndHoldsWhileStopped) {
    t.Load(SceneText({Plane("Ground", {0, 0, 0}, 20, 20), Agent("A", {-5, 0, -5}), Agent("B", {-5, 0, 5}),
                      Agent("Lost", {50, 0, 50})}));
    NavMeshAgent* a = agent("/A");
    NavMeshAgent* b = agent("/B");
    NavMeshAgent* lost = agent("/Lost");
    ASSERT_TRUE(a->SetDestination({5, 0, -5}));
    ASSERT_TRUE(b->SetDestination({5, 0, 5}));
    t.Frames(30);

    // isStopped brakes and holds the path; clearing it walks on.
    a->isStopped = true;
    // A full second lets the agent finish braking before its position is taken; measured sooner,
    // the last of the braking would look like creeping.
    t.Frames(60);
    const glm::vec3 held = a->transform()->position();
    t.Frames(30);
    EXPECT_LT(glm::distance(a->transform()->position(), held), 1e-3f);
    EXPECT_TRUE(a->hasPath());
    a->isStopped = false;
    t.Frames(30);
    EXPECT_GT(a->transform()->position().x, held.x + 0.5f);

    // Disabled: off the crowd, left where it was; enabled again: back on, without a path.
    a->SetEnabled(false);
    // Checked without stepping a frame: disabling takes effect within the call, and so does
    // enabling below.
    EXPECT_FALSE(a->isOnNavMesh());
    const glm::vec3 parked = a->transform()->position();
    const glm::vec3 bBefore = b->transform()->position();
    t.Frames(30);
    // Exact equality is meant: nothing may write the transform of a disabled agent, not even a
    // rounding's worth.
    EXPECT_EQ(a->transform()->position(), parked);
    EXPECT_GT(b->transform()->position().x, bBefore.x + 0.5f) << "the other agent walks on";
    a->SetEnabled(true);
    EXPECT_TRUE(a->isOnNavMesh());
    EXPECT_FALSE(a->hasPath());
    EXPECT_TRUE(a->SetDestination({5, 0, -5}));

    // Destroyed mid-walk: the rest carry on.
    t.engine().Destroy(t.Obj("/B"));
    ASSERT_TRUE(RunUntilArrived(*a, 10 * 60));

    // Placed far off the mesh: it cannot be sent anywhere until it is warped onto it.
    EXPECT_FALSE(lost->isOnNavMesh());
    // Has to exist before the call whose message it is to catch.
    LogCapture log;
    EXPECT_FALSE(lost->SetDestination({0, 0, 0}));
    EXPECT_TRUE(log.Contains("/Lost': SetDestination needs an active agent placed on a nav mesh"));
    // A warp needs mesh near its target as well. This one finds none and fails, and the next shows
    // that the failure doesn't keep the agent from being placed later.
    EXPECT_FALSE(lost->Warp({60, 0, 60}));
    ASSERT_TRUE(lost->Warp({1, 0, 1}));
    EXPECT_TRUE(lost->isOnNavMesh());
    EXPECT_NEAR(FlatDistance(lost->transform()->position(), {1, 0, 1}), 0.0f, 1e-3f);
    EXPECT_TRUE(lost->SetDestination({3, 0, 1}));
    EXPECT_TRUE(RunUntilArrived(*lost, 5 * 60));
}

using NavigationMesh = NavigationFixture;

// The ground's winding matters: triangle 0 1 2 has edges (0, 0, 20) and (20, 0, 20), whose cross
// product (0, 400, 0) points up. Listed the other way round it would face down and not count as
// ground.
TEST_F(NavigationMesh, ObstacleTopsAreNotWalkableAndBrokenGeometryIsLeftOut) {
    // Mesh ground: two triangles whose normals point up.
    const Json mesh = {{"type", "NavGeometry"},
                       {"shape", "Mesh"},
                       {"vertices", Json::array({Vec3({-10, 0, -10}), Vec3({-10, 0, 10}), Vec3({10, 0, 10}),
                                                 Vec3({10, 0, -10})})},
                       {"indices", Json::array({0, 1, 2, 0, 2, 3})}};
    const Json badIndex = {{"type", "NavGeometry"},
                           {"shape", "Mesh"},
                           {"vertices", Json::array({Vec3({0, 0, 0}), Vec3({0, 0, 1}), Vec3({1, 0, 0})})},
                           {"indices", Json::array({0, 1, 7})}};
    const Json negative = {{"type", "NavGeometry"}, {"shape", "Box"}, {"size", Vec3({-1, 1, 1})}};
    LogCapture log;
    // The two broken pieces sit beside good ones, so the mesh must still be built from the rest,
    // with a log line for each piece left out.
    t.Load(SceneText(
        {Object("Ground", {0, 0, 0}, Json::array({mesh})), Box("Platform", {-5, 0.5f, 5}, {4, 1, 4}, true),
         Box("Block", {5, 0.5f, 5}, {4, 1, 4}, false), Object("BadIndex", {0, 0, 0}, Json::array({badIndex})),
         Object("Negative", {0, 0, 0}, Json::array({negative}))}));
    ASSERT_TRUE(nav().HasNavMesh());
    EXPECT_TRUE(log.Contains("NavGeometry on '/BadIndex' left out: mesh index 7 is outside its 3 vertices"));
    EXPECT_TRUE(log.Contains("NavGeometry on '/Negative' left out: size must not be negative"));

    glm::vec3 onMesh;
    ASSERT_TRUE(nav().SamplePosition({-5, 1.2f, 5}, onMesh));
    EXPECT_NEAR(onMesh.y, 1.0f, 0.2f) << "a walkable box can be stood on";
    // Block has the same size and height as Platform and differs only in walkable, so the two
    // samples isolate that flag. The nearest mesh is beside the box, more than its half width of 2
    // from the centre.
    ASSERT_TRUE(nav().SamplePosition({5, 1.2f, 5}, onMesh));
    EXPECT_NEAR(onMesh.y, 0.0f, 0.2f) << "an obstacle's top is not walkable; the ground beside it is";
    EXPECT_GT(FlatDistance(onMesh, {5, 0, 5}), 2.0f) << "nor is the ground it stands on";
    ASSERT_TRUE(nav().SamplePosition({0, 0, -5}, onMesh));
    EXPECT_NEAR(onMesh.y, 0.0f, 0.2f);
}

TEST_F(NavigationMesh, TheSameSceneBuildsTheSameMesh) {
    const std::string scene =
        SceneText({Plane("Ground", {0, 0, 0}, 20, 20), Box("Wall", kWallCenter, kWallSize, false),
                   Box("Crate", {4, 0.5f, -4}, {1, 1, 1}, false)});
    t.Load(scene);
    const uint64_t first = recast().MeshDigest();
    const int polygons = recast().PolygonCount();
    EXPECT_GT(polygons, 0);
    // Loaded again in the same engine, so anything left over from the first build would show as a
    // different digest.
    t.Load(scene);
    EXPECT_EQ(recast().MeshDigest(), first);
    EXPECT_EQ(recast().PolygonCount(), polygons);
    // Guards the checks above: a digest that ignored the mesh would pass them, but not this one.
    t.Load(SceneText({Plane("Ground", {0, 0, 0}, 20, 20)}));
    EXPECT_NE(recast().MeshDigest(), first);
}

using NavigationSection = NavigationFixture;

TEST_F(NavigationSection, TheMeshFollowsTheScenesThatAskForIt) {
    t.Load(SceneText({Plane("Ground", {0, 0, 0}, 20, 20), Agent("Enemy", {0, 0, 0})}), "First");
    ASSERT_TRUE(nav().HasNavMesh());
    const uint64_t first = recast().MeshDigest();

    // A load that fails after the navmesh section was read keeps the old level and its mesh.
    Json broken = Json::parse(SceneText({Plane("Other", {0, 0, 0}, 40, 40)}));
    // The document is otherwise valid, with a 40 by 40 ground whose mesh would differ from the
    // first, so keeping the old digest shows the new mesh was not put in place.
    broken["zzNavigationTestBroken"] = true;
    const std::string err = t.engine().LoadSceneFromText(broken.dump(), "Broken");
    EXPECT_NE(err.find("broken on purpose"), std::string::npos) << err;
    EXPECT_EQ(t.engine().ActiveScene(), "First");
    ASSERT_TRUE(nav().HasNavMesh());
    EXPECT_EQ(recast().MeshDigest(), first);
    EXPECT_TRUE(agent("/Enemy")->SetDestination({3, 0, 3}));

    // A scene without the section has no mesh; its agents wait off the mesh.
    t.Load(SceneText({Plane("Ground", {0, 0, 0}, 20, 20), Agent("Enemy", {0, 0, 0})}, nullptr), "Plain");
    EXPECT_FALSE(nav().HasNavMesh());
    t.Frames(2);
    EXPECT_FALSE(agent("/Enemy")->isOnNavMesh());

    // Agents of the incoming scene keep their own places while the old mesh still stands:
    // this one belongs on the upper deck, not on the old ground below it.
    t.Load(SceneText({Plane("Ground", {0, 0, 0}, 20, 20), Agent("Enemy", {0, 0, 0})}), "Again");
    t.Load(SceneText({Plane("Lower", {0, 0, 0}, 20, 20), Plane("Upper", {0, 3, 0}, 20, 20),
                      Agent("Enemy", {0, 3, 0})}),
           "Decks");
    t.Frames(2);
    ASSERT_TRUE(agent("/Enemy")->isOnNavMesh());
    // The scene before had ground only at y 0. An agent placed by that old mesh would end up near
    // 0 instead of 3.
    EXPECT_NEAR(agent("/Enemy")->transform()->position().y, 3.0f, 0.2f);

    // Settings left out keep their defaults.
    t.Load(SceneText({Plane("Ground", {0, 0, 0}, 20, 20)}, {{"agentRadius", 0.3}}), "Partial");
    ASSERT_TRUE(nav().HasNavMesh());
    EXPECT_FLOAT_EQ(recast().Settings().agentRadius, 0.3f);
    EXPECT_FLOAT_EQ(recast().Settings().cellSize, NavMeshSettings{}.cellSize);
}

// Settings within their ranges can still ask for a grid too large for the level: the
// mesh is refused with the grid's size in the log before Recast counts its cells.
TEST_F(NavigationSection, ALevelTooLargeForItsCellSizeBuildsNoMesh) {
    // says is the start of the log line up to the numbers; the limits that follow it are the same
    // for each case and are checked separately.
    struct Case {
        float side, cellSize, agentRadius;
        const char* says;
    };
    // 400 / 0.02 is 20000 cells, over the 16384 allowed a side. 819 / 0.1 is 8190, within that,
    // but far too many to sample. 200 / 0.1 is 2000, only 4 million cells and under 8388608; there
    // the wide agent, 64 cells in radius, raises the samples to 40 million, so counting the
    // level's cells alone would let it through.
    for (Case c : {Case{400, 0.02f, 0.5f, "the level is 20000 x 20000 cells at a cell size of 0.02"},
                   Case{819, 0.1f, 0.5f,
                        "the level is 8190 x 8190 cells at a cell size of 0.1, 1.04858e+08 to sample"},
                   Case{200, 0.1f, 6.4f,
                        "the level is 2000 x 2000 cells at a cell size of 0.1, 4.01449e+07 to sample"}}) {
        LogCapture log;
        t.Load(SceneText({Plane("Ground", {0, 0, 0}, c.side, c.side)},
                         Json{{"cellSize", c.cellSize}, {"agentRadius", c.agentRadius}}));
        EXPECT_FALSE(nav().HasNavMesh()) << c.says;
        EXPECT_TRUE(log.Contains(std::string("navigation: ") + c.says)) << c.says;
        EXPECT_TRUE(log.Contains("; at most 16384 a side and 8388608 to sample")) << c.says;
    }
}

// message is matched right after "Bad.json: at ", so it has to begin with the JSON path of the
// offending value.
struct BadSectionCase {
    const char* name;
    Json section;
    const char* message;
};
// Test names say which case; the listing need not dump its bytes.
void PrintTo(const BadSectionCase& c, std::ostream* os) {
    *os << c.name;
}

class NavigationBadSection : public NavigationFixture,
                             public ::testing::WithParamInterface<BadSectionCase> {};

TEST_P(NavigationBadSection, IsALoadErrorThatNamesThePlace) {
    t.Load(SceneText({Plane("Ground", {0, 0, 0}, 20, 20)}), "Good");
    const uint64_t before = recast().MeshDigest();
    // This ground is 30 wide where the good scene's is 20, so a mesh built from the refused scene
    // would change the digest. With equal grounds the last check would prove little.
    const std::string err = t.engine().LoadSceneFromText(
        SceneText({Plane("Ground", {0, 0, 0}, 30, 30)}, GetParam().section), "Bad");
    EXPECT_NE(err.find(std::string("Bad.json: at ") + GetParam().message), std::string::npos) << err;
    EXPECT_EQ(t.engine().ActiveScene(), "Good");
    EXPECT_EQ(recast().MeshDigest(), before);
}

// Most cases put one value outside its own range, while WideAgentOnAFineGrid breaks a rule between
// two: 10 and 0.1 are each allowed, but 10 / 0.1 is 100 cells, over the limit of 64. Unknown
// differs from a real setting only in case, so keys are matched exactly and a misspelt one is an
// error, not silently ignored. Several messages stop before the "got" part, so just the text given
// here is pinned.
INSTANTIATE_TEST_SUITE_P(
    Navigation, NavigationBadSection,
    ::testing::Values(
        BadSectionCase{"NotAnObject", 3, "/navmesh: expected an object of nav mesh settings, got"},
        BadSectionCase{"NegativeCellSize",
                       {{"cellSize", -0.2}},
                       "/navmesh/cellSize: cellSize must be from 0.01 to 10, got -0.2"},
        BadSectionCase{
            "ZeroCellHeight", {{"cellHeight", 0}}, "/navmesh/cellHeight: cellHeight must be from 0.01 to 10"},
        BadSectionCase{"NegativeRadius",
                       {{"agentRadius", -1}},
                       "/navmesh/agentRadius: agentRadius must be from 0 to 50"},
        BadSectionCase{"ZeroHeight",
                       {{"agentHeight", 0}},
                       "/navmesh/agentHeight: agentHeight must be above 0 and at most 100"},
        BadSectionCase{
            "NegativeClimb", {{"maxClimb", -0.1}}, "/navmesh/maxClimb: maxClimb must be from 0 to 100"},
        BadSectionCase{
            "UprightSlope", {{"maxSlope", 90}}, "/navmesh/maxSlope: maxSlope must be above 0 and below 90"},
        // Settings that overflow the grid's sizes or make one build run for minutes.
        BadSectionCase{"MicroscopicCells",
                       {{"cellSize", 1e-30}},
                       "/navmesh/cellSize: cellSize must be from 0.01 to 10, got 1e-30"},
        BadSectionCase{"GiantAgent",
                       {{"agentRadius", 1e30}},
                       "/navmesh/agentRadius: agentRadius must be from 0 to 50, got 1e+30"},
        BadSectionCase{"HouseWideAgent",
                       {{"agentRadius", 3000}},
                       "/navmesh/agentRadius: agentRadius must be from 0 to 50, got 3000"},
        BadSectionCase{"TallAgent",
                       {{"agentHeight", 1e6}},
                       "/navmesh/agentHeight: agentHeight must be above 0 and at most 100"},
        BadSectionCase{"WideAgentOnAFineGrid",
                       {{"agentRadius", 10}, {"cellSize", 0.1}},
                       "/navmesh/agentRadius: agentRadius 10 is 100 cells at a cellSize of 0.1; at most 64"},
        BadSectionCase{"Text", {{"cellSize", "fine"}}, "/navmesh/cellSize: expected"},
        BadSectionCase{
            "Unknown", {{"cellsize", 0.2}}, "/navmesh/cellsize: unknown nav mesh setting 'cellsize'"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
