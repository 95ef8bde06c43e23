// One gameplay frame at 1280x720 rendered offscreen (EGL, Mesa's software rasteriser here)
// against the same frame with rendering off, in the same process: the shipped gameplay
// scene with its HUD and level 1 switched on, plus a level's worth of drawn geometry
// (ground, roads, 160 buildings, 40 trees, street lights, sprites, the player's car).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/EngineSetup.h"
#include "core/Engine.h"
#include "core/IPreferences.h"
#include "core/Log.h"
#include "core/Render.h"
#include "platform/physics/VehicleController.h"
#include "platform/render/OffscreenRenderer.h"

namespace {

using Json = nlohmann::json;

Json Box(const std::string& name, glm::vec3 pos, glm::vec3 size, glm::vec4 color, const char* mesh = "Box") {
    return {{"name", name},
            {"position", {pos.x, pos.y, pos.z}},
            {"scale", {size.x, size.y, size.z}},
            {"components",
             {{{"type", "MeshRenderer"},
               {"mesh", mesh},
               {"material", {{"color", {color.r, color.g, color.b, color.a}}}}}}}};
}

// The drawn level: what a level of the game holds around the player's route.
Json LevelObjects() {
    Json objs = Json::array();
    objs.push_back({{"name", "BenchCamera"},
                    {"tag", "MainCamera"},
                    {"position", {0, 4, -10}},
                    {"rotation", {12, 0, 0}},
                    {"components", {{{"type", "Camera"}, {"farClipPlane", 400}}}}});
    objs.push_back({{"name", "Sun"},
                    {"rotation", {50, 30, 0}},
                    {"components", {{{"type", "Light"}, {"lightType", "Directional"}, {"intensity", 1.0}}}}});
    objs.push_back(Box("Ground", {0, 0, 0}, {40, 1, 40}, {0.35f, 0.5f, 0.3f, 1}, "Plane"));
    for (int i = 0; i < 4; ++i)
        objs.push_back(Box("Road" + std::to_string(i), {0, 0.01f, -150.0f + 100.0f * i}, {1.2f, 1, 10},
                           {0.2f, 0.2f, 0.22f, 1}, "Plane"));
    for (int i = 0; i < 160; ++i) {
        const float side = i % 2 ? 1.0f : -1.0f;
        const float z = -160.0f + 2.0f * static_cast<float>(i);
        const float h = 6.0f + static_cast<float>((i * 37) % 17);
        objs.push_back(Box("Building" + std::to_string(i),
                           {side * (14.0f + static_cast<float>(i % 3) * 6.0f), h * 0.5f, z}, {8, h, 7},
                           {0.5f + 0.1f * static_cast<float>(i % 4), 0.5f, 0.55f, 1}));
    }
    for (int i = 0; i < 40; ++i) {
        const float side = i % 2 ? 1.0f : -1.0f;
        const float z = -150.0f + 7.5f * static_cast<float>(i);
        objs.push_back(Box("Trunk" + std::to_string(i), {side * 8.5f, 1.0f, z}, {0.4f, 1.0f, 0.4f},
                           {0.4f, 0.25f, 0.1f, 1}, "Cylinder"));
        objs.push_back(Box("Crown" + std::to_string(i), {side * 8.5f, 3.0f, z}, {2.4f, 2.4f, 2.4f},
                           {0.1f, 0.45f, 0.15f, 1}, "Sphere"));
    }
    for (int i = 0; i < 6; ++i)
        objs.push_back(
            {{"name", "Lamp" + std::to_string(i)},
             {"position", {i % 2 ? 6 : -6, 5, -20 + 12 * i}},
             {"components",
              {{{"type", "Light"}, {"lightType", "Point"}, {"range", 15}, {"color", {1, 0.9, 0.7, 1}}}}}});
    for (int i = 0; i < 10; ++i)
        objs.push_back({{"name", "Sign" + std::to_string(i)},
                        {"position", {i % 2 ? 5 : -5, 2, 10 + 8 * i}},
                        {"components",
                         {{{"type", "SpriteRenderer"},
                           {"sprite", {{"color", {1, 0.8, 0.1, 1}}, {"size", Json::array({128, 64})}}}}}}});
    objs.push_back(Json::parse(R"({"name": "BenchCar", "tag": "Player", "position": [0, 1.0, 0],
       "components": [
         {"type": "BoxCollider", "size": [1.8, 0.6, 4]},
         {"type": "Rigidbody"},
         {"type": "VehicleController", "useInput": false, "wheels": [
           {"position": [-0.8, -0.2, 1.4], "front": true, "powered": false},
           {"position": [0.8, -0.2, 1.4], "front": true, "powered": false},
           {"position": [-0.8, -0.2, -1.4]}, {"position": [0.8, -0.2, -1.4]}]}]})"));
    objs.push_back(Json::parse(R"({"name": "BenchFloor", "position": [0, -0.5, 0],
       "components": [{"type": "BoxCollider", "size": [400, 1, 400]}]})"));
    return objs;
}

struct Setup {
    std::unique_ptr<Engine> engine;
    std::string error;
};

Setup MakeGameplay() {
    Setup s;
    EngineOptions o;
    o.memoryPrefs = true;
    s.engine = CreateEngine(o);
    s.engine->Prefs().SetInt("Level_Number", 1);
    std::ifstream in(s.engine->AssetsDir() + "/scenes/GamePlay.json");
    Json doc = Json::parse(in, nullptr, false);
    if (!doc.is_object() || !doc["objects"].is_array()) {
        s.error = "no gameplay scene in " + s.engine->AssetsDir();
        return s;
    }
    for (Json& o : LevelObjects()) doc["objects"].push_back(std::move(o));
    RenderSettings::Of(*s.engine).SetScreenSize(1280, 720);
    s.error = s.engine->LoadSceneFromText(doc.dump(), "GamePlay");
    if (!s.error.empty()) return s;
    for (VehicleController* car : s.engine->FindObjectsOfType<VehicleController>())
        car->input.throttle = 0.4f;
    s.engine->RunFrames(30);
    return s;
}

OffscreenRenderer* Offscreen() {
    static std::string error;
    static std::unique_ptr<OffscreenRenderer> r = OffscreenRenderer::Create(error);
    if (!r) std::fprintf(stderr, "no offscreen rendering: %s\n", error.c_str());
    return r.get();
}

struct PassTimes {
    double all = 0, shadowMap = 0, minimap = 0, mainView = 0, ui = 0, antialias = 0, postProcess = 0;
};
PassTimes& Breakdown() {
    static PassTimes b;
    return b;
}

struct FrameFigures {
    double msPerFrame = 0;
    RenderStats stats;
};
std::map<std::string, FrameFigures>& Results() {
    static std::map<std::string, FrameFigures> r;
    return r;
}

void BM_GameplayFrame_RenderingOff(benchmark::State& state) {
    Setup s = MakeGameplay();
    if (!s.error.empty()) return state.SkipWithError(s.error.c_str());
    for (auto _ : state) s.engine->Step(1.0f / 60.0f);
    state.counters["objects"] = static_cast<double>(s.engine->ObjectCount());
    state.counters["time_scale"] = s.engine->Clock().timeScale();
    state.counters["frames"] = static_cast<double>(s.engine->Clock().frameCount());
}

// range(0): which passes are drawn: 0 everything, 1 without the shadow map, 2 without the
// minimap, 3 the UI alone (no scene view), so the summary can say where the time goes.
void BM_GameplayFrame_Offscreen1280x720(benchmark::State& state) {
    OffscreenRenderer* r = Offscreen();
    if (!r) return state.SkipWithError("no EGL device");
    Setup s = MakeGameplay();
    if (!s.error.empty()) return state.SkipWithError(s.error.c_str());
    const int variant = static_cast<int>(state.range(0));
    GlRenderer::Passes& passes = r->renderer().passes();
    passes = GlRenderer::Passes{};
    passes.shadows = variant != 1;
    passes.minimaps = variant != 2;
    passes.scene = variant != 3;
    r->Render(*s.engine);  // uploads and shader warm-up outside the timing
    RenderStats sum;
    for (auto _ : state) {
        s.engine->Step(1.0f / 60.0f);
        r->Render(*s.engine);
        const RenderStats& st = r->renderer().stats();
        sum.prepareMs += st.prepareMs;
        sum.uiLayoutMs += st.uiLayoutMs;
    }
    const RenderStats& last = r->renderer().stats();
    const double n = static_cast<double>(state.iterations());
    static const char* const kNames[] = {"on", "noShadows", "noMinimap", "uiOnly"};
    FrameFigures& f = Results()[kNames[variant]];
    f.stats = last;
    f.stats.prepareMs = sum.prepareMs / n;
    f.stats.uiLayoutMs = sum.uiLayoutMs / n;
    state.counters["draw_calls"] = last.drawCalls;
    state.counters["state_changes"] = last.stateChanges;
    state.counters["triangles"] = last.triangles;
    state.counters["meshes_drawn"] = last.meshesDrawn;
    state.counters["meshes_culled"] = last.meshesCulled;
    state.counters["prepare_ms"] = f.stats.prepareMs;
    state.counters["ui_layout_ms"] = f.stats.uiLayoutMs;
    state.SetLabel(std::string(kNames[variant]) + " on " + r->context().RendererName());
    passes = GlRenderer::Passes{};
}

// Where the time goes: every frame is rendered six ways one after another (everything, no
// shadow map, no minimap, the UI alone, no anti-aliasing, no floating-point buffer and tone
// map pass), so drift in the machine's load touches all of them alike.
void BM_RenderPasses(benchmark::State& state) {
    OffscreenRenderer* r = Offscreen();
    if (!r) return state.SkipWithError("no EGL device");
    Setup s = MakeGameplay();
    if (!s.error.empty()) return state.SkipWithError(s.error.c_str());
    GlRenderer::Passes& passes = r->renderer().passes();
    constexpr int kVariants = 6;
    GlRenderer::Passes variants[kVariants];
    variants[1].shadows = false;
    variants[2].minimaps = false;
    variants[3].scene = false;
    variants[4].antialias = 0;
    variants[5].postProcess = false;
    for (GlRenderer::Passes& v : variants)
        if (v.antialias < 0) v.antialias = 1;  // as the window draws, whatever the settings file says
    double total[kVariants] = {};
    RenderStats full;
    for (const GlRenderer::Passes& v : variants) {
        passes = v;
        r->Render(*s.engine);  // each variant's buffers made outside the timing
    }
    for (auto _ : state) {
        s.engine->Step(1.0f / 60.0f);
        for (int v = 0; v < kVariants; ++v) {
            passes = variants[v];
            const auto t0 = std::chrono::steady_clock::now();
            r->Render(*s.engine);
            total[v] +=
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
            if (v == 0) full = r->renderer().stats();
        }
    }
    state.counters["draw_calls"] = full.drawCalls;
    state.counters["triangles"] = full.triangles;
    passes = GlRenderer::Passes{};
    const double n = static_cast<double>(state.iterations());
    const double all = total[0] / n, noShadow = total[1] / n, noMap = total[2] / n, ui = total[3] / n;
    state.counters["all_ms"] = all;
    state.counters["shadow_map_ms"] = all - noShadow;
    state.counters["minimap_ms"] = all - noMap;
    state.counters["main_view_ms"] = all - ui;
    state.counters["ui_ms"] = ui - (all - noMap);
    const double noAa = total[4] / n, noPost = total[5] / n;
    state.counters["antialias_ms"] = all - noAa;
    state.counters["post_process_ms"] = noAa - noPost;
    Breakdown() = {all, all - noShadow, all - noMap, all - ui, ui - (all - noMap), all - noAa, noAa - noPost};
}

// A fixed number of frames for both: 20 s of play, inside level 1's countdown, so both measure
// the level running rather than a finished one standing still.
constexpr int kFrames = 1200;
BENCHMARK(BM_GameplayFrame_RenderingOff)->Unit(benchmark::kMillisecond)->Iterations(kFrames);
BENCHMARK(BM_GameplayFrame_Offscreen1280x720)->Unit(benchmark::kMillisecond)->Iterations(kFrames)->Arg(0);
BENCHMARK(BM_RenderPasses)->Unit(benchmark::kMillisecond)->Iterations(kFrames / 10);

// Both runs report their real time per iteration through this reporter, for the summary.
class SummaryReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.error_occurred || run.iterations == 0) continue;
            const double ms = run.GetAdjustedRealTime();  // in the benchmark's unit: ms
            const std::string name = run.benchmark_name();
            if (name.find("RenderingOff") != std::string::npos) Results()["off"].msPerFrame = ms;
            static const char* const kNames[] = {"on", "noShadows", "noMinimap", "uiOnly"};
            for (int v = 0; v < 4; ++v)
                if (name.find("Offscreen1280x720/" + std::to_string(v) + "/") != std::string::npos)
                    Results()[kNames[v]].msPerFrame = ms;
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

}  // namespace

