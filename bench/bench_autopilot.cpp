// How fast the game plays itself: simulated game seconds per wall-clock second for the whole
// 18-level autopilot run without rendering, and the process's peak memory, against the gameplay
// scene stepped with nobody at the wheel in the same run; then the same run drawn offscreen.
// Also what the rider rig adds to an idle level-1 frame, against the frame without it.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/Autopilot.h"
#include "app/EngineSetup.h"
#include "core/Engine.h"
#include "core/IPreferences.h"
#include "core/Log.h"
#include "core/Render.h"
#include "core/RunStart.h"
#include "platform/render/OffscreenRenderer.h"
#include "saved/SaveKeys.h"

namespace {

struct Figures {
    double gameSeconds = 0.0;
    double wallSeconds = 0.0;
    int levelsWon = 0;
    int levelsPlayed = 0;
    bool ran = false;
    double peakMB = 0.0;  // the process's peak right after the run (it only grows)
    double Ratio() const { return wallSeconds > 0.0 ? gameSeconds / wallSeconds : 0.0; }
};
Figures autopilotFigures, idleFigures, renderedFigures;
std::vector<double> rigRatios, rigMicros, plainMicros;  // one median each per repetition

double PeakMegabytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;  // kilobytes on Linux
}

std::filesystem::path FreshFolder(const char* what) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / (std::string(what) + "-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    return dir;
}

void BM_AutopilotAllLevels(benchmark::State& state) {
    Log::SetEchoToStderr(false);
    for (auto _ : state) {
        const auto dir = FreshFolder("bench-autopilot");
        AutopilotOptions options;
        options.dataDir = dir.string();
        const auto start = std::chrono::steady_clock::now();
        const AutopilotReport report = RunAutopilot(options, nullptr);
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(wall);
        autopilotFigures.gameSeconds = report.gameSeconds;
        autopilotFigures.wallSeconds = wall;
        autopilotFigures.levelsPlayed = static_cast<int>(report.levels.size());
        autopilotFigures.levelsWon = 0;
        for (const AutopilotLevel& l : report.levels) autopilotFigures.levelsWon += l.won ? 1 : 0;
        autopilotFigures.ran = true;
        std::filesystem::remove_all(dir);
    }
    autopilotFigures.peakMB = PeakMegabytes();
    state.counters["game_s"] = autopilotFigures.gameSeconds;
    state.counters["x_realtime"] = autopilotFigures.Ratio();
    state.counters["won"] = autopilotFigures.levelsWon;
    state.counters["peak_MB"] = autopilotFigures.peakMB;
}
BENCHMARK(BM_AutopilotAllLevels)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

// The same run with every frame drawn offscreen at 1280 x 720 (EGL; Mesa's software rasteriser
// where there is no GPU), finished before the next frame.
void BM_AutopilotAllLevelsRendered(benchmark::State& state) {
    Log::SetEchoToStderr(false);
    std::string error;
    std::unique_ptr<OffscreenRenderer> renderer = OffscreenRenderer::Create(error);
    if (!renderer) {
        state.SkipWithError(("no offscreen rendering here: " + error).c_str());
        return;
    }
    for (auto _ : state) {
        const auto dir = FreshFolder("bench-autopilot-rendered");
        AutopilotOptions options;
        options.dataDir = dir.string();
        options.afterEveryFrame = [&](Engine& engine) {
            RenderSettings::Of(engine).SetScreenSize(1280, 720);
            renderer->Render(engine);
        };
        const auto start = std::chrono::steady_clock::now();
        const AutopilotReport report = RunAutopilot(options, nullptr);
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(wall);
        renderedFigures.gameSeconds = report.gameSeconds;
        renderedFigures.wallSeconds = wall;
        renderedFigures.levelsPlayed = static_cast<int>(report.levels.size());
        renderedFigures.levelsWon = 0;
        for (const AutopilotLevel& l : report.levels) renderedFigures.levelsWon += l.won ? 1 : 0;
        renderedFigures.ran = true;
        std::filesystem::remove_all(dir);
    }
    state.counters["game_s"] = renderedFigures.gameSeconds;
    state.counters["x_realtime"] = renderedFigures.Ratio();
    state.counters["won"] = renderedFigures.levelsWon;
    state.counters["peak_MB"] = PeakMegabytes();
}

