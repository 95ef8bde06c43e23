// What the runtime core costs per frame and per load: Update dispatch, tag lookup and loading a
// large scene file, each against a baseline measured in the same run, with a summary at the end.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/Engine.h"
#include "core/SceneLoader.h"
#include "core/Transform.h"

namespace {

constexpr float kFrame = 1.0f / 60.0f;
constexpr int kDispatchBehaviours = 10000;
constexpr int kTagObjects = 10000;

// ---------------------------------------------------------------- components

// The least an Update can do, so that the dispatch is what gets timed.
class BenchCounter : public Behaviour {
public:
    void Update() override { ++count; }
    int64_t count = 0;
};

enum class BenchSpinMode { Idle, Spin, Wobble };

// Scene-file stand-ins with the field kinds real level objects carry: numbers, text, vectors,
// an enumeration, object paths and a component reference.
class BenchWaypoint : public Behaviour {
public:
    float speed = 0.0f;
    int laps = 0;
    std::string label;
    glm::vec3 offset{0.0f};
    bool looped = false;
    Ref<GameObject> next;
    std::vector<Ref<GameObject>> route;
};

class BenchSpinner : public Behaviour {
public:
    void Update() override { angle += rate; }
    float rate = 0.0f;
    float angle = 0.0f;
    glm::vec3 axis{0.0f, 1.0f, 0.0f};
    BenchSpinMode mode = BenchSpinMode::Idle;
    Ref<BenchWaypoint> anchor;
};

GAME_REGISTER_COMPONENT(BenchCounter) {
    t.Field("count", &BenchCounter::count);
}
GAME_REGISTER_ENUM(BenchSpinMode, {{"Idle", 0}, {"Spin", 1}, {"Wobble", 2}});
GAME_REGISTER_COMPONENT(BenchWaypoint) {
    t.Field("speed", &BenchWaypoint::speed)
        .Field("laps", &BenchWaypoint::laps)
        .Field("label", &BenchWaypoint::label)
        .Field("offset", &BenchWaypoint::offset)
        .Field("looped", &BenchWaypoint::looped)
        .Field("next", &BenchWaypoint::next)
        .Field("route", &BenchWaypoint::route);
}
GAME_REGISTER_COMPONENT(BenchSpinner) {
    t.Field("rate", &BenchSpinner::rate)
        .Field("axis", &BenchSpinner::axis)
        .Field("mode", &BenchSpinner::mode)
        .Field("anchor", &BenchSpinner::anchor);
}

// ---------------------------------------------------------------- results for the summary

// Seconds per iteration (or the median a benchmark reports itself), by benchmark function.
std::map<std::string, double>& Results() {
    static std::map<std::string, double> results;
    return results;
}

double Result(const std::string& name) {
    auto it = Results().find(name);
    return it == Results().end() ? 0.0 : it->second;
}

double Median(std::vector<double> values) {
    if (values.empty()) return 0.0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// ---------------------------------------------------------------- 1. Update dispatch

// A plain engine: no input, web or preferences services, so Step does nothing but the frame itself.
struct DispatchWorld {
    std::unique_ptr<Engine> engine = std::make_unique<Engine>();
    std::vector<Behaviour*> behaviours;  // the same objects, in the order the engine lists them
    std::vector<BenchCounter*> counters;
};

std::unique_ptr<DispatchWorld>& DispatchWorldSlot() {
    static std::unique_ptr<DispatchWorld> world;
    return world;
}

DispatchWorld& Dispatch() {
    auto& world = DispatchWorldSlot();
    if (!world) {
        world = std::make_unique<DispatchWorld>();
        for (int i = 0; i < kDispatchBehaviours; ++i) {
            GameObject* go = world->engine->CreateGameObject("Counter" + std::to_string(i));
            auto* counter = go->AddComponent<BenchCounter>();
            world->counters.push_back(counter);
            world->behaviours.push_back(counter);
        }
        world->engine->Step(kFrame);  // runs every Start, so the next frames are steady
    }
    return *world;
}

int64_t CountSum(const DispatchWorld& world) {
    int64_t sum = 0;
    for (const BenchCounter* c : world.counters) sum += c->count;
    return sum;
}

using Clock = std::chrono::steady_clock;
double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Each iteration times one whole Engine::Step and one bare loop of virtual calls over the same
// behaviours, back to back and in alternating order, so that a busy machine slows both alike.
// The table's time is the Step's; the bare loop and the ratio of the medians are counters.
void BM_UpdateDispatch(benchmark::State& state) {
    DispatchWorld& world = Dispatch();
    const int64_t before = CountSum(world);
    std::vector<double> stepTimes, bareTimes;
    auto bareLoop = [&world] {
        for (Behaviour* b : world.behaviours) b->Update();
        benchmark::ClobberMemory();
    };
    bool stepFirst = true;
    for (auto _ : state) {
        double step = 0.0, bare = 0.0;
        if (!stepFirst) {
            const auto start = Clock::now();
            bareLoop();
            bare = SecondsSince(start);
        }
        {
            const auto start = Clock::now();
            world.engine->Step(kFrame);
            step = SecondsSince(start);
        }
        if (stepFirst) {
            const auto start = Clock::now();
            bareLoop();
            bare = SecondsSince(start);
        }
        stepFirst = !stepFirst;
        stepTimes.push_back(step);
        bareTimes.push_back(bare);
        state.SetIterationTime(step);
    }
    // Both loops must really reach every behaviour once per frame, or the ratio means nothing.
    const int64_t expected = before + 2 * static_cast<int64_t>(state.iterations()) * kDispatchBehaviours;
    if (CountSum(world) != expected) {
        state.SkipWithError("not every behaviour got its Update once per frame");
        return;
    }
    const double stepMedian = Median(stepTimes), bareMedian = Median(bareTimes);
    state.counters["step_us"] = stepMedian * 1e6;
    state.counters["bare_us"] = bareMedian * 1e6;
    state.counters["ratio"] = bareMedian > 0 ? stepMedian / bareMedian : 0.0;
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kDispatchBehaviours);
}

// What a frame costs with nothing in it: the fixed part of every Step.
void BM_EmptyEngineStep(benchmark::State& state) {
    Engine engine;
    for (auto _ : state) engine.Step(kFrame);
}

// ---------------------------------------------------------------- 2. tag lookup

// The tags a level finds by name, spread through the objects so a scan goes halfway on average.
const std::vector<std::string> kSoughtTags = {"Player",  "MainCamera", "GameController", "Finish",
                                              "Respawn", "Garage",     "Minimap",        "Police"};

struct TagWorld {
    std::unique_ptr<Engine> engine = std::make_unique<Engine>();
    std::vector<GameObject*> objects;  // every object, in creation order
};

std::unique_ptr<TagWorld>& TagWorldSlot() {
    static std::unique_ptr<TagWorld> world;
    return world;
}

TagWorld& Tags() {
    auto& world = TagWorldSlot();
    if (!world) {
        world = std::make_unique<TagWorld>();
        const int stride = kTagObjects / static_cast<int>(kSoughtTags.size());
        Transform* group = nullptr;
        for (int i = 0; i < kTagObjects; ++i) {
            // Groups of 25 under a root, like a level's blocks of props.
            if (i % 25 == 0) {
                group = world->engine->CreateGameObject("Group" + std::to_string(i / 25))->transform();
                world->objects.push_back(group->gameObject());
                continue;
            }
            GameObject* go = world->engine->CreateGameObject("Prop" + std::to_string(i), group);
            if (i % stride == stride / 2 + 1)
                go->SetTag(kSoughtTags[static_cast<size_t>(i / stride)]);
            else if (i % 10 == 3)
                go->SetTag("Coin");
            else if (i % 10 == 7)
                go->SetTag("Traffic");
            world->objects.push_back(go);
        }
    }
    return *world;
}

// Baseline: walk every object comparing tags, as a lookup without the index would.
GameObject* ScanForTag(const std::vector<GameObject*>& objects, std::string_view tag) {
    for (GameObject* go : objects)
        if (go->activeInHierarchy() && go->CompareTag(tag)) return go;
    return nullptr;
}

bool CheckLookupsAgree(benchmark::State& state, const TagWorld& world) {
    for (const std::string& tag : kSoughtTags) {
        GameObject* indexed = world.engine->FindWithTag(tag);
        if (!indexed || indexed != ScanForTag(world.objects, tag)) {
            state.SkipWithError(("the index and the scan disagree on tag " + tag).c_str());
            return false;
        }
    }
    return true;
}

void BM_TagLookup_FindWithTag(benchmark::State& state) {
    TagWorld& world = Tags();
    if (!CheckLookupsAgree(state, world)) return;
    for (auto _ : state)
        for (const std::string& tag : kSoughtTags) benchmark::DoNotOptimize(world.engine->FindWithTag(tag));
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kSoughtTags.size()));
}