int main(int argc, char** argv) {
    Log::SetEchoToStderr(false);
    benchmark::Initialize(&argc, argv);
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    auto& r = Results();
    if (r.count("on") && r.count("off") && r["on"].msPerFrame > 0 && r["off"].msPerFrame > 0) {
        const FrameFigures on = r["on"], off = r["off"];
        const double own = on.stats.prepareMs + on.stats.uiLayoutMs;
        std::printf(
            "\ngameplay frame at 1280x720: %.2f ms rendered offscreen, %.3f ms with rendering off (%.0fx); "
            "rendering adds %.2f ms (target: frame under 8 ms: %s)\n"
            "the renderer's own work: %.3f ms (culling and batching %.3f, UI layout %.3f; target under 1 ms: "
            "%s); "
            "the rest is GL submission and rasterising\n"
            "%d draw calls (target under 300: %s), %d state changes, %d triangles per frame\n",
            on.msPerFrame, off.msPerFrame, on.msPerFrame / off.msPerFrame, on.msPerFrame - off.msPerFrame,
            on.msPerFrame < 8.0 ? "met" : "missed", own, on.stats.prepareMs, on.stats.uiLayoutMs,
            own < 1.0 ? "met" : "missed", on.stats.drawCalls, on.stats.drawCalls < 300 ? "met" : "missed",
            on.stats.stateChanges, on.stats.triangles);
        const PassTimes& b = Breakdown();
        if (b.all > 0)
            std::printf(
                "where the time goes (each frame drawn six ways in turn, %.2f ms in full): main view %.2f "
                "ms, of it the shadow map %.2f ms, 4x anti-aliasing %.2f ms, the floating-point buffer and "
                "tone map pass %.2f ms; minimap %.2f ms; UI %.2f ms\n",
                b.all, b.mainView, b.shadowMap, b.antialias, b.postProcess, b.minimap, b.ui);
    }
    return 0;
}