// The baseline: level 1 of the gameplay scene stepped for as long as the run above played,
// its car left standing, no menus, no planning.
void BM_GamePlayIdle(benchmark::State& state) {
    Log::SetEchoToStderr(false);
    const double seconds = autopilotFigures.ran ? autopilotFigures.gameSeconds : 600.0;
    for (auto _ : state) {
        EngineOptions options;
        options.memoryPrefs = true;
        auto engine = CreateEngine(options);
        engine->Prefs().SetInt(SaveKeys::LevelNumber, 1);
        if (const std::string err = StartRun(*engine, "GamePlay"); !err.empty()) {
            state.SkipWithError(err.c_str());
            return;
        }
        const int frames = static_cast<int>(seconds * 60.0);
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < frames; ++i) engine->Step(1.0f / 60.0f);
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(wall);
        idleFigures.gameSeconds = seconds;
        idleFigures.wallSeconds = wall;
        idleFigures.ran = true;
    }
    state.counters["x_realtime"] = idleFigures.Ratio();
}
std::unique_ptr<Engine> LevelOne(std::string& error) {
    EngineOptions options;
    options.memoryPrefs = true;
    auto engine = CreateEngine(options);
    engine->Prefs().SetInt(SaveKeys::LevelNumber, 1);
    error = engine->LoadSceneNow("GamePlay");
    return engine;
}

double MedianOf(std::vector<double> v) {
    if (v.empty()) return 0.0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Level 1 idling twice, once with its rider rig and once with the rider hidden, the two
// engines stepped in turn, the order swapping every frame.
void BM_Level1IdleFrameRigPair(benchmark::State& state) {
    Log::SetEchoToStderr(false);
    std::string error;
    auto rigged = LevelOne(error);
    auto plain = error.empty() ? LevelOne(error) : nullptr;
    GameObject* rider = plain ? plain->FindByPath("/Levels/Level1/Player/RiderMount/Rider") : nullptr;
    if (!error.empty() || !rider) {
        state.SkipWithError(error.empty() ? "level 1 has no rider" : error.c_str());
        return;
    }
    rider->SetActive(false);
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
    const double r = MedianOf(withRig), p = MedianOf(without);
    rigMicros.push_back(r);
    plainMicros.push_back(p);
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

BENCHMARK(BM_GamePlayIdle)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_AutopilotAllLevelsRendered)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (autopilotFigures.ran) {
        const double ratio = autopilotFigures.Ratio(), peak = autopilotFigures.peakMB;
        std::printf(
            "\nautopilot, levels 1-18 without rendering: %d of %d played levels won, %.0f s of game time in "
            "%.2f s: %.0fx real time (target >= 1000x: %s); peak memory %.0f MB (target <= 100 MB: %s)\n",
            autopilotFigures.levelsWon, autopilotFigures.levelsPlayed, autopilotFigures.gameSeconds,
            autopilotFigures.wallSeconds, ratio, ratio >= 1000.0 ? "met" : "missed", peak,
            peak <= 100.0 ? "met" : "missed");
        if (idleFigures.ran)
            std::printf(
                "the gameplay scene idling for as long runs at %.0fx real time; the autopilot's play costs "
                "%.2fx its frames\n",
                idleFigures.Ratio(), idleFigures.Ratio() / std::max(ratio, 1e-9));
    }
    if (!rigRatios.empty()) {
        const double ratio = MedianOf(rigRatios);
        std::printf(
            "level 1 idle frame: with the rider rig %.1f us, without it %.1f us (medians of %zu repetitions, "
            "stepped in turn): %.2fx (target <= 1.5x: %s)\n",
            MedianOf(rigMicros), MedianOf(plainMicros), rigRatios.size(), ratio,
            ratio <= 1.5 ? "met" : "missed");
    }
    if (renderedFigures.ran)
        std::printf(
            "the same with every frame drawn offscreen at 1280 x 720: %d of %d won, %.0f s of game time in "
            "%.1f s: %.0fx real time (peak memory, the whole process: %.0f MB)\n",
            renderedFigures.levelsWon, renderedFigures.levelsPlayed, renderedFigures.gameSeconds,
            renderedFigures.wallSeconds, renderedFigures.Ratio(), PeakMegabytes());
    return 0;
}
