// Headless play: load, step, report.
#include "app/HeadlessRunner.h"

#include <cstdio>

#include "core/IAppServices.h"
#include "core/Log.h"
#include "core/RunStart.h"
#include "core/RuntimeNotices.h"
#include "platform/render/ScreenshotRecorder.h"

// Builds an engine, starts a run in the requested scene and steps it 1/60 s at a time, so game
// time follows the frame count and not the wall clock. A start error is logged and gives 1; any
// run that starts gives 0, even when the game quits early.
int RunHeadless(const EngineOptions& options, const HeadlessRunOptions& run) {
    auto engine = CreateEngine(options);
    // Until a window draws them over the game, the player reads the runtime's notices here.
    for (const std::string& notice : RuntimeNotices::Of(*engine).Current())
        std::printf("notice: %s\n", notice.c_str());
    if (const std::string err = StartRun(*engine, run.scene); !err.empty()) {
        Log::Error(err);
        return 1;
    }
    // Asked of the engine because run.scene may be empty.
    const std::string scene = engine->ActiveScene();
    // Added after StartRun, so it reports only later loads.
    engine->AddSceneLoadedListener([](const std::string& name) { Log::Info("scene loaded: " + name); });
    std::printf("loaded scene '%s': %zu objects\n", scene.c_str(), engine->ObjectCount());
    std::unique_ptr<ScreenshotRecorder> shots;
    if (!run.screenshotDir.empty() && run.screenshotEvery > 0.0) {
        shots = std::make_unique<ScreenshotRecorder>(*engine, run.screenshotDir);
        shots->Every(run.screenshotEvery);
    }
    // Rounds to the nearest frame: 0.99 s is 59.4 + 0.5, cut to 59.
    const int frames = static_cast<int>(run.seconds * 60.0 + 0.5);
    for (int i = 0; i < frames; ++i) {
        engine->Step(1.0f / 60.0f);
        // A quit ends the loop early, so the report below reads the clock instead of `frames`.
        if (auto* app = engine->App(); app && app->QuitRequested()) break;
    }
    std::printf("ran %lld frames (%.2f s of game time); scene '%s' with %zu objects\n",
                static_cast<long long>(engine->Clock().frameCount()), engine->Clock().time(),
                engine->ActiveScene().c_str(), engine->ObjectCount());
    shots.reset();  // before the engine it hooks into
    return 0;
}
