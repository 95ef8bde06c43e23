// One physics step of a level-sized scene (a car on a circuit through 20
// trigger volumes, 100 static boxes, 10 loose crates) through the engine's
// physics, against Bullet's bare stepSimulation of the same world built
// directly with Bullet, the two stepped in turn in the same run; and the same
// step with 5,000 and 20,000 static boxes, to show what standing objects cost.
#include <BulletCollision/CollisionDispatch/btGhostObject.h>
#include <BulletDynamics/Vehicle/btRaycastVehicle.h>
#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/EngineSetup.h"
#include "bench/BenchGoal.h"
#include "core/Collider.h"
#include "core/Engine.h"
#include "core/Log.h"
#include "core/TypeRegistry.h"
#include "platform/physics/BulletPhysics.h"
#include "platform/physics/VehicleController.h"

namespace {

// Builds one generated level twice, as an engine scene loaded from JSON text and as a hand-made
// Bullet world, and times single 20 ms physics steps of both. MakeLevel produces the plain data,
// SceneJson turns it into the scene that EngineWorld loads, and BareWorld makes shapes and bodies
// from the same data. The benchmark functions warm the two worlds up, step them alternately and
// take a median for each. Those medians gather in Results and two file-level vectors, which main
// reads after the library has finished, to print ratios against fixed targets. A setting changed
// on one side only makes the ratio compare different work.
constexpr float kStep = 0.02f;
constexpr int kWarmUpSteps = 50;
constexpr int kMeasuredSteps = 3000;  // a minute of play
constexpr float kThrottle = 0.6f;
constexpr float kSteer = 0.35f;
constexpr float kCruiseKmh = 40.0f;  // the autopilot holds this speed round the circuit

// An on-off controller: 39.9 km/h gives 0.6 throttle and 40.0 gives none. Each world passes its
// own car's speed, so neither car follows the other.
float Throttle(float speedKmh) {
    return speedKmh < kCruiseKmh ? kThrottle : 0.0f;
}

struct Box {
    glm::vec3 position;
    glm::vec3 size;
};

// The level both worlds are built from.
struct Level {
    std::vector<Box> statics, triggers, crates;
    glm::vec3 carPosition{0, 1.0f, 0};
    glm::vec3 chassisSize{1.8f, 0.6f, 4.0f};
    std::vector<std::pair<glm::vec3, bool>> wheels{{{-0.8f, -0.2f, 1.4f}, true},
                                                   {{0.8f, -0.2f, 1.4f}, true},
                                                   {{-0.8f, -0.2f, -1.4f}, false},
                                                   {{0.8f, -0.2f, -1.4f}, false}};
    float crateMass = 20.0f;
    bool catchZone = false;  // a sphere trigger riding the car, as the game's chase cars carry
};

// Uses no random numbers, so the same argument gives the same level on each call. Both worlds and
// all repetitions depend on that to be comparable.
Level MakeLevel(int extraStatics = 0) {
    Level level;
    // The slab is 1 m thick and centred at -0.5, which puts its top at y = 0. The heights below
    // are half sizes above that plane.
    level.statics.push_back({{0, -0.5f, 0}, {1400, 1, 1400}});  // the ground
    // Standing boxes on a 4 m grid outside the circuit's rings: a big city's props.
    constexpr int kSide = 170;
    // Cells are filled row by row from the corner at (-340, -340), so 5,000 boxes take z from -340
    // to -224 and never come near the circuit. The grid has 28,900 cells, of which about 5,000
    // fall to the distance check below, leaving room for 20,000. A request beyond what fits ends
    // with the grid and places fewer boxes without notice.
    for (int i = 0, placed = 0; placed < extraStatics && i < kSide * kSide; ++i) {
        const glm::vec3 at(static_cast<float>(i % kSide - kSide / 2) * 4.0f, 0.5f,
                           static_cast<float>(i / kSide - kSide / 2) * 4.0f);
        // The ring boxes below reach a radius of 140 m, so this keeps the grid from overlapping
        // them. A skipped cell doesn't count as placed.
        if (glm::length(at) < 160.0f) continue;
        level.statics.push_back({at, {1, 1, 1}});
        ++placed;
    }
    // One box every 3.6 degrees, with the radius cycling through 60 to 140 m and the height
    // through 1 to 3 m. Box 7, for example, stands at 25.2 degrees, 100 m out and 2 m high.
    for (int i = 0; i < 100; ++i) {
        const float angle = static_cast<float>(i) * 3.6f * 3.14159265f / 180.0f;
        const float radius = 60.0f + static_cast<float>(i % 5) * 20.0f;
        const float h = 1.0f + static_cast<float>(i % 3);
        level.statics.push_back({{radius * std::cos(angle), h * 0.5f, radius * std::sin(angle)}, {3, h, 3}});
    }
    // The car turns right round a circle of about 17 m: spots along it, crates just outside.
    const glm::vec3 center(17.0f, 0, 0);
    // At i = 0 the offset is (-17, 1.5, 0), which lands on (0, 1.5, 0), so the car starts inside
    // the first volume. Neighbouring centres are 18 degrees or about 5.3 m of arc apart, close to
    // the 5 m box size, so the car passes from one volume to the next with little gap.
    for (int i = 0; i < 20; ++i) {
        const float a = static_cast<float>(i) * 18.0f * 3.14159265f / 180.0f;
        level.triggers.push_back(
            {center + glm::vec3(-17.0f * std::cos(a), 1.5f, 17.0f * std::sin(a)), {5, 3, 5}});
    }
    for (int i = 0; i < 10; ++i) {
        // The 9 degree offset places each crate halfway between two trigger angles, and the 23 m
        // radius leaves it 6 m outside the driving line.
        const float a = (static_cast<float>(i) * 36.0f + 9.0f) * 3.14159265f / 180.0f;
        level.crates.push_back(
            {center + glm::vec3(-23.0f * std::cos(a), 0.5f, 23.0f * std::sin(a)), {1, 1, 1}});
    }
    return level;
}

// Counts what the car hears, as the game's trigger checks would.
class BenchCarProbe : public Behaviour {
public:
    int enters = 0, stays = 0, exits = 0, collisions = 0;
    void OnTriggerEnter(Collider&) override { ++enters; }
    void OnTriggerStay(Collider&) override { ++stays; }
    void OnTriggerExit(Collider&) override { ++exits; }
    void OnCollisionEnter(const Collision&) override { ++collisions; }
};
// SceneJson lists this type by name among the car's components, so the engine has to know it
// before the scene is loaded.
GAME_REGISTER_COMPONENT(BenchCarProbe) {}

nlohmann::json Vec(const glm::vec3& v) {
    return nlohmann::json::array({v.x, v.y, v.z});
}

// Writes the level in the engine's scene format. Numbering restarts for each kind of object, and
// the prefix keeps names apart, as in Static0 and Crate0. The car stays at the top level because
// EngineWorld looks it up as "/Car".
std::string SceneJson(const Level& level) {
    using nlohmann::json;
    json objects = json::array();
    int n = 0;
    for (const Box& b : level.statics)
        objects.push_back({{"name", "Static" + std::to_string(n++)},
                           {"position", Vec(b.position)},
                           {"components", json::array({{{"type", "BoxCollider"}, {"size", Vec(b.size)}}})}});
    n = 0;
    for (const Box& b : level.triggers)
        objects.push_back(
            {{"name", "Spot" + std::to_string(n++)},
             {"tag", "Park"},
             {"position", Vec(b.position)},
             {"components",
              json::array({{{"type", "BoxCollider"}, {"isTrigger", true}, {"size", Vec(b.size)}}})}});
    n = 0;
    for (const Box& b : level.crates)
        objects.push_back(
            {{"name", "Crate" + std::to_string(n++)},
             {"position", Vec(b.position)},
             {"components", json::array({{{"type", "BoxCollider"}, {"size", Vec(b.size)}},
                                         {{"type", "Rigidbody"}, {"mass", level.crateMass}}})}});
    json wheels = json::array();
    // Powered is the opposite of front, which gives rear-wheel drive. BareWorld::Step assumes the
    // same split, so the two must change together.
    for (auto& [pos, front] : level.wheels)
        wheels.push_back({{"position", Vec(pos)}, {"front", front}, {"powered", !front}});
    // No mass or tuning values are written for the car, so its components run on their defaults.
    // BareWorld reads the controller's defaults from an instance of its own. With useInput off,
    // the throttle and steering come from EngineWorld.
    json car = {
        {"name", "Car"},
        {"tag", "Player"},
        {"position", Vec(level.carPosition)},
        {"components", json::array({{{"type", "BoxCollider"}, {"size", Vec(level.chassisSize)}},
                                    {{"type", "Rigidbody"}},
                                    {{"type", "VehicleController"}, {"useInput", false}, {"wheels", wheels}},
                                    {{"type", "BenchCarProbe"}}})}};
    // The zone is a child of the car and has no position or Rigidbody of its own, which makes it
    // the car's own trigger, the case that the pair filter is about.
    if (level.catchZone)
        car["children"] = json::array(
            {{{"name", "CatchZone"},
              {"components",
               json::array({{{"type", "SphereCollider"}, {"isTrigger", true}, {"radius", 3.0}}})}}});
    objects.push_back(car);
    return json{{"objects", objects}}.dump();
}

// Takes a copy, so the caller's samples keep their order. With an even count it returns the upper
// of the two middle values: 1, 2, 3, 4 gives 3.
double Median(std::vector<double> v) {
    if (v.empty()) return 0.0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Per scene size: the median step of each repetition, engine and bare.
struct PairFigures {
    std::vector<double> engine, bare;
};
// Keyed by the number of extra static boxes. Each repetition appends one median to both vectors of
// its entry, so the two stay the same length.
std::map<int, PairFigures>& Results() {
    static std::map<int, PairFigures> results;
    return results;
}

// ---- through the engine

// The engine's world of the level, and one step of it driven as the autopilot drives.
struct EngineWorld {
    std::unique_ptr<Engine> engine;
    BulletPhysics* physics = nullptr;
    VehicleController* car = nullptr;
    std::string error;
    // A failed load leaves the message in error and car null. Callers must check error before the
    // first Step, which uses car without a test.
    explicit EngineWorld(const Level& level, bool pairOwnParts = false) {
        EngineOptions options;
        options.memoryPrefs = true;
        engine = CreateEngine(options);
        physics = engine->GetService<BulletPhysics>();
        // Set before the load so that the choice is already in force when the scene's bodies enter
        // the world.
        physics->PairOwnPartsForBenchmark(pairOwnParts);
        error = engine->LoadSceneFromText(SceneJson(level), "Bench");
        if (!error.empty()) return;
        car = engine->FindByPath("/Car")->GetComponent<VehicleController>();
        // Steering is set once and held for the whole run, which is what keeps the car on its
        // circle. Only the throttle is renewed in Step.
        car->input.steer = kSteer;
    }
    // Calls the physics service directly rather than stepping the whole engine, so the rest of an
    // engine frame stays out of the timing.
    void Step() {
        car->input.throttle = Throttle(car->speed);
        physics->Step(kStep);
    }
};

// ---- the same world straight on Bullet

class BareRaycaster : public btVehicleRaycaster {
public:
    BareRaycaster(btDynamicsWorld& world, const btCollisionObject* chassis)
        : world_(world), chassis_(chassis) {}
    // Bullet's vehicle calls this for each wheel. A null return means that the wheel has no ground
    // under it, and result is then left untouched; otherwise the vehicle reads the point, normal
    // and fraction filled in here.
    void* castRay(const btVector3& from, const btVector3& to, btVehicleRaycasterResult& result) override {
        struct Callback : btCollisionWorld::ClosestRayResultCallback {
            Callback(const btVector3& f, const btVector3& t, const btCollisionObject* c)
                : ClosestRayResultCallback(f, t), chassis(c) {}
            const btCollisionObject* chassis;
            // Replaces Bullet's group and mask test for these rays. The chassis is excluded
            // because the wheel rays start inside its box, at 0.2 m below centre where the half
            // height is 0.3 m. Objects without contact response are excluded because the wheels
            // would otherwise find ground on the trigger volumes.
            bool needsCollision(btBroadphaseProxy* proxy) const override {
                auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
                return o != chassis && o->hasContactResponse();
            }
        } cb(from, to, chassis_);
        world_.rayTest(from, to, cb);
        if (!cb.hasHit()) return nullptr;
        result.m_hitPointInWorld = cb.m_hitPointWorld;
        result.m_hitNormalInWorld = cb.m_hitNormalWorld.normalized();
        result.m_distFraction = cb.m_closestHitFraction;
        return const_cast<btCollisionObject*>(cb.m_collisionObject);
    }

private:
    btDynamicsWorld& world_;
    const btCollisionObject* chassis_;
};

// The declaration order matters. The world holds pointers to the four members above it, and
// objects hold pointers to shapes. Members are destroyed in reverse, so the vehicle goes first,
// then the raycaster, objects, shapes and finally the world with its parts.
struct BareWorld {
    // The construction values come from BulletPhysics itself, so the engine and the bare world
    // can't differ here.
    btDefaultCollisionConfiguration config{BulletPhysics::CollisionPools()};
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};
    std::vector<std::unique_ptr<btCollisionShape>> shapes;
    std::vector<std::unique_ptr<btCollisionObject>> objects;
    std::unique_ptr<BareRaycaster> raycaster;
    std::unique_ptr<btRaycastVehicle> vehicle;

    // Bullet's box takes half extents, so a 3 m side is passed as 1.5. The world keeps only raw
    // pointers; ownership stays in shapes, and the address survives growth of that vector.
    btBoxShape* Shape(const glm::vec3& size) {
        auto s = std::make_unique<btBoxShape>(btVector3(size.x, size.y, size.z) * 0.5f);
        btBoxShape* raw = s.get();
        shapes.push_back(std::move(s));
        return raw;
    }

    explicit BareWorld(const Level& level) {
        // The engine's own settings: the same groups, and static bounds left alone.
        world.setGravity(btVector3(0, -9.81f, 0));
        // With this off, Bullet recomputes bounds only for active objects. It works together with
        // the ISLAND_SLEEPING state given to statics and triggers below; without both, each step
        // would visit the bounds of all 20,000 boxes.
        world.setForceUpdateAllAabbs(false);
        // Bullet pairs two objects only if each one's group is in the other's mask. A static has
        // group 2 and mask 17, a trigger group 16 and mask 53. The static accepts the trigger, but
        // 53 lacks bit 2, so the two never pair. Two statics don't pair either, while a dynamic
        // body pairs with both kinds.
        const int dynamicGroup = 1, staticGroup = 2, triggerGroup = 16;
        for (const Box& b : level.statics) {
            auto o = std::make_unique<btCollisionObject>();
            o->setCollisionShape(Shape(b.size));
            o->setWorldTransform(btTransform(btQuaternion::getIdentity(),
                                             btVector3(b.position.x, b.position.y, b.position.z)));
            o->setCollisionFlags(btCollisionObject::CF_STATIC_OBJECT);
            // Shape and transform have to be set before this call, because adding the object
            // computes the bounds that later steps leave alone.
            world.addCollisionObject(o.get(), staticGroup, dynamicGroup | triggerGroup);
            o->forceActivationState(ISLAND_SLEEPING);
            objects.push_back(std::move(o));
        }
        for (const Box& b : level.triggers) {
            auto o = std::make_unique<btGhostObject>();
            o->setCollisionShape(Shape(b.size));
            o->setWorldTransform(btTransform(btQuaternion::getIdentity(),
                                             btVector3(b.position.x, b.position.y, b.position.z)));
            // The no-contact flag lets overlaps be detected without pushing the car or crates
            // away. BareRaycaster tests the same flag through hasContactResponse.
            o->setCollisionFlags(btCollisionObject::CF_STATIC_OBJECT |
                                 btCollisionObject::CF_NO_CONTACT_RESPONSE);
            world.addCollisionObject(o.get(), triggerGroup, dynamicGroup | 4 | triggerGroup | 32);
            o->forceActivationState(ISLAND_SLEEPING);
            objects.push_back(std::move(o));
        }
        auto addBody = [&](const glm::vec3& position, const glm::vec3& size, float mass) {
            btBoxShape* shape = Shape(size);
            btVector3 inertia;
            // Without an inertia taken from the shape and mass, Bullet would treat the body as
            // unable to rotate.
            shape->calculateLocalInertia(mass, inertia);
            btRigidBody::btRigidBodyConstructionInfo info(mass, nullptr, shape, inertia);
            info.m_startWorldTransform =
                btTransform(btQuaternion::getIdentity(), btVector3(position.x, position.y, position.z));
            info.m_linearDamping = 0.0f;
            // Bullet multiplies the angular velocity by (1 - damping) to the power of the time
            // step. This value turns that into exp(-0.05 * dt), a steady decay rate of 0.05 per
            // second, or a factor of about 0.999 for one 20 ms step.
            info.m_angularDamping = 1.0f - std::exp(-0.05f);
            auto body = std::make_unique<btRigidBody>(info);
            btRigidBody* raw = body.get();
            world.addRigidBody(raw, dynamicGroup, dynamicGroup | staticGroup | 4 | triggerGroup | 32);
            objects.push_back(std::move(body));
            return raw;
        };
        for (const Box& b : level.crates) addBody(b.position, b.size, level.crateMass);
        VehicleController tuning;  // the engine's default tuning, for the same car
        btRigidBody* chassis = addBody(level.carPosition, level.chassisSize, tuning.mass);
        // The vehicle's forces don't wake a sleeping body, so the chassis must never be allowed to
        // fall asleep.
        chassis->forceActivationState(DISABLE_DEACTIVATION);
        raycaster = std::make_unique<BareRaycaster>(world, chassis);
        btRaycastVehicle::btVehicleTuning t;
        t.m_suspensionStiffness = tuning.suspensionStiffness;
        t.m_suspensionCompression = tuning.suspensionCompression;
        t.m_suspensionDamping = tuning.suspensionDamping;
        // Bullet wants this one value in centimetres, so a travel of 0.2 m would be passed as 20.
        t.m_maxSuspensionTravelCm = tuning.maxSuspensionTravel * 100.0f;
        t.m_frictionSlip = tuning.frictionSlip;
        t.m_maxSuspensionForce = tuning.maxSuspensionForce;
        vehicle = std::make_unique<btRaycastVehicle>(t, chassis, raycaster.get());
        // Right is x, up is y and forward is z. The wheel direction (0, -1, 0) and axle (-1, 0, 0)
        // below are given in these axes.
        vehicle->setCoordinateSystem(0, 1, 2);
        for (auto& [pos, front] : level.wheels) {
            // The reference points into the vehicle's wheel array, which the next addWheel may
            // move, so it is used only within this pass.
            btWheelInfo& w =
                vehicle->addWheel(btVector3(pos.x, pos.y, pos.z), btVector3(0, -1, 0), btVector3(-1, 0, 0),
                                  tuning.suspensionRestLength, tuning.wheelRadius, t, front);
            w.m_rollInfluence = tuning.rollInfluence;
        }
        // As an action, the vehicle is updated inside stepSimulation, so its ray casts and wheel
        // forces count in the bare world's time.
        world.addAction(vehicle.get());
        engineForceMax = tuning.engineForceMax;
        rollingResistance = tuning.rollingResistance;
        // Converts a share of the maximum angle in degrees to radians. A maximum of 30 degrees
        // would give 10.5 degrees, about 0.18 rad.
        const float steering = kSteer * tuning.steeringAngleMax * 3.14159265f / 180.0f;
        for (int i = 0; i < 4; ++i)
            vehicle->setSteeringValue(level.wheels[static_cast<size_t>(i)].second ? steering : 0.0f, i);
    }
    // The same driving as the engine's car: rear-wheel drive, rolling resistance on the wheels without force.
    void Step() {
        const float force = Throttle(vehicle->getCurrentSpeedKmHour()) * engineForceMax / 2.0f;
        for (int i = 0; i < 4; ++i) {
            // Relies on the level listing its two front wheels first. The force is halved above
            // because two rear wheels share it.
            const bool front = i < 2;
            const float f = front ? 0.0f : force;
            vehicle->applyEngineForce(f, i);
            // Bullet takes the brake as an impulse per step, hence force times kStep. Below
            // cruising speed only the front wheels get it; at or above it, all four do.
            vehicle->setBrake(f == 0.0f ? rollingResistance * kStep : 0.0f, i);
        }
        // Zero substeps makes Bullet advance once by exactly kStep, with no accumulated remainder
        // that could make one call do more work than another.
        world.stepSimulation(kStep, 0, kStep);
    }
    float engineForceMax = 0;
    float rollingResistance = 0;
    // Everything is taken out of the world while it is still whole. The objects are destroyed
    // before the world, whose own destructor would otherwise walk pointers to freed objects.
    ~BareWorld() {
        world.removeAction(vehicle.get());
        for (auto& o : objects) {
            if (auto* body = btRigidBody::upcast(o.get()))
                world.removeRigidBody(body);
            else
                world.removeCollisionObject(o.get());
        }
    }
};

// Both worlds built from the same level and stepped in turn, the order swapping every step,
// so the machine's load falls on both alike. The argument is the number of extra static boxes.
void BM_PhysicsStepPair(benchmark::State& state) {
    Log::SetEchoToStderr(false);
    const Level level = MakeLevel(static_cast<int>(state.range(0)));
    EngineWorld ours(level);
    if (!ours.error.empty()) {
        state.SkipWithError(ours.error.c_str());
        return;
    }
    BareWorld bare(level);
    // One simulated second, in which the car drops onto its suspension and first-time allocations
    // happen outside the samples.
    for (int i = 0; i < kWarmUpSteps; ++i) {
        ours.Step();
        bare.Step();
    }
    std::vector<double> engineMicros, bareMicros;
    engineMicros.reserve(kMeasuredSteps);
    bareMicros.reserve(kMeasuredSteps);
    auto time = [](auto&& step) {
        const auto start = std::chrono::steady_clock::now();
        step();
        return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
    };
    bool engineFirst = true;
    // The library's own time per iteration covers both worlds together. The separate figures come
    // from the two sample vectors.
    for (auto _ : state) {
        if (engineFirst) {
            engineMicros.push_back(time([&] { ours.Step(); }));
            bareMicros.push_back(time([&] { bare.Step(); }));
        } else {
            bareMicros.push_back(time([&] { bare.Step(); }));
            engineMicros.push_back(time([&] { ours.Step(); }));
        }
        engineFirst = !engineFirst;
    }
    const double e = Median(engineMicros), b = Median(bareMicros);
    PairFigures& r = Results()[static_cast<int>(state.range(0))];
    r.engine.push_back(e);
    r.bare.push_back(b);
    state.counters["engine_us"] = e;
    state.counters["bare_us"] = b;
    state.counters["ratio"] = b > 0.0 ? e / b : 0.0;
    // The two final speeds show whether both cars were still driving alike, without which the time
    // ratio would mean little.
    state.counters["engine_kmh"] = ours.car->speed;
    state.counters["bare_kmh"] = bare.vehicle->getCurrentSpeedKmHour();
}
BENCHMARK(BM_PhysicsStepPair)
    ->Arg(0)
    ->Arg(5000)
    ->Arg(20000)
    ->Iterations(kMeasuredSteps)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMicrosecond);

