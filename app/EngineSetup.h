// Wiring of an engine with its real backends, shared by the game executable,
// the runners and the tests. Only app/ knows every backend.
#pragma once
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
std::unique_ptr<Engine> CreateEngine(const EngineOptions& options);