void BM_TagLookup_LinearScan(benchmark::State& state) {
    TagWorld& world = Tags();
    if (!CheckLookupsAgree(state, world)) return;
    for (auto _ : state)
        for (const std::string& tag : kSoughtTags) benchmark::DoNotOptimize(ScanForTag(world.objects, tag));
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kSoughtTags.size()));
}

// ---------------------------------------------------------------- 3. scene load

// Two layouts of the same 5,000 objects: a few hundred blocks of lanes and props (the usual
// level), and everything at the root (props dropped straight into the scene).
struct SceneShape {
    int roots, lanes, props;
    constexpr int Objects() const { return roots * (1 + lanes * (1 + props)); }
};
constexpr SceneShape kNested{200, 4, 5};
constexpr SceneShape kFlat{5000, 0, 0};
static_assert(kNested.Objects() == 5000 && kFlat.Objects() == 5000);

std::string PathOf(int root, int lane = -1, int prop = -1) {
    std::string p = "/Block" + std::to_string(root);
    if (lane >= 0) p += "/Lane" + std::to_string(lane);
    if (prop >= 0) p += "/Prop" + std::to_string(prop);
    return p;
}

// Every object has a waypoint, every other one a spinner too; references point at siblings,
// parents, other roots and at components on the roots.
Json SceneObject(const SceneShape& shape, int root, int lane, int prop, int serial) {
    Json waypoint = {{"type", "BenchWaypoint"},
                     {"speed", 2.5 + serial % 7},
                     {"laps", serial % 4},
                     {"label", "wp" + std::to_string(serial)},
                     {"offset", {serial % 3, 0.5, -1.0}},
                     {"looped", serial % 2 == 0}};
    if (prop >= 0) {
        waypoint["next"] = PathOf(root, lane, (prop + 1) % shape.props);
    } else if (lane >= 0) {
        waypoint["next"] = PathOf(root, (lane + 1) % shape.lanes);
    } else {
        waypoint["next"] = PathOf((root + 1) % shape.roots);
        if (shape.lanes > 0)
            waypoint["route"] = {PathOf(root, 0), PathOf(root, shape.lanes - 1, shape.props - 1), nullptr};
        else
            waypoint["route"] = {PathOf((root + 7) % shape.roots), PathOf((root + 13) % shape.roots),
                                 nullptr};
    }
    Json components = Json::array({waypoint});
    if (serial % 2 == 1) {
        components.push_back({{"type", "BenchSpinner"},
                              {"rate", 0.25 * (serial % 5)},
                              {"axis", {0, 1, 0}},
                              {"mode", serial % 3 == 0 ? "Wobble" : "Spin"},
                              {"anchor", PathOf(root)}});
    }
    Json obj = {{"name", prop >= 0   ? "Prop" + std::to_string(prop)
                         : lane >= 0 ? "Lane" + std::to_string(lane)
                                     : "Block" + std::to_string(root)},
                {"position", {serial % 50, 0, serial / 50}},
                {"rotation", {0, (serial * 15) % 360, 0}},
                {"components", components}};
    if (serial % 10 == 4) obj["tag"] = "Coin";
    if (serial % 40 == 9) obj["active"] = false;
    if (serial % 3 == 0) obj["scale"] = {1, 2, 1};
    return obj;
}

