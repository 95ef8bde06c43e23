// The browser build's program: the saved data is read in from IndexedDB, then the game runs
// on the page's canvas, one engine frame per animation frame, with the car's on-screen
// controls, Web Audio and the ad sandbox as in the window. The page reads the game's state
// through the few exported calls at the bottom (the browser test and the page's own script).
#include <emscripten.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <utility>

#include "app/Autopilot.h"
#include "app/EngineSetup.h"
#include "app/VehicleHud.h"
#include "app/WindowInput.h"
#include "app/WindowRunner.h"
#include "core/Audio.h"
#include "core/GameObject.h"
#include "core/IAdNetworkSdk.h"
#include "core/IAppServices.h"
#include "core/INavigation.h"
#include "core/IPreferences.h"
#include "core/Log.h"
#include "core/Render.h"
#include "core/RunStart.h"
#include "core/UISystem.h"
#include "level/gameManager.h"
#include "platform/ads/SandboxAdNetwork.h"
#include "platform/audio/WebAudioDevice.h"
#include "platform/physics/VehicleController.h"
#include "platform/render/AdOverlay.h"
#include "platform/render/GlRenderer.h"
#include "platform/render/WebGlCanvas.h"
#include "platform/storage/WebSavedData.h"

namespace {
constexpr const char* kCanvas = "#canvas";
constexpr const char* kSavedDataDir = "/save";

struct WebGame {
    WebGlCanvas canvas;
    GlRenderer renderer;
    std::unique_ptr<Engine> engine;
    std::shared_ptr<WindowInput> input;
    VehicleHud hud;
    SandboxAdNetwork* sandbox = nullptr;
    double lastMs = 0.0;
    bool hidden = false;
    long long frames = 0;
    double stepMsTotal = 0.0;  // engine steps, drawing included, since the last state read
    long long stepMsFrames = 0;
    double firstFrameMs = -1.0;  // since the page started loading
};
WebGame* gGame = nullptr;  // the page's one game, alive as long as the page

// Page time, milliseconds since navigation began.
double NowMs() {
    return emscripten_performance_now();
}

// clang-format off
EM_JS(void, game_web_report, (const char* what), {
    if (Module.gameReport) Module.gameReport(UTF8ToString(what));
});
// clang-format on

// The page's "autopilot" parameter (?autopilot=1-3), empty without one.
// clang-format off
EM_JS(char*, game_web_autopilot_param, (), {
    const value = new URLSearchParams(location.search).get('autopilot');
    if (value === null) return 0;
    const size = lengthBytesUTF8(value) + 1;
    const text = _malloc(size);
    stringToUTF8(value, text, size);
    return text;
});
// clang-format on

// The page's canvas, its renderer and the autopilot's run, drawn once per animation frame.
struct WebAutopilot {
    WebGlCanvas canvas;
    GlRenderer renderer;
    AutopilotOptions options;
    std::unique_ptr<AutopilotRun> run;
    bool drawn = false;
    bool done = false;
};
WebAutopilot* gAutopilot = nullptr;

// Plays as many of the autopilot's fixed frames as fit in a share of the animation frame, then
// draws the last: headless on the desktop it runs as fast as it can, here as the page allows.
void AutopilotFrame(void*) {
    WebAutopilot& pilot = *gAutopilot;
    if (pilot.done) return;
    const double until = NowMs() + 30.0;
    bool going = true;
    do {
        going = pilot.run->Step();
    } while (going && NowMs() < until);
    pilot.canvas.FitToPage();
    if (Engine* engine = pilot.run->engine()) {
        // Laid out at the phone's shape, as the page's own game is; the autopilot presses
        // buttons through the UI, wherever the layout puts them.
        const glm::ivec2 screen = UiScreenFor(pilot.canvas.pixels());
        if (RenderSettings::Of(*engine).screenSize() != screen)
            RenderSettings::Of(*engine).SetScreenSize(screen.x, screen.y);
        pilot.renderer.RenderFrame(*engine, pilot.canvas.pixels(), 0);
        if (!pilot.drawn) {
            pilot.drawn = true;
            game_web_report("first-frame");
        }
    }
    if (going) return;
    pilot.done = true;
    const AutopilotReport report = pilot.run->Finish();
    const int exit = ReportAutopilot(report, pilot.options, stdout, stdout);
    nlohmann::json levels = nlohmann::json::array();
    for (const AutopilotLevel& l : report.levels)
        levels.push_back({{"level", l.level},
                          {"won", l.won},
                          {"tier", l.tier},
                          {"reason", l.reason},
                          {"gameSeconds", l.gameSeconds}});
    const nlohmann::json result = {{"allWon", exit == 0},
                                   {"error", report.error},
                                   {"levels", levels},
                                   {"gameSeconds", report.gameSeconds},
                                   {"frames", report.frames}};
    game_web_report(("autopilot:" + result.dump()).c_str());
}

// The autopilot in place of the player: the same run as `game autopilot --levels`, on a
// fresh engine of its own whose saved data is a temporary folder, never the player's.
bool StartAutopilot() {
    char* param = game_web_autopilot_param();
    if (!param) return false;
    const std::string levels = param;
    std::free(param);
    auto* pilot = new WebAutopilot();  // lives as long as the page
    gAutopilot = pilot;
    if (!ParseLevelRange(levels, pilot->options.firstLevel, pilot->options.lastLevel)) {
        game_web_report(
            ("error:autopilot wants a level or a range such as 1-3, not '" + levels + "'").c_str());
        return true;
    }
    pilot->options.settingOverrides = {"promo.fetchURL=/promo/apps.json"};
    std::string error;
    if (!pilot->canvas.Create(kCanvas, error) || !pilot->renderer.Init(error)) {
        game_web_report(("error:" + error).c_str());
        return true;
    }
    std::printf("autopilot: playing levels %d to %d\n", pilot->options.firstLevel, pilot->options.lastLevel);
    pilot->run = std::make_unique<AutopilotRun>(pilot->options, stdout);
    emscripten_set_main_loop_arg(AutopilotFrame, nullptr, 0, EM_FALSE);
    return true;
}

// The UI's screen follows the canvas: the layout at the phone's shape, input mapped onto it.
void FitScreen(WebGame& game) {
    game.canvas.FitToPage();
    const glm::ivec2 screen = UiScreenFor(game.canvas.pixels());
    RenderSettings::Of(*game.engine).SetScreenSize(screen.x, screen.y);
    const glm::vec2 css = game.canvas.cssSize();
    game.input->SetScreen(glm::ivec2(static_cast<int>(css.x), static_cast<int>(css.y)), screen);
}

// A tap while a full-screen ad covers the game is the ad's: its close button, or the ad.
void TapOnAd(WebGame& game) {
    IInput& in = *game.input;
    in.Sample();
    std::optional<glm::vec2> tap;
    if (in.PointerUp()) tap = in.PointerPosition();
    for (const Touch& t : in.Touches())
        if (t.phase == Touch::Phase::Ended) tap = t.position;
    if (!tap) return;
    const glm::vec2 screen(RenderSettings::Of(*game.engine).screenSize());
    if (AdOverlay::LayoutFor(screen).close.Contains(*tap)) {
        game.sandbox->Close();
    } else {
        game.sandbox->Click();
    }
}

void Frame(void*) {
    WebGame& game = *gGame;
    if (game.hidden) return;
    const double now = NowMs();
    // Held to a tenth of a second, so a stall does not throw the cars through the ground.
    const auto dt = static_cast<float>(std::clamp((now - game.lastMs) / 1000.0, 0.0, 0.1));
    game.lastMs = now;
    if (game.canvas.FitToPage()) FitScreen(game);
    Engine& engine = *game.engine;
    const bool adCovers = game.sandbox && game.sandbox->PausesGame();
    if (IAudioSystem* audio = engine.GetService<IAudioSystem>(); audio && audio->Suspended() != adCovers)
        audio->SetSuspended(adCovers);
    if (adCovers) {
        // The phone pauses the app under a full-screen ad: no game frames, only the ad's clock.
        TapOnAd(game);
        game.sandbox->PumpWhilePaused(dt);
        game.renderer.RenderFrame(engine, game.canvas.pixels(), 0);
    } else {
        engine.Step(dt);
    }
    game.stepMsTotal += NowMs() - now;
    ++game.stepMsFrames;
    ++game.frames;
    if (game.firstFrameMs < 0.0) {
        game.firstFrameMs = NowMs();
        game_web_report("first-frame");
    }
}

EM_BOOL OnVisibility(int, const EmscriptenVisibilityChangeEvent* e, void*) {
    WebGame& game = *gGame;
    // Hidden, the game stands still as a phone's app does in the background: no frames, no
    // sound (the page holds its audio context); the input lets go of keys with the focus.
    game.hidden = e->hidden != 0;
    if (game.hidden) {
        Log::Info("Web: the tab is hidden, the game is paused");
    } else {
        game.lastMs = NowMs();
    }
    return EM_FALSE;
}

void Start(const std::string& savedDataError) {
    auto* game = new WebGame();  // lives as long as the page
    gGame = game;
    if (!savedDataError.empty()) Log::Error("Web: " + savedDataError + "; the game starts afresh");
    std::string error;
    if (!game->canvas.Create(kCanvas, error) || !game->renderer.Init(error)) {
        Log::Error("Web: " + error);
        game_web_report(("error:" + error).c_str());
        return;
    }
    EngineOptions options;
    options.headless = false;
    options.dataDir = kSavedDataDir;
    // The page's own server answers /promo/ beside the game.
    options.settingOverrides = {"promo.fetchURL=/promo/apps.json"};
    game->engine = CreateEngine(options);
    Engine& engine = *game->engine;
    game->input = std::make_shared<WindowInput>();
    engine.SetService<IInput>(game->input);
    if (std::shared_ptr<WebAudioDevice> audio = WebAudioDevice::Open()) UseAudioDevice(engine, audio);
    game->sandbox = engine.GetService<SandboxAdNetwork>();
    // A tap on the shown banner is the banner's: the ad network takes it as an ad click.
    game->input->SetTapFilter([game](glm::vec2 p, bool released) {
        // Under a full-screen ad every tap is that ad's (its close button sits over the band).
        if (!game->sandbox || game->sandbox->Covering() || !game->sandbox->BannerVisible()) return false;
        const glm::vec2 screen(RenderSettings::Of(*game->engine).screenSize());
        if (!UISystem::BannerBandFor(screen).Contains(p)) return false;
        if (released) game->sandbox->Click();
        return true;
    });
    FitScreen(*game);
    if (const std::string err = StartRun(engine); !err.empty()) {
        Log::Error(err);
        game_web_report(("error:" + err).c_str());
        return;
    }
    UseRenderer(engine, [game] {
        game->input->SetDriving(
            game->hud.Update(*game->engine, *game->input, game->renderer.overlay(), game->renderer.font()));
        game->renderer.RenderFrame(*game->engine, game->canvas.pixels(), 0);
    });
    emscripten_set_visibilitychange_callback(nullptr, EM_FALSE, OnVisibility);
    emscripten_set_resize_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_FALSE,
                                   [](int, const EmscriptenUiEvent*, void*) -> EM_BOOL {
                                       if (gGame && gGame->engine) FitScreen(*gGame);
                                       return EM_FALSE;
                                   });
    game->lastMs = NowMs();
    emscripten_set_main_loop_arg(Frame, nullptr, 0, EM_FALSE);
}

