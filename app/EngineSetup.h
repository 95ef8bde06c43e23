// Wiring of an engine with its real backends, shared by the game executable,
// the runners and the tests. Only app/ knows every backend.
#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/Engine.h"
#include "core/IAppServices.h"

struct EngineOptions {
    // Headless: null audio device, scripted input, recorded app services.
    bool headless = true;
    // Preferences file folder; empty with memoryPrefs false: the user's data folder.
    std::string dataDir;
    bool memoryPrefs = false;
    // False: a commit of the preferences file outlives a crash of the process but not a power
    // cut (SQLite's synchronous=NORMAL), and no commit waits for the disk. For runs that play
    // by themselves; a player's game keeps every commit through a power cut.
    bool durablePrefs = true;
    PlatformProfile profile = PlatformProfile::Device;
    std::string assetsDir;                 // empty: the game's own assets folder
    std::optional<bool> networkReachable;  // headless override of reachability
    // "NAME=VALUE" overrides of assets/settings.json for this run.
    std::vector<std::string> settingOverrides;
};

// The game's folder name under the user's data folder.
inline constexpr const char* kGameDataName = "mission-drive";

// Finds the assets folder: $GAME_ASSETS, next to the executable's source tree, or the build's source tree.
std::string DefaultAssetsDir();

// Builds an engine with every service set up; the engine becomes the current one.
// Headless, the frame's Audio system runs the null device and no Render system is bound.
std::unique_ptr<Engine> CreateEngine(const EngineOptions& options);

class IAudioSystem;
// A real sound device in place of the null one: the audio service and the frame's Audio
// system both move to it.
void UseAudioDevice(Engine& engine, std::shared_ptr<IAudioSystem> device);
// `draw` becomes the frame's Render system, in place of any drawing bound before.
void UseRenderer(Engine& engine, std::function<void()> draw);