std::string MakeSceneText(const SceneShape& shape) {
    Json objects = Json::array();
    int serial = 0;
    for (int r = 0; r < shape.roots; ++r) {
        Json root = SceneObject(shape, r, -1, -1, serial++);
        if (shape.lanes > 0) root["children"] = Json::array();
        for (int l = 0; l < shape.lanes; ++l) {
            Json lane = SceneObject(shape, r, l, -1, serial++);
            lane["children"] = Json::array();
            for (int p = 0; p < shape.props; ++p)
                lane["children"].push_back(SceneObject(shape, r, l, p, serial++));
            root["children"].push_back(std::move(lane));
        }
        objects.push_back(std::move(root));
    }
    return Json{{"objects", objects}}.dump();
}

const std::string& SceneText(const SceneShape& shape) {
    static const std::string nested = MakeSceneText(kNested);
    static const std::string flat = MakeSceneText(kFlat);
    return shape.roots == kFlat.roots ? flat : nested;
}

void ReportMedian(benchmark::State& state, const std::vector<double>& seconds) {
    state.counters["median_ms"] = Median(seconds) * 1e3;
}

bool CheckLoaded(benchmark::State& state, const Engine& engine, const SceneShape& shape,
                 const std::string& err) {
    if (err.empty() && engine.ObjectCount() == static_cast<size_t>(shape.Objects())) return true;
    state.SkipWithError(("the scene did not load: " + err).c_str());
    return false;
}

