// Builds engines for the game, the runners and the tests.
#include "app/EngineSetup.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include "core/Animator.h"
#include "core/Audio.h"
#include "core/AudioSource.h"
#include "core/CheckedFile.h"
#include "core/IAdNetworkSdk.h"
#include "core/IAnalyticsSdk.h"
#include "core/IInput.h"
#include "core/INavigation.h"
#include "core/Log.h"
#include "core/Render.h"
#include "core/RuntimeNotices.h"
#include "core/Settings.h"
#include "core/TypeRegistry.h"
#include "core/UISystem.h"
#include "platform/ads/JsonLinesAnalytics.h"
#include "platform/ads/SandboxAdNetwork.h"
#include "platform/audio/NullAudioDevice.h"
#include "platform/audio/SoundSynth.h"
#include "platform/audio/WavFile.h"
#include "platform/image/ImageDecoder.h"
#include "platform/input/ScriptedInput.h"
#include "platform/model/GltfLoader.h"
#ifdef __EMSCRIPTEN__
#include "platform/navigation/WebNavigation.h"
#else
#include "platform/navigation/RecastNavigation.h"
#endif
#include "platform/physics/BulletPhysics.h"
#include "platform/storage/MirroredPreferences.h"
#include "platform/storage/SqlitePreferences.h"
#include "platform/tween/Tween.h"
#include "platform/ui/UIInputSystem.h"
#ifdef __EMSCRIPTEN__
#include "platform/storage/WebSavedData.h"
#include "platform/system/WebAppServices.h"
#include "platform/web/WebFetchClient.h"
#else
#include "platform/system/DesktopAppServices.h"
#include "platform/web/CurlWebClient.h"
#include "platform/web/SystemReachability.h"
#endif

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

namespace {
// Clips named in scene files: "synth:<sound>" (or "synth:<sound>_<take>") from the sound
// synthesizer, anything else a WAV file under the assets folder of the running engine.
// Scene data names files inside the assets folder only: no absolute paths, no "..".
// Returns the full path, or empty with the reason in error.
std::string AssetFilePath(const Engine& engine, const char* what, const std::string& name,
                          std::string& error) {
    const std::filesystem::path relative(name);
    bool escapes = name.empty() || relative.is_absolute() || relative.has_root_name();
    for (const auto& part : relative) escapes = escapes || part == "..";
    if (escapes) {
        error = std::string("a") + (what[0] == 'i' ? "n " : " ") + what +
                " file is a path inside the assets folder, not '" + name + "'";
        return {};
    }
    return (std::filesystem::path(engine.AssetsDir()) / relative).string();
}

// soundCache: the folder of synthesised clips kept between runs; empty: none.
std::shared_ptr<AudioClip> LoadSceneClip(const Engine& engine, const std::string& name,
                                         const std::string& soundCache, std::string& error) {
    constexpr std::string_view kSynth = "synth:";
    if (name.rfind(kSynth, 0) == 0) {
        std::string sound = name.substr(kSynth.size());
        int take = 0;
        const auto& names = SoundSynth::Names();
        const bool known = std::find(names.begin(), names.end(), sound) != names.end();
        if (!known && sound.find('_') != std::string::npos) {
            const size_t cut = sound.rfind('_');
            const std::string digits = sound.substr(cut + 1);
            const bool number = !digits.empty() && digits.size() < 4 &&
                                digits.find_first_not_of("0123456789") == std::string::npos;
            if (number) {
                take = std::stoi(digits);
                sound.resize(cut);
            }
        }
        auto clip = take < SoundSynth::kVariants ? SoundSynth::MakeCached(sound, take, soundCache) : nullptr;
        if (!clip) error = "no synthesized sound '" + name.substr(kSynth.size()) + "'";
        return clip;
    }
    const std::string path = AssetFilePath(engine, "clip", name, error);
    return path.empty() ? nullptr : WavFile::Load(path, &error);
}

// A model file named by a scene: read whole through the checked open, then checked itself.
std::shared_ptr<const Model> LoadSceneModel(const Engine& engine, const std::string& name,
                                            std::string& error) {
    const std::string path = AssetFilePath(engine, "model", name, error);
    if (path.empty()) return nullptr;
    ModelLoadLimits limits;
    limits.maxBytes = CheckedFile::kModelBytes;
    std::vector<uint8_t> bytes;
    if (!CheckedFile::ReadBytes(path, limits.maxBytes, bytes, error)) return nullptr;
    LoadedModel loaded = GltfLoader::Load(bytes, limits, name);
    if (!loaded.model) {
        error = path + ": " + loaded.error;
        return nullptr;
    }
    return loaded.model;
}

std::shared_ptr<Sprite> LoadSceneSprite(const Engine& engine, const std::string& name, std::string& error) {
    const std::string path = AssetFilePath(engine, "image", name, error);
    if (path.empty()) return nullptr;
    // Shipped images pass the same size limits as downloaded ones.
    std::vector<uint8_t> bytes;
    if (!CheckedFile::ReadBytes(path, CheckedFile::kImageBytes, bytes, error)) return nullptr;
    ImageDecodeLimits limits;
    limits.maxBytes = CheckedFile::kImageBytes;
    limits.maxPixels = 4096 * 4096;
    DecodedImage decoded = ImageDecoder::Decode(bytes, limits, name);
    if (!decoded.texture) {
        error = path + ": " + decoded.error;
        return nullptr;
    }
    auto sprite = Sprite::FromTexture(decoded.texture);
    sprite->name = name;
    return sprite;
}
}  // namespace

