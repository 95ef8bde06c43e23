// One gameplay frame at 1280x720 rendered offscreen (EGL, Mesa's software rasteriser here)
// with the lit look (sun and shadow map, sky, fog, tone map, smoothed edges) against the same
// frame with rendering off, in the same process: the shipped gameplay scene with its HUD and
// level 1 switched on, plus a level's worth of drawn geometry (ground, roads, 160 buildings,
// 40 trees, street lights, sprites, the player's car); where its time goes, pass by pass; and
// the scale the automatic render scale settles at to hold a 16 ms frame.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/EngineSetup.h"
#include "bench/BenchGoal.h"
#include "core/Engine.h"
#include "core/IPreferences.h"
#include "core/Log.h"
#include "core/Render.h"
#include "core/Settings.h"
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

// One way of drawing the frame, its median wall and CPU time (every thread of the process,
// the rasteriser's included: the work, whatever share of the machine it got).
struct Variant {
    const char* name;
    GlRenderer::Passes passes;
    std::vector<double> wall, cpu;
    double wallMs = 0, cpuMs = 0;
};
std::vector<Variant>& Breakdown() {
    static std::vector<Variant> b;
    return b;
}
struct AutoScale {
    float scale = 0;
    double frameMs = 0;
};
AutoScale& AutoScaleResult() {
    static AutoScale a;
    return a;
}

double CpuMsNow() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) * 1e-6;
}

double Median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
    return v[v.size() / 2];
}