// Into an engine holding no scene: parse, build every object asleep, resolve the paths, wake it all.
void BM_SceneLoad(benchmark::State& state, SceneShape shape) {
    const std::string& text = SceneText(shape);
    std::vector<double> seconds;
    for (auto _ : state) {
        auto engine = std::make_unique<Engine>();
        const auto start = Clock::now();
        const std::string err = engine->LoadSceneFromText(text, "Bench");
        const double took = SecondsSince(start);
        state.SetIterationTime(took);
        seconds.push_back(took);
        if (!CheckLoaded(state, *engine, shape, err)) return;
        state.PauseTiming();
        engine.reset();
        state.ResumeTiming();
    }
    ReportMedian(state, seconds);
}

// A scene change onto a scene of the same size: the load above plus tearing the old scene down.
void BM_SceneChange(benchmark::State& state, SceneShape shape) {
    const std::string& text = SceneText(shape);
    Engine engine;
    std::string err = engine.LoadSceneFromText(text, "Bench");
    std::vector<double> seconds;
    for (auto _ : state) {
        const auto start = Clock::now();
        err = engine.LoadSceneFromText(text, "Bench");
        const double took = SecondsSince(start);
        state.SetIterationTime(took);
        seconds.push_back(took);
        if (!CheckLoaded(state, engine, shape, err)) return;
    }
    ReportMedian(state, seconds);
}

// Baseline: parsing the same text and nothing more (the document is freed outside the timing).
void BM_SceneJsonParseOnly(benchmark::State& state) {
    const std::string& text = SceneText(kNested);
    std::vector<double> seconds;
    for (auto _ : state) {
        const auto start = Clock::now();
        Json doc = Json::parse(text);
        const double took = SecondsSince(start);
        benchmark::DoNotOptimize(doc);
        state.SetIterationTime(took);
        seconds.push_back(took);
    }
    ReportMedian(state, seconds);
}

// Where a load's time goes, stage by stage through the loader's own steps: parsing the text,
// building the objects asleep, and freeing the parsed document. Waking the objects is the rest.
void BM_SceneLoadStages(benchmark::State& state) {
    const std::string& text = SceneText(kNested);
    std::vector<double> parse, build, freeDoc;
    for (auto _ : state) {
        auto engine = std::make_unique<Engine>();
        std::string err;
        auto start = Clock::now();
        auto doc = std::make_unique<Json>(SceneLoader::ParseText(text, "Bench.json", err));
        parse.push_back(SecondsSince(start));
        start = Clock::now();
        SceneLoader::Built built = SceneLoader::Build(*engine, *doc, "Bench.json");
        build.push_back(SecondsSince(start));
        start = Clock::now();
        doc.reset();
        freeDoc.push_back(SecondsSince(start));
        state.SetIterationTime(parse.back() + build.back() + freeDoc.back());
        if (!err.empty() || !built.error.empty()) {
            state.SkipWithError(("the scene did not build: " + err + built.error).c_str());
            return;
        }
        state.PauseTiming();
        engine.reset();
        state.ResumeTiming();
    }
    state.counters["parse_ms"] = Median(parse) * 1e3;
    state.counters["build_ms"] = Median(build) * 1e3;
    state.counters["free_json_ms"] = Median(freeDoc) * 1e3;
}

}  // namespace

BENCHMARK(BM_UpdateDispatch)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EmptyEngineStep)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_TagLookup_FindWithTag)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_TagLookup_LinearScan)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_SceneLoad, nested, kNested)
    ->Iterations(31)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SceneJsonParseOnly)->Iterations(31)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SceneLoadStages)->Iterations(31)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SceneChange, nested, kNested)
    ->Iterations(31)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SceneLoad, flat, kFlat)->Iterations(31)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SceneChange, flat, kFlat)
    ->Iterations(31)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

