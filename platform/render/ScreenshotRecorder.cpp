// Offscreen screenshots to PNG files.
#include "platform/render/ScreenshotRecorder.h"

#include <cstdio>
#include <filesystem>

#include "core/Engine.h"
#include "core/Log.h"
#include "platform/render/OffscreenRenderer.h"

// Renders the engine's frame into a PNG under dir_, on a direct call or from a render-phase hook
// that goes through the same Take. The offscreen renderer is made on first need, and a failure is
// remembered as well as a success. The hook captures this object, so the destructor removes it,
// and the engine has to outlive the recorder.
ScreenshotRecorder::ScreenshotRecorder(Engine& engine, std::string dir)
    : engine_(engine), dir_(std::move(dir)) {}

ScreenshotRecorder::~ScreenshotRecorder() {
    if (hook_) engine_.RemovePhaseHook(hook_);
}

bool ScreenshotRecorder::IsSafeName(const std::string& name) {
    // Refusing a leading dot also refuses "..", and slashes fail the character test below.
    if (name.empty() || name.size() > 100 || name[0] == '.') return false;
    for (char c : name) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                        c == '-' || c == '_' || c == '.';
        if (!ok) return false;
    }
    return true;
}

bool ScreenshotRecorder::Available() {
    if (!tried_) {
        tried_ = true;
        std::string error;
        renderer_ = OffscreenRenderer::Create(error);
        if (!renderer_)
            Log::Info("Render: no offscreen rendering (" + error + "); screenshots are not taken");
    }
    return renderer_ != nullptr;
}

std::optional<std::string> ScreenshotRecorder::Take(const std::string& name) {
    std::optional<std::string> written;
    if (!IsSafeName(name)) {
        Log::Error("Render: a screenshot name is letters, digits, '-', '_' and '.', not '" + name + "'");
    } else if (Available()) {
        std::error_code ec;
        std::filesystem::create_directories(dir_, ec);
        const std::string path = (std::filesystem::path(dir_) / (name + ".png")).string();
        std::string error;
        if (renderer_->SavePng(engine_, path, error)) {
            written = path;
        } else {
            Log::Error("Render: screenshot '" + name + "' not saved: " + error);
        }
    }
    // Runs for every outcome: a rejected name or a failed save is reported too, with no path.
    if (listener_) listener_(name, written);
    return written;
}

void ScreenshotRecorder::Every(double seconds) {
    every_ = seconds;
    if (hook_) {
        engine_.RemovePhaseHook(hook_);
        hook_ = 0;
    }
    if (seconds <= 0.0) return;
    nextAt_ = engine_.Clock().realtimeSinceStartup() + seconds;
    // Late in the render step, so the shot shows the frame the rest of the step drew.
    hook_ = engine_.AddPhaseHook(
        FramePhase::Render,
        [this] {
            const double now = engine_.Clock().realtimeSinceStartup();
            // With shots every 2 seconds, one due at 10 and a frame at 15, this takes a single
            // shot and the loop below moves nextAt_ through 12 and 14 to 16.
            if (now + 1e-9 < nextAt_) return;
            // Catch up without a burst of shots after a long frame.
            while (nextAt_ <= now + 1e-9) nextAt_ += every_;
            char name[32];
            // Every does not reset counter_, so a restarted series goes on numbering instead of
            // overwriting this recorder's earlier shots.
            std::snprintf(name, sizeof name, "shot-%04d", ++counter_);
            Take(name);
        },
        1000);
}