// A point on the UI's screen as CSS pixels of the canvas, origin top-left.
nlohmann::json ToCss(const WebGame& game, glm::vec2 p) {
    const glm::vec2 screen(RenderSettings::Of(*game.engine).screenSize());
    const glm::vec2 k = game.canvas.cssSize() / screen;
    return {{"x", p.x * k.x}, {"y", (screen.y - p.y) * k.y}};
}

std::string& Answer() {
    static std::string text;
    return text;
}
}  // namespace

// ---- what the page may ask (answers are JSON, valid until the next call) ----

// The scene, frame count, time scale, what covers the screen, the mean frame time since the
// last call and every saved entry.
extern "C" EMSCRIPTEN_KEEPALIVE const char* game_web_state() {
    nlohmann::json state;
    if (gGame && gGame->engine) {
        WebGame& game = *gGame;
        Engine& engine = *game.engine;
        state["scene"] = engine.ActiveScene();
        state["frames"] = game.frames;
        state["timeScale"] = engine.Clock().timeScale();
        state["firstFrameMs"] = game.firstFrameMs;
        state["stepMs"] =
            game.stepMsFrames > 0 ? game.stepMsTotal / static_cast<double>(game.stepMsFrames) : 0.0;
        game.stepMsTotal = 0.0;
        game.stepMsFrames = 0;
        const auto* ads = engine.GetService<IAdNetworkSdk>();
        const auto cover = ads ? ads->Covering() : std::nullopt;
        state["adCovering"] = cover.has_value();
        state["hidden"] = game.hidden;
        // The level's countdown and the player's steering, for the checks of tilt and of the
        // hidden tab; absent outside a level.
        if (const gameManager* gm = gameManager::instance.Get()) state["levelTime"] = gm->gameTime;
        if (const VehicleController* car = VehicleHud::PlayerCar(engine)) state["steer"] = car->input.steer;
        nlohmann::json saved = nlohmann::json::object();
        if (IPreferences* prefs = engine.GetService<IPreferences>())
            for (const PrefEntry& e : prefs->All())
                saved[e.key] = e.type == PrefEntry::Type::Int ? nlohmann::json(e.intValue)
                                                              : nlohmann::json(e.floatValue);
        state["saved"] = std::move(saved);
    }
    Answer() = state.dump();
    return Answer().c_str();
}

