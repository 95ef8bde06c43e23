// How fast the game plays itself: simulated game seconds per wall-clock second for the whole
// 18-level autopilot run without rendering, and the process's peak memory, against the gameplay
// scene stepped with nobody at the wheel in the same run; then the same run drawn offscreen.
// Also what the rider rig adds to an idle level-1 frame, against the frame without it, and
// what loading the gameplay scene costs: again on the same engine, first in a fresh one with
// the synthesised sounds kept from an earlier run, and first with nothing kept, against
// parsing the scene file's JSON alone.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "app/Autopilot.h"
#include "app/EngineSetup.h"
#include "bench/BenchGoal.h"
#include "core/Engine.h"
#include "core/IPreferences.h"
#include "core/Log.h"
#include "core/Render.h"
#include "core/RunStart.h"
#include "platform/render/OffscreenRenderer.h"
#include "saved/SaveKeys.h"

namespace {

// Measures four things: the autopilot's full run against an idle scene, the same run drawn
// offscreen, the rider rig's share of an idle frame, and the cost of loading the gameplay scene.
// Each benchmark leaves its figures in the variables of this namespace, and main turns them into
// sentences and GOAL lines once all have finished. The `ran` flags, non-empty vectors and map keys
// tell main what was run, so a filtered run reports only those groups. Registration order matters
// for memory: the process's peak never falls, so the undrawn autopilot is registered first and the
// drawn one last.
struct Figures {
    double gameSeconds = 0.0;
    double wallSeconds = 0.0;
    int levelsWon = 0;
    int levelsPlayed = 0;
    bool ran = false;
    double peakMB = 0.0;  // the process's peak right after the run (it only grows)
    double Ratio() const { return wallSeconds > 0.0 ? gameSeconds / wallSeconds : 0.0; }
};
// The first two end up as a mixture: counts and game time of the last round, with wall time
// replaced by the median of all rounds.
Figures autopilotFigures, idleFigures, renderedFigures, renderedAutoFigures;
std::vector<double> rigRatios, rigMicros, plainMicros;  // one median each per repetition
std::map<std::string, double> loadMillis;               // median per kind of load

double PeakMegabytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;  // kilobytes on Linux
}

std::filesystem::path FreshFolder(const char* what) {
    namespace fs = std::filesystem;
    // The process id keeps two benchmarks running at once out of each other's folders. Within one
    // process the same name gives the same path again, which is why whatever is there is deleted
    // first. The folder itself is not created here.
    const fs::path dir = fs::temp_directory_path() / (std::string(what) + "-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    return dir;
}

// User plus system time of the whole process, all threads included, so a difference of two
// readings can exceed the wall time. A reading of 2 s and 250000 microseconds becomes 2.25.
double CpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// One whole autopilot run in a fresh data folder: its game seconds, wall and CPU seconds.
Figures AutopilotRun(double& cpu) {
    const auto dir = FreshFolder("bench-autopilot");
    AutopilotOptions options;
    options.dataDir = dir.string();
    // Both clocks start once the folder name is ready and stop before the levels are counted and
    // the folder is deleted, so only RunAutopilot is charged.
    const double cpuBefore = CpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    const AutopilotReport report = RunAutopilot(options, nullptr);
    Figures f;
    f.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    cpu = CpuSeconds() - cpuBefore;
    f.gameSeconds = report.gameSeconds;
    f.levelsPlayed = static_cast<int>(report.levels.size());
    for (const AutopilotLevel& l : report.levels) f.levelsWon += l.won ? 1 : 0;
    f.ran = true;
    std::filesystem::remove_all(dir);
    return f;
}

// The baseline: level 1 of the gameplay scene stepped for `seconds`, its car left standing, no
// menus, no planning.
Figures IdleRun(double seconds, double& cpu, std::string& error) {
    EngineOptions options;
    options.memoryPrefs = true;
    auto engine = CreateEngine(options);
    // Written before StartRun, so that the level is already chosen when the run begins.
    engine->Prefs().SetInt(SaveKeys::LevelNumber, 1);
    Figures f;
    // An empty string means success. On failure the figures go back with `ran` still false and
    // `cpu` untouched, so the caller has to look at `error` first.
    if (error = StartRun(*engine, "GamePlay"); !error.empty()) return f;
    // 600 s makes 36000 frames. A fraction of a frame is dropped, so the game time reported below
    // can exceed what was stepped by less than 1/60 s.
    const int frames = static_cast<int>(seconds * 60.0);
    const double cpuBefore = CpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < frames; ++i) engine->Step(1.0f / 60.0f);
    f.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    cpu = CpuSeconds() - cpuBefore;
    f.gameSeconds = seconds;
    f.ran = true;
    return f;
}