void UseAudioDevice(Engine& engine, std::shared_ptr<IAudioSystem> device) {
    engine.SetService<IAudioSystem>(device);
    engine.UnbindSystem(FrameSystem::Audio);
    // The mixer follows real time: a paused game's menus still sound.
    engine.BindSystem(FrameSystem::Audio, [raw = &engine, audio = std::move(device)] {
        audio->Update(raw->Clock().unscaledDeltaTime());
    });
}

void UseRenderer(Engine& engine, std::function<void()> draw) {
    engine.UnbindSystem(FrameSystem::Render);
    engine.BindSystem(FrameSystem::Render, std::move(draw));
}

std::unique_ptr<Engine> CreateEngine(const EngineOptions& options) {
    StaticResets::RunAll();
    auto engine = std::make_unique<Engine>();
    engine->SetAssetsDir(options.assetsDir.empty() ? DefaultAssetsDir() : options.assetsDir);
    Settings& settings = Settings::Of(*engine);
    if (std::string err = settings.LoadFile(engine->AssetsDir() + "/settings.json"); !err.empty())
        Log::Error(err);
    for (const std::string& assignment : options.settingOverrides)
        if (std::string err = settings.Override(assignment); !err.empty()) Log::Error(err);

    std::shared_ptr<IPreferences> prefs;
    std::string dataDir;  // stays empty for in-memory preferences
    if (options.memoryPrefs) {
        prefs = SqlitePreferences::Open(":memory:");
    } else {
        dataDir =
            options.dataDir.empty() ? SqlitePreferences::DefaultDataDir(kGameDataName) : options.dataDir;
        auto store = SqlitePreferences::OpenInDir(
            dataDir, options.durablePrefs ? SqlitePreferences::Sync::Full : SqlitePreferences::Sync::Normal);
        // The run's log lives beside its saved progress; the terminal keeps only what matters.
        Log::SetFile(dataDir + "/game.log");
        if (store && !store->Notice().empty()) RuntimeNotices::Of(*engine).Post(store->Notice());
        // A disk that fills during play is told to the player, not only to the log.
        if (store)
            store->SetNoticeSink(
                [raw = engine.get()](const std::string& text) { RuntimeNotices::Of(*raw).Post(text); });
#ifdef __EMSCRIPTEN__
        // The data folder lives in memory mirrored to IndexedDB: a frame that wrote copies it out.
        prefs = std::make_shared<MirroredPreferences>(std::move(store), &WebSavedData::Mirror);
#else
        prefs = std::move(store);
#endif
    }
    engine->SetService<IPreferences>(prefs);

    // Ads: our sandbox network on the engine's clock; analytics beside the saved data
    // (in memory only when the preferences are).
    SandboxAdNetwork::Options adOptions;
    adOptions.fill = settings.AdsSandboxFill();
    adOptions.latency = settings.AdsSandboxLatency();
    auto ads = SandboxAdNetwork::Install(*engine, adOptions);
    engine->SetService<IAdNetworkSdk>(ads);
    engine->SetService<SandboxAdNetwork>(ads);
    auto analytics = std::make_shared<JsonLinesAnalytics>(dataDir);
    engine->SetService<IAnalyticsSdk>(analytics);
    engine->SetService<JsonLinesAnalytics>(analytics);

    auto input = std::make_shared<ScriptedInput>();
    engine->SetService<IInput>(input);
    engine->SetService<ScriptedInput>(input);

    UseAudioDevice(*engine, std::make_shared<NullAudioDevice>());
    Engine* raw = engine.get();
#ifdef __EMSCRIPTEN__
    // The browser: its own tab for addresses, its fetch for requests, its online flag.
    engine->SetService<IAppServices>(std::make_shared<WebAppServices>(options.profile));
    engine->SetService<IWebClient>(std::make_shared<WebFetchClient>());
    engine->SetService<IReachability>(std::make_shared<WebReachability>());
#else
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
#endif

    // Synthesised sounds are kept beside the saved data, so only a first run makes them.
    const std::string soundCache = dataDir.empty() ? std::string() : dataDir + "/sound-cache";
    AudioClips::SetLoader(*engine, [raw, soundCache](const std::string& name, std::string& error) {
        return LoadSceneClip(*raw, name, soundCache, error);
    });
    SpriteFiles::SetLoader(*engine, [raw](const std::string& name, std::string& error) {
        return LoadSceneSprite(*raw, name, error);
    });
    ModelFiles::SetLoader(*engine, [raw](const std::string& name, std::string& error) {
        return LoadSceneModel(*raw, name, error);
    });

    // Animation controllers in the animation step, tweens after the per-frame calls.
    AnimationSystem::Install(*engine);
    TweenSystem::Install(*engine);

    // UI: widgets are hit-tested on a screen of the render settings' size (1280x720 until
    // a window says otherwise), and the input feed delivers clicks before the frame's updates.
    // The screen a headless run lays out and draws at (a window sets its own).
    RenderSettings::Of(*engine).SetScreenSize(static_cast<int>(settings.RenderScreenWidth()),
                                              static_cast<int>(settings.RenderScreenHeight()));
    engine->SetService<UISystem>(std::make_shared<UISystem>(*engine));
    UIInputSystem::Install(*engine);

    // Navigation: each scene's "navmesh" section builds its mesh (the browser loads its bake);
    // the crowd moves agents after Update.
#ifdef __EMSCRIPTEN__
    auto navigation = std::make_shared<WebNavigation>(*engine);
#else
    auto navigation = std::make_shared<RecastNavigation>(*engine);
#endif
    engine->SetService<INavigation>(navigation);
    engine->BindSystem(FrameSystem::Navigation,
                       [raw, nav = navigation.get()] { nav->Update(raw->Clock().deltaTime()); });

    // Physics: the Bullet world steps itself at every fixed step of the frame.
    auto physics = std::make_shared<BulletPhysics>(*engine);
    engine->SetService<IPhysicsWorld>(physics);
    engine->SetService<BulletPhysics>(physics);
    engine->BindSystem(FrameSystem::Physics,
                       [raw, world = physics.get()] { world->Step(raw->Clock().fixedDeltaTime()); });
    engine->BindSystem(FrameSystem::SteppedPoses, [world = physics.get()] { world->ShowSteppedPoses(); });
    engine->BindSystem(FrameSystem::ShownPoses, [raw, world = physics.get()] {
        world->ShowPosesBetweenSteps(raw->Clock().fixedStepFraction());
    });
    return engine;
}