namespace {

// Keeps each benchmark's time per iteration (seconds) and its counters for the summary below the
// table, as "name" and "name.counter". With repetitions the median aggregate, reported after the
// single runs, is the one kept.
class SummaryReporter : public benchmark::ConsoleReporter {
public:
    // Colour only on a terminal, so that logs of bench/run.sh stay plain text.
    SummaryReporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_ColorTabular : OO_Tabular) {}
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.error_occurred) continue;
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median") continue;
            const std::string name = run.run_name.function_name;
            Results()[name] = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
            for (const auto& [counter, value] : run.counters) Results()[name + "." + counter] = value.value;
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

const char* Verdict(bool met) {
    return met ? "met" : "MISSED";
}

void PrintSummary() {
    std::printf("\nruntime core summary (ratios from the runs above, same process):\n");
    const double step = Result("BM_UpdateDispatch.step_us") / 1e6;
    const double bare = Result("BM_UpdateDispatch.bare_us") / 1e6;
    const double empty = Result("BM_EmptyEngineStep");
    if (step > 0 && bare > 0) {
        const double ratio = step / bare;
        std::printf(
            "  Update dispatch, %d behaviours: Engine::Step %.1f us, bare virtual loop %.1f us; "
            "ratio %.2fx (target <= 2x: %s)\n",
            kDispatchBehaviours, step * 1e6, bare * 1e6, ratio, Verdict(ratio <= 2.0));
        std::printf(
            "    fixed cost of a Step with nothing in it: %.0f ns (%.1f%% of the frame above); "
            "the Update walk alone is about %.2fx the bare loop\n",
            empty * 1e9, 100.0 * empty / step, (step - empty) / bare);
    }
    const double indexed = Result("BM_TagLookup_FindWithTag");
    const double scan = Result("BM_TagLookup_LinearScan");
    if (indexed > 0 && scan > 0) {
        const double perLookup = static_cast<double>(kSoughtTags.size());
        const double ratio = scan / indexed;
        std::printf(
            "  Tag lookup among %d objects: FindWithTag %.1f ns, linear scan %.2f us per lookup; "
            "FindWithTag is %.0fx faster (target >= 100x: %s)\n",
            kTagObjects, indexed * 1e9 / perLookup, scan * 1e6 / perLookup, ratio, Verdict(ratio >= 100.0));
    }
    auto ms = [](const std::string& name) { return Result(name + ".median_ms"); };
    const double load = ms("BM_SceneLoad/nested");
    const double parse = ms("BM_SceneJsonParseOnly");
    if (load > 0) {
        std::printf(
            "  Scene load, %d objects under %d roots (%.1f MB of JSON): LoadSceneFromText median %.1f ms "
            "(target <= 50 ms: %s)\n",
            kNested.Objects(), kNested.roots, static_cast<double>(SceneText(kNested).size()) / 1e6, load,
            Verdict(load <= 50.0));
        if (parse > 0)
            std::printf(
                "    baseline, parsing the same text alone: %.1f ms, so the load is %.1fx the parse\n", parse,
                load / parse);
        const double parseStage = Result("BM_SceneLoadStages.parse_ms");
        const double buildStage = Result("BM_SceneLoadStages.build_ms");
        const double freeStage = Result("BM_SceneLoadStages.free_json_ms");
        if (buildStage > 0)
            std::printf(
                "    where it goes (stages timed apart): parse %.1f ms, build the objects asleep %.1f ms, "
                "free the "
                "parsed document %.1f ms; %.1f ms together, the rest of a load wakes the objects\n",
                parseStage, buildStage, freeStage, parseStage + buildStage + freeStage);
    }
    const double change = ms("BM_SceneChange/nested");
    if (change > 0 && load > 0)
        std::printf(
            "    scene change onto a loaded scene of the same size: median %.1f ms (%.2fx the load)\n",
            change, change / load);
    const double flatLoad = ms("BM_SceneLoad/flat"), flatChange = ms("BM_SceneChange/flat");
    if (flatLoad > 0 && flatChange > 0)
        std::printf(
            "  Same objects, all %d at the root: load median %.1f ms, scene change %.1f ms (%.2fx the "
            "load)\n",
            kFlat.roots, flatLoad, flatChange, flatChange / flatLoad);
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    PrintSummary();
    // The worlds go before the statics they were built from, newest engine first.
    TagWorldSlot().reset();
    DispatchWorldSlot().reset();
    return 0;
}