// Takes its own copy, so sorting leaves the caller's samples in the order they were measured. For
// an even count it returns the upper middle value: 4, 1, 3, 2 gives 3. No samples give 0.
double MedianOf(std::vector<double> v) {
    if (v.empty()) return 0.0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

constexpr int kAutopilotRounds = 5;
// These grow by one entry per round, and the autopilot's and the idle run's entries are kept apart
// so that each gets its own median.
std::vector<double> autopilotWalls, autopilotCpus, idleWalls, idleCpus;

// Five rounds of a whole run and its idle baseline, in turn, the order swapping every round, so
// the machine's load falls on both alike; the summary quotes medians.
void BM_AutopilotAllLevels(benchmark::State& state) {
    Log::SetEchoToStderr(false);
    for (auto _ : state) {
        double total = 0.0;
        for (int round = 0; round < kAutopilotRounds; ++round) {
            for (int half = 0; half < 2; ++half) {
                double cpu = 0.0;
                // Round 0 plays the autopilot first, round 1 the idle scene first, and so on by
                // the parity of the sum. Starting with the autopilot matters, because the idle run
                // takes its length from the autopilot's latest game time.
                if ((round + half) % 2 == 0) {
                    autopilotFigures = AutopilotRun(cpu);
                    autopilotWalls.push_back(autopilotFigures.wallSeconds);
                    autopilotCpus.push_back(cpu);
                    // Only the autopilot's wall time is added up; the idle halves stay out of the
                    // time reported to the benchmark library.
                    total += autopilotFigures.wallSeconds;
                } else {
                    std::string error;
                    // The 600 s would serve only if the idle half ever came before the first
                    // autopilot run.
                    const double seconds = autopilotFigures.ran ? autopilotFigures.gameSeconds : 600.0;
                    idleFigures = IdleRun(seconds, cpu, error);
                    if (!error.empty()) {
                        state.SkipWithError(error.c_str());
                        return;
                    }
                    idleWalls.push_back(idleFigures.wallSeconds);
                    idleCpus.push_back(cpu);
                }
            }
        }
        // The library is given the mean of the rounds, whereas the counters and main use the
        // median, so the two can differ a little.
        state.SetIterationTime(total / kAutopilotRounds);
    }
    // Read after all rounds, so the peak covers the idle engines too.
    autopilotFigures.peakMB = PeakMegabytes();
    // The medians must be in place before the counters below, since Ratio() divides by
    // wallSeconds.
    autopilotFigures.wallSeconds = MedianOf(autopilotWalls);
    idleFigures.wallSeconds = MedianOf(idleWalls);
    state.counters["game_s"] = autopilotFigures.gameSeconds;
    state.counters["x_realtime"] = autopilotFigures.Ratio();
    state.counters["idle_x_realtime"] = idleFigures.Ratio();
    state.counters["won"] = autopilotFigures.levelsWon;
    state.counters["peak_MB"] = autopilotFigures.peakMB;
}
BENCHMARK(BM_AutopilotAllLevels)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

// The levels the drawn run plays: BENCH_RENDERED_LEVELS ("1-18", "3", "2-4"), all by default,
// since a drawn run takes minutes on a software rasteriser.
std::pair<int, int> RenderedLevels() {
    int first = 1, last = 18;
    if (const char* text = std::getenv("BENCH_RENDERED_LEVELS")) {
        // One number read means a single level, so "3" becomes 3 to 3. Text without a leading
        // number leaves the full range as it was.
        if (std::sscanf(text, "%d-%d", &first, &last) == 1) last = first;
        first = std::clamp(first, 1, 18);
        // `first` is clamped before it serves as the lower bound here, because std::clamp needs
        // its bounds in order. "5-2" thus becomes level 5 alone, and "0-40" becomes 1 to 18.
        last = std::clamp(last, first, 18);
    }
    return {first, last};
}
std::string RenderedLevelsText() {
    // Gives the range after clamping, so the report names the levels really asked for and not the
    // raw text of the variable.
    const auto [first, last] = RenderedLevels();
    return first == last ? std::to_string(first) : std::to_string(first) + "-" + std::to_string(last);
}
std::string renderedScale;  // what the drawn run's render scale settled at, in its last third

// The same run with every frame drawn offscreen at 1280 x 720 (EGL; Mesa's software rasteriser
// where there is no GPU), finished before the next frame. Arg 1: the render scale on `auto`,
// each frame's time (step and finished drawing) told to the renderer as a window does.
void BM_AutopilotAllLevelsRendered(benchmark::State& state) {
    Log::SetEchoToStderr(false);
    std::string error;
    // Without a renderer the benchmark is skipped with the reason and `ran` stays false, so main
    // leaves the drawn figures out.
    std::unique_ptr<OffscreenRenderer> renderer = OffscreenRenderer::Create(error);
    if (!renderer) {
        state.SkipWithError(("no offscreen rendering here: " + error).c_str());
        return;
    }
    const bool automatic = state.range(0) == 1;
    for (auto _ : state) {
        const auto dir = FreshFolder("bench-autopilot-rendered");
        AutopilotOptions options;
        options.dataDir = dir.string();
        // Unpacks the pair straight into the two option fields.
        std::tie(options.firstLevel, options.lastLevel) = RenderedLevels();
        options.settingOverrides.push_back(automatic ? "render.scale=auto" : "render.scale=1");
        auto frameStart = std::chrono::steady_clock::now();
        std::vector<double> scales;
        // Runs inside RunAutopilot after each frame. It holds references to the locals above, so
        // it must not be called once this iteration has ended.
        options.afterEveryFrame = [&](Engine& engine) {
            RenderSettings::Of(engine).SetScreenSize(1280, 720);
            renderer->Render(engine);
            const auto now = std::chrono::steady_clock::now();
            // `now` is taken after Render returns, so the time handed on covers both the step and
            // the drawing. The very first value also includes whatever RunAutopilot does before
            // its first frame.
            if (automatic) {
                renderer->renderer().FrameTook(
                    std::chrono::duration<double, std::milli>(now - frameStart).count());
                scales.push_back(renderer->renderer().lastScale());
            }
            // Reusing `now` instead of reading the clock again leaves no gap between frames: the
            // bookkeeping above counts towards the next one.
            frameStart = now;
        };
        const auto start = std::chrono::steady_clock::now();
        const AutopilotReport report = RunAutopilot(options, nullptr);
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(wall);
        Figures& figures = automatic ? renderedAutoFigures : renderedFigures;
        figures.gameSeconds = report.gameSeconds;
        figures.wallSeconds = wall;
        figures.levelsPlayed = static_cast<int>(report.levels.size());
        // The target lives at namespace scope and the loop below adds to it, so it has to start
        // from zero on each run.
        figures.levelsWon = 0;
        for (const AutopilotLevel& l : report.levels) figures.levelsWon += l.won ? 1 : 0;
        figures.ran = true;
        if (!scales.empty()) {
            // Keeps the last third, when the scale has had time to settle: of 900 scales, those
            // from index 600 on. The list is filled only on automatic, so the full-scale run
            // leaves renderedScale alone.
            std::vector<double> tail(scales.begin() + static_cast<std::ptrdiff_t>(scales.size() * 2 / 3),
                                     scales.end());
            renderedScale = Fmt("%.2f", MedianOf(tail));
        }
        std::filesystem::remove_all(dir);
    }
    const Figures& figures = automatic ? renderedAutoFigures : renderedFigures;
    state.counters["game_s"] = figures.gameSeconds;
    state.counters["x_realtime"] = figures.Ratio();
    state.counters["won"] = figures.levelsWon;
    state.counters["peak_MB"] = PeakMegabytes();
}

// An engine comes back even when the start failed, so callers must test `error` before stepping
// it.
std::unique_ptr<Engine> LevelOne(std::string& error) {
    EngineOptions options;
    options.memoryPrefs = true;
    auto engine = CreateEngine(options);
    engine->Prefs().SetInt(SaveKeys::LevelNumber, 1);
    error = StartRun(*engine, "GamePlay");
    return engine;
}

// Level 1 idling twice, once with its rider rig and once with the rider hidden, the two
// engines stepped in turn, the order swapping every frame.
void BM_Level1IdleFrameRigPair(benchmark::State& state) {
    Log::SetEchoToStderr(false);
    std::string error;
    auto rigged = LevelOne(error);
    // The second engine is built only if the first one started, since a second call would
    // overwrite the first one's error.
    auto plain = error.empty() ? LevelOne(error) : nullptr;
    // A missing object shows as null and is treated as a failure below, because without a rider to
    // hide the two engines would be the same.
    GameObject* rider = plain ? plain->FindByPath("/Levels/Level1/Player/Body/Driver") : nullptr;
    if (!error.empty() || !rider) {
        state.SkipWithError(error.empty() ? "level 1 has no rider" : error.c_str());
        return;
    }
    rider->SetActive(false);
    // Two seconds of game time for both engines, after the rider is hidden, so neither start-up
    // nor the hiding falls into the timed frames.
    for (int i = 0; i < 120; ++i) {
        rigged->Step(1.0f / 60.0f);
        plain->Step(1.0f / 60.0f);
    }
    std::vector<double> withRig, without;
    auto time = [](Engine& e) {
        const auto start = std::chrono::steady_clock::now();
        e.Step(1.0f / 60.0f);
        return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
    };
    // Whichever engine steps second may find caches and the processor in a different state. Over
    // 3000 iterations each one goes first 1500 times, which evens that out.
    bool rigFirst = true;
    for (auto _ : state) {
        if (rigFirst) {
            withRig.push_back(time(*rigged));
            without.push_back(time(*plain));
        } else {
            without.push_back(time(*plain));
            withRig.push_back(time(*rigged));
        }
        rigFirst = !rigFirst;
    }
    // These vectors are local to one repetition; only their medians are carried on, so main later
    // takes a median of medians.
    const double r = MedianOf(withRig), p = MedianOf(without);
    rigMicros.push_back(r);
    plainMicros.push_back(p);
    // The ratio is formed within the repetition, where both sides met the same machine load.
    // main's ratio is the median of these and need not equal the quotient of the two times it
    // prints beside it.
    rigRatios.push_back(p > 0.0 ? r / p : 0.0);
    state.counters["rig_us"] = r;
    state.counters["without_us"] = p;
    state.counters["ratio"] = p > 0.0 ? r / p : 0.0;
}
BENCHMARK(BM_Level1IdleFrameRigPair)
    ->Iterations(3000)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMicrosecond);

