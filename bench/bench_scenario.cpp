// How the scenario runner's start grows with the saved entries a scenario writes before
// play: Google Benchmark fits the times against N and reports the order it finds.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/ScenarioRunner.h"
#include "core/Log.h"

namespace fs = std::filesystem;

namespace {

// A start with N saved entries, on a store in a fresh folder each time (the case that
// once committed, and synced, every entry on its own).
void StartWithSavedEntries(benchmark::State& state) {
    const auto n = static_cast<size_t>(state.range(0));
    ScenarioOptions o;
    o.start = "TestTrack";
    for (size_t i = 0; i < n; ++i) {
        PrefEntry e;
        e.key = "bench_" + std::to_string(i);
        e.intValue = static_cast<int32_t>(i);
        o.prefs.push_back(e);
    }
    char templ[] = "/tmp/bench-scenario-XXXXXX";
    const fs::path dir = mkdtemp(templ);
    int run = 0;
    for (auto _ : state) {
        o.dataDir = (dir / std::to_string(run++)).string();
        Scenario s(o);
        benchmark::DoNotOptimize(s.StepsRun());
    }
    fs::remove_all(dir);
    state.SetComplexityN(static_cast<int64_t>(n));
}
BENCHMARK(StartWithSavedEntries)
    ->RangeMultiplier(10)
    ->Range(100, 100000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->Complexity();

}  // namespace

int main(int argc, char** argv) {
    Log::SetEchoToStderr(false);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