// Where a player would tap on the object at `path` (such as "/Canvas/Menu/PlayButton"), as CSS
// pixels of the canvas; "null" while it is not shown or sits under no canvas.
extern "C" EMSCRIPTEN_KEEPALIVE const char* game_web_tap_point(const char* path) {
    nlohmann::json answer;
    if (gGame && gGame->engine && path) {
        UISystem* ui = gGame->engine->GetService<UISystem>();
        GameObject* object = gGame->engine->FindByPath(path);
        if (ui && object && object->activeInHierarchy())
            if (const auto rect = ui->RectOf(*object)) answer = ToCss(*gGame, rect->center());
    }
    Answer() = answer.dump();
    return Answer().c_str();
}

// Where the driving control `name` ("wheel", "gas", "brake", "boost", "left", "right") sits,
// as CSS pixels; "null" for another name.
extern "C" EMSCRIPTEN_KEEPALIVE const char* game_web_hud_point(const char* name) {
    nlohmann::json answer;
    if (gGame && gGame->engine && name) {
        const VehicleHud::Layout l =
            VehicleHud::LayoutFor(glm::vec2(RenderSettings::Of(*gGame->engine).screenSize()));
        const std::pair<const char*, const UIRect*> controls[] = {{"wheel", &l.wheel}, {"gas", &l.gas},
                                                                  {"brake", &l.brake}, {"boost", &l.boost},
                                                                  {"left", &l.left},   {"right", &l.right}};
        for (const auto& [n, rect] : controls)
            if (std::string_view(name) == n) answer = ToCss(*gGame, rect->center());
    }
    Answer() = answer.dump();
    return Answer().c_str();
}