std::vector<double> filteredMicros, unfilteredMicros;  // one median per repetition

// The level-sized scene with a catch zone riding the car, twice: with the filter that keeps a
// body from pairing with its own triggers, and with the pair made as Bullet would make it. The
// two engines step in turn, the order swapping every step.
void BM_CatchZonePairFilter(benchmark::State& state) {
    Log::SetEchoToStderr(false);
    Level level = MakeLevel();
    level.catchZone = true;
    EngineWorld filtered(level, false), unfiltered(level, true);
    // Both loads are checked before either world is stepped, since a failed one has no car.
    for (const EngineWorld* w : {&filtered, &unfiltered})
        if (!w->error.empty()) {
            state.SkipWithError(w->error.c_str());
            return;
        }
    for (int i = 0; i < kWarmUpSteps; ++i) {
        filtered.Step();
        unfiltered.Step();
    }
    std::vector<double> with, without;
    with.reserve(kMeasuredSteps);
    without.reserve(kMeasuredSteps);
    auto time = [](auto&& step) {
        const auto start = std::chrono::steady_clock::now();
        step();
        return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
    };
    bool filteredFirst = true;
    for (auto _ : state) {
        if (filteredFirst) {
            with.push_back(time([&] { filtered.Step(); }));
            without.push_back(time([&] { unfiltered.Step(); }));
        } else {
            without.push_back(time([&] { unfiltered.Step(); }));
            with.push_back(time([&] { filtered.Step(); }));
        }
        filteredFirst = !filteredFirst;
    }
    const double f = Median(with), u = Median(without);
    filteredMicros.push_back(f);
    unfilteredMicros.push_back(u);
    state.counters["filtered_us"] = f;
    state.counters["unfiltered_us"] = u;
    // The pair counts, read after the last step, show what the filter changes in the broadphase
    // beside what it changes in time.
    state.counters["pairs_filtered"] = static_cast<double>(filtered.physics->PairCount());
    state.counters["pairs_unfiltered"] = static_cast<double>(unfiltered.physics->PairCount());
}
BENCHMARK(BM_CatchZonePairFilter)
    ->Iterations(kMeasuredSteps)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    auto& r = Results();
    // The count test covers sizes that a command-line filter left out, and keeps the lookup from
    // inserting an empty entry.
    auto engineAt = [&](int n) { return r.count(n) ? Median(r[n].engine) : 0.0; };
    if (r.count(0)) {
        // These are medians of the repetitions' medians, so one disturbed repetition out of five
        // can't decide the result. With 115 us against 100 us the ratio is 1.15, right at the
        // limit.
        const double e = Median(r[0].engine), b = Median(r[0].bare);
        std::printf(
            "\nphysics step, level-sized scene: engine %.1f us, bare Bullet %.1f us (medians of %zu "
            "repetitions, stepped in turn): %.2fx (target <= 1.15x: %s)\n",
            e, b, r[0].engine.size(), e / b, e / b <= 1.15 ? "met" : "missed");
        PrintGoal("physics step, level-sized scene", Fmt("%.1f us (%.2fx)", e, e / b),
                  Fmt("bare Bullet on the same world %.1f us", b), "<= 1.15x bare Bullet", e / b <= 1.15);
    }
    // Needs both sizes, since the figure is their quotient: 300 us against 250 us would be 1.2x
    // and meet the target.
    if (r.count(5000) && r.count(20000)) {
        const double small = engineAt(5000), large = engineAt(20000);
        std::printf(
            "with standing boxes: 5,000 %.1f us (bare %.1f), 20,000 %.1f us (bare %.1f): 20,000 cost %.2fx "
            "what 5,000 do (target <= 1.5x: %s)\n",
            small, Median(r[5000].bare), large, Median(r[20000].bare), large / small,
            large / small <= 1.5 ? "met" : "missed");
        PrintGoal("physics step, 20,000 against 5,000 standing boxes",
                  Fmt("%.1f us against %.1f us: %.2fx", large, small, large / small),
                  Fmt("bare Bullet %.1f us and %.1f us (%.2fx)", Median(r[20000].bare), Median(r[5000].bare),
                      Median(r[20000].bare) / Median(r[5000].bare)),
                  "20,000 <= 1.5x 5,000", large / small <= 1.5);
    }
    // The saving is relative to the unfiltered step: 90 us against 100 us is 10 %. A negative
    // figure means that the filtered step was slower.
    if (!filteredMicros.empty()) {
        const double f = Median(filteredMicros), u = Median(unfilteredMicros);
        std::printf(
            "a catch zone riding the car: step %.1f us with the pair filter, %.1f us with the car paired "
            "with "
            "its own trigger (medians of %zu repetitions, stepped in turn): the filter saves %.0f %%\n",
            f, u, filteredMicros.size(), u > 0.0 ? 100.0 * (u - f) / u : 0.0);
    }
    return 0;
}