double Millis(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// kind: "warm" reloads level 1 on the engine that has it; "cached" is a fresh engine whose data
// folder holds the sounds an earlier run made; "cold" a fresh engine with nothing kept.
void GamePlayLoad(benchmark::State& state, const std::string& kind) {
    Log::SetEchoToStderr(false);
    const auto dir = FreshFolder(("bench-load-" + kind).c_str());
    // "warm" and "cached" share a data folder that outlives a single engine, which is what lets
    // sounds carry over. "cold" gets no folder at all and keeps its preferences in memory.
    auto make = [&] {
        EngineOptions options;
        options.memoryPrefs = kind == "cold";
        if (kind != "cold") options.dataDir = dir.string();
        auto engine = CreateEngine(options);
        engine->Prefs().SetInt(SaveKeys::LevelNumber, 1);
        return engine;
    };
    std::unique_ptr<Engine> engine = make();
    // This untimed load leaves the scene in place for "warm" and the sounds in the folder for
    // "cached". For "cold" it mainly shows that the scene loads, as its engine is thrown away
    // before the first timing.
    if (const std::string err = engine->LoadSceneNow("GamePlay"); !err.empty()) {  // also fills the cache
        state.SkipWithError(err.c_str());
        return;
    }
    std::vector<double> ms;
    for (auto _ : state) {
        if (kind != "warm") {
            // The old engine is destroyed before the new one is made; assigning alone would have
            // both alive for a while, on the same folder. None of this is timed, as the clock
            // starts afterwards.
            engine.reset();
            engine = make();
        }
        const auto start = std::chrono::steady_clock::now();
        const std::string err = engine->LoadSceneNow("GamePlay");
        const double took = Millis(start);
        if (!err.empty()) {
            state.SkipWithError(err.c_str());
            return;
        }
        engine->Step(1.0f / 60.0f);  // the load's end-of-frame work (the old scene's teardown) as well
        // The library expects seconds. `took` was read before the step above, so that step is in
        // neither this figure nor the median.
        state.SetIterationTime(took / 1000.0);
        ms.push_back(took);
    }
    // The engine goes before its folder, so nothing is still using the files when they are
    // deleted.
    engine.reset();
    std::filesystem::remove_all(dir);
    // Stored under the kind's own name, the key by which main looks it up.
    loadMillis[kind] = MedianOf(ms);
    state.counters["median_ms"] = loadMillis[kind];
}
void BM_GamePlayReloadWarm(benchmark::State& state) {
    GamePlayLoad(state, "warm");
}
void BM_GamePlayLoadSoundsKept(benchmark::State& state) {
    GamePlayLoad(state, "cached");
}
void BM_GamePlayLoadCold(benchmark::State& state) {
    GamePlayLoad(state, "cold");
}
void BM_GamePlayJsonParseOnly(benchmark::State& state) {
    // The file is read into memory before the loop, so disk access is no part of the parsing
    // figure.
    std::ifstream in(DefaultAssetsDir() + "/scenes/GamePlay.json");
    std::stringstream text;
    text << in.rdbuf();
    const std::string json = text.str();
    std::vector<double> ms;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        auto doc = nlohmann::json::parse(json);
        // Keeps the compiler from dropping a parse whose result is never used. The document is
        // destroyed at the end of the iteration, after the time was taken, so freeing it is not
        // counted.
        benchmark::DoNotOptimize(doc);
        ms.push_back(Millis(start));
        state.SetIterationTime(ms.back() / 1000.0);
    }
    loadMillis["parse"] = MedianOf(ms);
    state.counters["median_ms"] = loadMillis["parse"];
}
// Odd iteration counts give MedianOf a true middle value: index 10 of 21 here, index 5 of 11 for
// the loads that build a new engine each time.
BENCHMARK(BM_GamePlayJsonParseOnly)->Iterations(21)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GamePlayReloadWarm)->Iterations(21)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GamePlayLoadSoundsKept)->Iterations(11)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GamePlayLoadCold)->Iterations(11)->UseManualTime()->Unit(benchmark::kMillisecond);