// Where the close button of a covering ad sits, as CSS pixels.
extern "C" EMSCRIPTEN_KEEPALIVE const char* game_web_ad_close() {
    nlohmann::json answer;
    if (gGame && gGame->engine) {
        const glm::vec2 screen(RenderSettings::Of(*gGame->engine).screenSize());
        answer = ToCss(*gGame, AdOverlay::LayoutFor(screen).close.center());
    }
    Answer() = answer.dump();
    return Answer().c_str();
}

// The navigation's answer for a walk between two points, given as JSON {"from": [x, y, z],
// "to": [x, y, z]}: {"hasMesh", "corners": [[x, y, z], ...], "partial", "fromOnMesh", "toOnMesh"}
// (the mesh points nearest the two, null off the mesh); "null" on bad input.
extern "C" EMSCRIPTEN_KEEPALIVE const char* game_web_nav_path(const char* request) {
    nlohmann::json answer;
    const auto asked = nlohmann::json::parse(request ? request : "", nullptr, false);
    auto point = [&asked](const char* key, glm::vec3& out) {
        const auto it = asked.is_object() ? asked.find(key) : asked.end();
        if (it == asked.end() || !it->is_array() || it->size() != 3) return false;
        for (int i = 0; i < 3; ++i) {
            if (!(*it)[i].is_number()) return false;
            out[i] = (*it)[i].get<float>();
        }
        return true;
    };
    glm::vec3 from, to;
    INavigation* nav = gGame && gGame->engine ? gGame->engine->GetService<INavigation>() : nullptr;
    if (nav && point("from", from) && point("to", to)) {
        std::vector<glm::vec3> corners;
        bool partial = false;
        answer["hasMesh"] = nav->HasNavMesh();
        answer["corners"] = nlohmann::json::array();
        if (nav->CalculatePath(from, to, corners, &partial))
            for (const glm::vec3& c : corners) answer["corners"].push_back({c.x, c.y, c.z});
        answer["partial"] = partial;
        for (const auto& [key, p] : {std::pair{"fromOnMesh", from}, std::pair{"toOnMesh", to}}) {
            glm::vec3 onMesh;
            answer[key] = nav->SamplePosition(p, onMesh) ? nlohmann::json{onMesh.x, onMesh.y, onMesh.z}
                                                         : nlohmann::json();
        }
    }
    Answer() = answer.dump();
    return Answer().c_str();
}

int main() {
    if (StartAutopilot()) return 0;
    WebSavedData::Load(kSavedDataDir, [](const std::string& error) { Start(error); });
    return 0;  // the runtime stays: the frames come from the browser
}
