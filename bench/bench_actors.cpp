// One frame of a level-sized scene on its navigation mesh (a 300 m square with 60
// obstacle blocks and a player driving a loop) with 50 patrolling and chasing
// enemies, against the same scene without them, measured in the same run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "actors/NavWayPoints.h"
#include "app/EngineSetup.h"
#include "core/Engine.h"
#include "core/INavigation.h"
#include "core/Log.h"
#include "core/Transform.h"
#include "core/TypeRegistry.h"

namespace {

using nlohmann::json;

// Times single engine steps of a generated scene, first bare and then with the enemies added, and
// prints what the enemies cost per frame. Both benchmarks go through RunScene, which builds the
// scene text, loads it into a new engine, insists on a navigation mesh, warms up and then times
// each step itself. The figures reach main through the map behind Results(), under "bare" and
// "agents". main compares them only when both are there, since a benchmark filter can leave one
// out.
constexpr float kFrame = 1.0f / 60.0f;
constexpr int kAgents = 50;
// Two seconds of game time at kFrame, stepped before the clock starts so that start-up work stays
// out of the figures.
constexpr int kWarmUpFrames = 120;
constexpr int kMeasuredFrames = 1800;  // half a minute of play
constexpr float kPi = 3.14159265f;

json Vec(float x, float y, float z) {
    return json::array({x, y, z});
}

// Drives the player round a wide loop through the enemies' ground, so that some of them
// start chasing during the run and the rest keep patrolling.
class BenchPlayerLoop : public Behaviour {
public:
    float radius = 90.0f;
    float speed = 0.25f;  // radians per second
    float angle = 0.0f;
    void Update() override {
        // Warm-up and measurement together are 1920 frames, or 32 s, so the angle reaches about 8
        // radians: a full turn and a quarter. Angle 0 is the point (90, 0, 0) where the scene
        // places the player, so the loop begins without a jump.
        angle += speed * engine().Clock().deltaTime();
        transform()->SetPosition({radius * std::cos(angle), 0.0f, radius * std::sin(angle)});
    }
};
GAME_REGISTER_COMPONENT(BenchPlayerLoop) {}

std::string SceneJson(bool withAgents) {
    json objects = json::array();
    objects.push_back(
        {{"name", "Ground"},
         {"components",
          json::array({{{"type", "NavGeometry"}, {"shape", "Plane"}, {"size", Vec(300, 0, 300)}}})}});
    for (int i = 0; i < 60; ++i) {
        // Sixty steps of 6 degrees close the circle, while the radius cycles through 40, 65, 90
        // and 115. Block 5, for example, stands at 30 degrees on radius 65.
        const float a = static_cast<float>(i) * 6.0f * kPi / 180.0f;
        const float r = 40.0f + static_cast<float>(i % 4) * 25.0f;
        objects.push_back({{"name", "Block" + std::to_string(i)},
                           {"position", Vec(r * std::cos(a), 1.5f, r * std::sin(a))},
                           {"components", json::array({{{"type", "NavGeometry"},
                                                        {"shape", "Box"},
                                                        {"size", Vec(4, 3, 4)},
                                                        {"walkable", false}}})}});
    }
    objects.push_back({{"name", "Player"},
                       {"tag", "Player"},
                       {"position", Vec(90, 0, 0)},
                       {"components", json::array({{{"type", "BenchPlayerLoop"}}})}});
    if (withAgents) {
        for (int i = 0; i < kAgents; ++i) {
            // Each enemy patrols a square of its own, spread over the level.
            const float cx = -125.0f + static_cast<float>(i % 10) * 27.0f;
            // The integer division gives the row and the remainder above gives the column, ten to
            // a row. Enemy 37 is in column 7, row 3, so its corner is (64, 55). The last column's
            // squares end at x = 130 and the last row's at z = 122, inside the ground's edge at
            // 150; more agents or wider spacing must keep within that.
            const float cz = -110.0f + static_cast<float>(i / 10) * 55.0f;
            json points = json::array();
            json route = json::array();
            // Listed in order round the edge, so consecutive points are always one 12-unit side
            // apart.
            const float corners[4][2] = {{0, 0}, {12, 0}, {12, 12}, {0, 12}};
            for (int c = 0; c < 4; ++c) {
                const std::string name = "P" + std::to_string(c);
                points.push_back(
                    {{"name", name}, {"position", Vec(cx + corners[c][0], 0, cz + corners[c][1])}});
                // The path has to match the names of the Route object and its children pushed
                // below, as in "/Route37/P2"; rename one and the other must follow.
                route.push_back("/Route" + std::to_string(i) + "/" + name);
            }
            objects.push_back({{"name", "Route" + std::to_string(i)}, {"children", points}});
            objects.push_back(
                {{"name", "Enemy" + std::to_string(i)},
                 {"tag", "Enemy"},
                 {"position", Vec(cx, 0, cz)},
                 {"components",
                  json::array({{{"type", "NavMeshAgent"}, {"speed", 6}, {"acceleration", 20}},
                               {{"type", "Animator"},
                                {"controller",
                                 {{"parameters", {{"Run", false}, {"Idle", true}}},
                                  {"states", {{{"name", "Idle"}}}}}}},
                               {{"type", "NavWayPoints"}, {"wayPoints", route}},
                               {{"type", "AILook"}, {"enabled", false}, {"TargetTag", {"Player"}}}})}});
        }
    }
    return json{{"navmesh", {{"agentRadius", 0.5}, {"cellSize", 0.3}, {"cellHeight", 0.2}}},
                {"objects", objects}}
        .dump();
}

struct FrameTimes {
    double meanMicros = 0;
    double medianMicros = 0;
    int attacking = 0;
};
// A local static is built on first use and lives until the program ends, so main can still read it
// after the benchmarks have finished.
std::map<std::string, FrameTimes>& Results() {
    static std::map<std::string, FrameTimes> results;
    return results;
}

// Each call builds its own engine, so no state carries over from one repetition or scene to the
// next.
void RunScene(benchmark::State& state, bool withAgents) {
    Log::SetEchoToStderr(false);
    EngineOptions options;
    options.memoryPrefs = true;
    auto engine = CreateEngine(options);
    const std::string err = engine->LoadSceneFromText(SceneJson(withAgents), "Bench");
    if (!err.empty()) {
        state.SkipWithError(err.c_str());
        return;
    }
    auto* nav = engine->GetService<INavigation>();
    if (!nav || !nav->HasNavMesh()) {
        state.SkipWithError("no navigation mesh");
        return;
    }
    engine->RunFrames(kWarmUpFrames, kFrame);
    std::vector<double> micros;
    // Reserved for the fixed iteration count of both registrations, so the vector does not
    // reallocate between timed steps.
    micros.reserve(kMeasuredFrames);
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        engine->Step(kFrame);
        micros.push_back(
            std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    }
    FrameTimes t;
    // The mean is summed first, then the samples are sorted in place for the median. With 1800
    // samples that is index 900, the upper of the two middle values.
    for (double m : micros) t.meanMicros += m;
    t.meanMicros /= static_cast<double>(micros.size());
    std::sort(micros.begin(), micros.end());
    t.medianMicros = micros[micros.size() / 2];
    // Counted once after the last step, so it tells how many are attacking at that moment, not how
    // many did so during the run.
    for (NavWayPoints* e : engine->FindObjectsOfType<NavWayPoints>()) t.attacking += e->IsAttack ? 1 : 0;
    state.counters["median_us"] = t.medianMicros;
    state.counters["attacking"] = t.attacking;
    const std::string name = withAgents ? "agents" : "bare";
    // Repetitions keep the fastest run: the least disturbed by the machine.
    auto it = Results().find(name);
    // The whole record is replaced together, so mean, median and attacking count come from the
    // same repetition.
    if (it == Results().end() || t.meanMicros < it->second.meanMicros) Results()[name] = t;
}

void BM_FrameWithoutAgents(benchmark::State& state) {
    RunScene(state, false);
}
void BM_FrameWith50NavWayPoints(benchmark::State& state) {
    RunScene(state, true);
}

BENCHMARK(BM_FrameWithoutAgents)->Iterations(kMeasuredFrames)->Repetitions(3)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FrameWith50NavWayPoints)
    ->Iterations(kMeasuredFrames)
    ->Repetitions(3)
    ->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    auto& r = Results();
    if (r.count("agents") && r.count("bare")) {
        // Reading with [] is fine only after the count checks above, as it would otherwise insert
        // a record of zeros.
        const FrameTimes a = r["agents"], b = r["bare"];
        std::printf(
            "\nframe of a level-sized nav-mesh scene: with %d NavWayPoints agents %.1f us mean (%.1f median, "
            "%d "
            "attacking at the end), without %.1f us mean (%.1f median); the agents cost %.1f us per frame "
            "mean, "
            "%.1f median (target < 1000 us)\n",
            kAgents, a.meanMicros, a.medianMicros, a.attacking, b.meanMicros, b.medianMicros,
            a.meanMicros - b.meanMicros, a.medianMicros - b.medianMicros);
    }
    return 0;
}