// Argument 0 draws at full scale and runs first; argument 1 uses the automatic scale. main uses
// the former as the baseline for the latter.
BENCHMARK(BM_AutopilotAllLevelsRendered)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (autopilotFigures.ran) {
        // Uses the median wall time put in place by the benchmark: 5000 s of game in 4 s would be
        // 1250x, which meets the target.
        const double ratio = autopilotFigures.Ratio(), peak = autopilotFigures.peakMB;
        const double cpu = MedianOf(autopilotCpus);
        std::printf(
            "\nautopilot, levels 1-18 without rendering: %d of %d played levels won, %.0f s of game time in "
            "%.2f s wall (median of %zu runs; %.2f s of CPU): %.0fx real time (target >= 1000x: %s), %.0fx "
            "on "
            "the CPU; peak memory %.0f MB (target <= 100 MB: %s)\n",
            autopilotFigures.levelsWon, autopilotFigures.levelsPlayed, autopilotFigures.gameSeconds,
            autopilotFigures.wallSeconds, autopilotWalls.size(), cpu, ratio,
            ratio >= 1000.0 ? "met" : "missed", autopilotFigures.gameSeconds / std::max(cpu, 1e-9), peak,
            peak <= 100.0 ? "met" : "missed");
        // PrintGoal separates its fields with '|', so none of these texts may contain one, and Fmt
        // cuts each at 511 characters.
        PrintGoal("autopilot, levels 1-18 without rendering",
                  Fmt("%d of %d won, %.0f s of game in %.2f s wall (%.2f s CPU): %.0fx",
                      autopilotFigures.levelsWon, autopilotFigures.levelsPlayed, autopilotFigures.gameSeconds,
                      autopilotFigures.wallSeconds, cpu, ratio),
                  Fmt("level-1 idle scene for as long, in turn: %.0fx", idleFigures.Ratio()),
                  ">= 1000x real time", ratio >= 1000.0);
        // The empty baseline still takes up its column, so the fields after it keep their places.
        PrintGoal("autopilot peak memory (whole process)", Fmt("%.0f MB", peak), "", "<= 100 MB",
                  peak <= 100.0);
        // Both runs cover about the same game time, so dividing their ratios compares wall times:
        // idling at 3000x against the autopilot at 1500x means the autopilot costs 2.00x.
        if (idleFigures.ran)
            std::printf(
                "the gameplay scene idling for as long, in turn with those runs: %.0fx real time (%.2f s "
                "wall, "
                "%.2f s of CPU); the autopilot's run costs %.2fx its frames\n",
                idleFigures.Ratio(), idleFigures.wallSeconds, MedianOf(idleCpus),
                idleFigures.Ratio() / std::max(ratio, 1e-9));
    }
    if (!rigRatios.empty()) {
        // Each repetition added one entry, so this is the middle of five unless the repetitions
        // were changed.
        const double ratio = MedianOf(rigRatios);
        std::printf(
            "level 1 idle frame: with the rider rig %.1f us, without it %.1f us (medians of %zu repetitions, "
            "stepped in turn): %.2fx (target <= 1.5x: %s)\n",
            MedianOf(rigMicros), MedianOf(plainMicros), rigRatios.size(), ratio,
            ratio <= 1.5 ? "met" : "missed");
        PrintGoal("level-1 idle frame with the rider rig", Fmt("%.1f us (%.2fx)", MedianOf(rigMicros), ratio),
                  Fmt("the rider hidden, in turn: %.1f us", MedianOf(plainMicros)), "<= 1.5x", ratio <= 1.5);
    }
    if (loadMillis.count("warm"))
        std::printf(
            "GamePlay load (medians): again on the same engine %.1f ms (target < 20 ms: %s); first in a "
            "fresh "
            "engine with the sounds kept %.1f ms, with nothing kept %.1f ms (target < 60 ms: %s); parsing "
            "its JSON alone %.1f ms\n",
            loadMillis["warm"], loadMillis["warm"] < 20.0 ? "met" : "missed", loadMillis["cached"],
            loadMillis["cold"], loadMillis["cached"] < 60.0 ? "met" : "missed", loadMillis["parse"]);
    // The "warm" entry stands for the whole group of loads: without it neither load goal is
    // printed.
    if (loadMillis.count("warm")) {
        PrintGoal("GamePlay load again, same level (warm)", Fmt("%.1f ms", loadMillis["warm"]),
                  Fmt("parsing its JSON alone %.1f ms", loadMillis["parse"]), "< 20 ms",
                  loadMillis["warm"] < 20.0);
        // Both kinds of first load must stay under the limit here: 70 ms with nothing kept and 50
        // ms with the sounds kept counts as missed.
        PrintGoal("GamePlay first load (cold)",
                  Fmt("%.1f ms with nothing kept; %.1f ms with the sounds kept", loadMillis["cold"],
                      loadMillis["cached"]),
                  Fmt("parsing its JSON alone %.1f ms", loadMillis["parse"]), "< 60 ms",
                  loadMillis["cold"] < 60.0 && loadMillis["cached"] < 60.0);
    }
    // The peak printed here is read at the very end, so it covers every benchmark that ran in the
    // process.
    if (renderedFigures.ran)
        std::printf(
            "the same with every frame drawn offscreen at 1280 x 720 (levels %s, full scale): %d of %d won, "
            "%.0f "
            "s of game time in %.1f s: %.1fx real time (peak memory, the whole process: %.0f MB)\n",
            RenderedLevelsText().c_str(), renderedFigures.levelsWon, renderedFigures.levelsPlayed,
            renderedFigures.gameSeconds, renderedFigures.wallSeconds, renderedFigures.Ratio(),
            PeakMegabytes());
    if (renderedAutoFigures.ran)
        std::printf(
            "the same with the render scale on auto, as a window has it: %d of %d won, %.0f s of game time "
            "in "
            "%.1f s: %.1fx real time; the scale settled at %s\n",
            renderedAutoFigures.levelsWon, renderedAutoFigures.levelsPlayed, renderedAutoFigures.gameSeconds,
            renderedAutoFigures.wallSeconds, renderedAutoFigures.Ratio(), renderedScale.c_str());
    // Only one goal line is printed for drawing. The automatic scale is judged when it ran, with
    // full scale as its baseline; full scale is judged itself only when the automatic run is
    // absent.
    if (renderedAutoFigures.ran)
        PrintGoal(Fmt("offscreen autopilot at 1280 x 720, levels %s, render scale auto",
                      RenderedLevelsText().c_str()),
                  Fmt("%d of %d won, %.0f s of game in %.1f s: %.1fx (scale settled at %s)",
                      renderedAutoFigures.levelsWon, renderedAutoFigures.levelsPlayed,
                      renderedAutoFigures.gameSeconds, renderedAutoFigures.wallSeconds,
                      renderedAutoFigures.Ratio(), renderedScale.c_str()),
                  renderedFigures.ran ? Fmt("the same at full scale %.1fx", renderedFigures.Ratio())
                                      : std::string("full scale not run"),
                  ">= 2x real time", renderedAutoFigures.Ratio() >= 2.0);
    else if (renderedFigures.ran)
        PrintGoal(
            Fmt("offscreen autopilot at 1280 x 720, levels %s, full scale", RenderedLevelsText().c_str()),
            Fmt("%d of %d won, %.0f s of game in %.1f s: %.1fx", renderedFigures.levelsWon,
                renderedFigures.levelsPlayed, renderedFigures.gameSeconds, renderedFigures.wallSeconds,
                renderedFigures.Ratio()),
            "", ">= 2x real time", renderedFigures.Ratio() >= 2.0);
    // A missed goal does not change the exit code; it shows only in the printed text and the GOAL
    // lines.
    return 0;
}
