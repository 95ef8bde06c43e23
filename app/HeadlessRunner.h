// The headless runner: starts a scene and steps fixed frames as fast as the
// machine allows, printing what loaded.
#pragma once
#include <string>

#include "app/EngineSetup.h"

struct HeadlessRunOptions {
    std::string scene;     // empty: the first scene of the build list
    double seconds = 3.0;  // of game time at 60 frames per second
    // Offscreen screenshots: the folder, and a shot every so many seconds (0: none).
    std::string screenshotDir;
    double screenshotEvery = 0.0;
};

int RunHeadless(const EngineOptions& options, const HeadlessRunOptions& run);
