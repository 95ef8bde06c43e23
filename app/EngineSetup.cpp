// Builds engines for the game, the runners and the tests.
#include "app/EngineSetup.h"

#include <cstdlib>
#include <filesystem>

#include "core/Audio.h"
#include "core/IInput.h"
#include "core/Log.h"
#include "core/Render.h"
#include "core/UISystem.h"
#include "platform/CurlWebClient.h"
#include "platform/DesktopAppServices.h"
#include "platform/NullAudioDevice.h"
#include "platform/ScriptedInput.h"
#include "platform/SqlitePreferences.h"
#include "platform/SystemReachability.h"
#include "platform/UIInputSystem.h"

std::string DefaultAssetsDir() {
    if (const char* env = std::getenv("GAME_ASSETS"); env && *env) return env;
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        // build/<preset>/game sits two folders below the source tree.
        for (auto dir = exe.parent_path(); !dir.empty() && dir != dir.root_path(); dir = dir.parent_path()) {
            if (std::filesystem::exists(dir / "assets" / "build.json", ec)) return (dir / "assets").string();
        }
    }
    return std::string(GAME_SOURCE_DIR) + "/assets";
}

std::unique_ptr<Engine> CreateEngine(const EngineOptions& options) {
    StaticResets::RunAll();
    auto engine = std::make_unique<Engine>();
    engine->SetAssetsDir(options.assetsDir.empty() ? DefaultAssetsDir() : options.assetsDir);

    std::shared_ptr<IPreferences> prefs;
    if (options.memoryPrefs) {
        prefs = SqlitePreferences::Open(":memory:");
    } else {
        const std::string dir =
            options.dataDir.empty() ? SqlitePreferences::DefaultDataDir(kGameDataName) : options.dataDir;
        prefs = SqlitePreferences::OpenInDir(dir);
    }
    engine->SetService<IPreferences>(prefs);

    auto input = std::make_shared<ScriptedInput>();
    engine->SetService<IInput>(input);
    engine->SetService<ScriptedInput>(input);

    auto audio = std::make_shared<NullAudioDevice>();
    engine->SetService<IAudioSystem>(audio);
    Engine* raw = engine.get();
    engine->AddPhaseHook(FramePhase::Render, [raw, audio] { audio->Update(raw->Clock().unscaledDeltaTime()); });
    auto app = std::make_shared<DesktopAppServices>(
        options.profile, DesktopAppServices::DefaultApplicationId,
        options.headless ? DesktopAppServices::Mode::Recorded : DesktopAppServices::Mode::System);
    engine->SetService<IAppServices>(app);
    engine->SetService<DesktopAppServices>(app);

    auto web = std::make_shared<CurlWebClient>();
    engine->SetService<IWebClient>(web);
    auto reach = std::make_shared<SystemReachability>();
    if (options.networkReachable) reach->SetOverride(options.networkReachable);
    engine->SetService<IReachability>(reach);
    engine->SetService<SystemReachability>(reach);

    // UI: widgets are hit-tested on a screen of the render settings' size (1280x720 until
    // a window says otherwise), and the input feed delivers clicks before the frame's updates.
    RenderSettings::Of(*engine);
    engine->SetService<UISystem>(std::make_shared<UISystem>(*engine));
    UIInputSystem::Install(*engine);
    return engine;
}