// The frame as a window draws it by default: smoothed edges on, the 3D view at full scale.
GlRenderer::Passes WindowLook() {
    GlRenderer::Passes p;
    p.antialias = 1;
    p.renderScale = 1.0f;
    return p;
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
    passes = WindowLook();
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

// Where the time goes: every frame is drawn each way in turn (everything; without the shadow
// map; without the minimap; the UI alone; without smoothed edges; without the depth pre-pass;
// without point and spot lights; without fog; the 3D view at 0.75 and at 0.5 of the framebuffer), so drift in
// the machine's load touches all of them alike. Medians of the frames.
void BM_RenderPasses(benchmark::State& state) {
    OffscreenRenderer* r = Offscreen();
    if (!r) return state.SkipWithError("no EGL device");
    Setup s = MakeGameplay();
    if (!s.error.empty()) return state.SkipWithError(s.error.c_str());
    GlRenderer::Passes& passes = r->renderer().passes();
    std::vector<Variant>& variants = Breakdown();
    variants.clear();
    const auto add = [&](const char* name, auto change) {
        Variant v{name, WindowLook(), {}, {}};
        change(v.passes);
        variants.push_back(std::move(v));
    };
    add("full", [](GlRenderer::Passes&) {});
    add("no shadows", [](GlRenderer::Passes& p) { p.shadows = false; });
    add("no minimap", [](GlRenderer::Passes& p) { p.minimaps = false; });
    add("UI alone", [](GlRenderer::Passes& p) { p.scene = false; });
    add("no smoothing", [](GlRenderer::Passes& p) { p.antialias = 0; });
    add("no pre-pass", [](GlRenderer::Passes& p) { p.depthPrepass = false; });
    add("no lamps", [](GlRenderer::Passes& p) { p.pointLights = false; });
    add("no fog", [](GlRenderer::Passes& p) { p.fog = false; });
    add("scale 0.75", [](GlRenderer::Passes& p) { p.renderScale = 0.75f; });
    add("scale 0.5", [](GlRenderer::Passes& p) { p.renderScale = 0.5f; });
    for (const Variant& v : variants) {
        passes = v.passes;
        r->Render(*s.engine);  // each variant's buffers made outside the timing
    }
    RenderStats full;
    for (auto _ : state) {
        s.engine->Step(1.0f / 60.0f);
        for (size_t i = 0; i < variants.size(); ++i) {
            Variant& v = variants[i];
            passes = v.passes;
            const double cpu0 = CpuMsNow();
            const auto t0 = std::chrono::steady_clock::now();
            r->Render(*s.engine);
            v.wall.push_back(
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
            v.cpu.push_back(CpuMsNow() - cpu0);
            if (i == 0) full = r->renderer().stats();
        }
    }
    passes = GlRenderer::Passes{};
    for (Variant& v : variants) {
        v.wallMs = Median(v.wall);
        v.cpuMs = Median(v.cpu);
        std::string key = v.name;
        for (char& c : key)
            if (c == ' ' || c == '.') c = '_';
        state.counters[key + "_ms"] = v.wallMs;
        state.counters[key + "_cpu_ms"] = v.cpuMs;
    }
    state.counters["draw_calls"] = full.drawCalls;
    state.counters["triangles"] = full.triangles;
}

// The automatic render scale as a window runs it: every frame's time (the step and the
// offscreen render, finished) reported to the renderer, which picks the next frame's scale.
// The figure is the scale it settles at over the last part of the run.
void BM_AutoRenderScale(benchmark::State& state) {
    OffscreenRenderer* r = Offscreen();
    if (!r) return state.SkipWithError("no EGL device");
    Setup s = MakeGameplay();
    if (!s.error.empty()) return state.SkipWithError(s.error.c_str());
    Settings::Of(*s.engine).Set<SettingId::RenderScale>("auto");
    GlRenderer::Passes& passes = r->renderer().passes();
    passes = GlRenderer::Passes{};
    passes.antialias = 1;
    r->Render(*s.engine);
    std::vector<double> scales, frames;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        s.engine->Step(1.0f / 60.0f);
        r->Render(*s.engine);
        const double ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        r->renderer().FrameTook(ms);
        scales.push_back(r->renderer().lastScale());
        frames.push_back(ms);
    }
    // The last third, once the choice has had time to settle.
    const size_t from = scales.size() * 2 / 3;
    const auto tail = [from](const std::vector<double>& v) {
        return Median(std::vector<double>(v.begin() + static_cast<std::ptrdiff_t>(from), v.end()));
    };
    AutoScaleResult() = {static_cast<float>(tail(scales)), tail(frames)};
    state.counters["settled_scale"] = AutoScaleResult().scale;
    state.counters["settled_frame_ms"] = AutoScaleResult().frameMs;
    passes = GlRenderer::Passes{};
}

// A fixed number of frames for both: 20 s of play, inside level 1's countdown, so both measure
// the level running rather than a finished one standing still.
// BENCH_RENDER_FRAMES gives fewer for a quick look (bench/run.sh --quick); at least 30.
int FramesToRun() {
    const char* text = std::getenv("BENCH_RENDER_FRAMES");
    const int frames = text ? std::atoi(text) : 0;
    return frames > 0 ? std::max(frames, 30) : 1200;
}
const int kFrames = FramesToRun();
BENCHMARK(BM_GameplayFrame_RenderingOff)->Unit(benchmark::kMillisecond)->Iterations(kFrames);
BENCHMARK(BM_GameplayFrame_Offscreen1280x720)->Unit(benchmark::kMillisecond)->Iterations(kFrames)->Arg(0);
BENCHMARK(BM_RenderPasses)->Unit(benchmark::kMillisecond)->Iterations(kFrames / 10);
BENCHMARK(BM_AutoRenderScale)->Unit(benchmark::kMillisecond)->Iterations(kFrames / 2);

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
        PrintGoal("offscreen gameplay frame, 1280 x 720, full scale", Fmt("%.2f ms", on.msPerFrame),
                  Fmt("rendering off %.3f ms", off.msPerFrame), "< 8 ms", on.msPerFrame < 8.0);
    }
    const std::vector<Variant>& b = Breakdown();
    if (!b.empty() && b[0].wallMs > 0) {
        std::printf(
            "\nwhere the time goes (each frame drawn %zu ways in turn; medians, wall and CPU of all "
            "threads):\n",
            b.size());
        for (const Variant& v : b)
            std::printf(
                "  %-13s %7.2f ms wall %8.1f ms CPU  (%+.2f ms, %+.1f ms CPU against the full frame)\n",
                v.name, v.wallMs, v.cpuMs, v.wallMs - b[0].wallMs, v.cpuMs - b[0].cpuMs);
    }
    if (AutoScaleResult().scale > 0)
        std::printf("\nautomatic render scale: settles at %.2f with %.2f ms frames (budget 16 ms)\n",
                    AutoScaleResult().scale, AutoScaleResult().frameMs);
    if (AutoScaleResult().scale > 0)
        PrintGoal(
            "automatic render scale, 1280 x 720",
            Fmt("settles at %.2f with %.2f ms frames", AutoScaleResult().scale, AutoScaleResult().frameMs),
            r.count("on") ? Fmt("full scale %.2f ms", r["on"].msPerFrame) : std::string(), "holds 16 ms",
            AutoScaleResult().frameMs <= 16.0);
    return 0;
}
