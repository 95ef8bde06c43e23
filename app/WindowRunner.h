// Windowed play: an SDL2 window with the OpenGL renderer, keyboard, mouse, touch and
// game controllers, the car's on-screen controls, audio through SDL, and the F1 inspector.
#pragma once
#include <string>

#include "app/EngineSetup.h"
#include "app/HeadlessRunner.h"

struct WindowRunOptions {
    std::string scene;     // empty: the first scene of the build list
    double seconds = 0.0;  // above 0: close after this much game time at 60 frames a second (tests)
    int width = 1280;      // the window's first size, in window units
    int height = 720;
    bool inspector = false;  // start with the F1 inspector open
    // Pictures of the window as the player sees it (inspector included), every so many seconds.
    std::string screenshotDir;
    double screenshotEvery = 0.0;
};

// The exit code of the run, or kNoWindow (with the reason) when no window can be
// opened here; the caller then plays headless.
inline constexpr int kNoWindow = -1;
int RunWindowed(const EngineOptions& options, const WindowRunOptions& run, std::string& whyNoWindow);

// The UI's screen for a window: the window scaled so that the 1280 x 720 reference
// layout fits inside it, keeping the window's shape.
glm::ivec2 UiScreenFor(glm::ivec2 windowPixels);
