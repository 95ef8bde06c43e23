// Screenshots of headless runs: renders the engine's frame offscreen and saves it as
// DIR/NAME.png, on request and every few seconds, so a person can see what a run showed.
#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>

class Engine;
class OffscreenRenderer;

class ScreenshotRecorder {
public:
    // Every shot taken, or refused for lack of a GPU (path null), is reported here.
    using Listener = std::function<void(const std::string& name, const std::optional<std::string>& path)>;

    ScreenshotRecorder(Engine& engine, std::string dir);
    ~ScreenshotRecorder();
    ScreenshotRecorder(const ScreenshotRecorder&) = delete;
    ScreenshotRecorder& operator=(const ScreenshotRecorder&) = delete;

    // A name becomes a file name inside the folder: letters, digits, '-', '_' and '.'
    // only, not starting with '.', at most 100 characters; anything else could leave it.
    static bool IsSafeName(const std::string& name);

    // Renders now and writes DIR/name.png. The path written, or none when nothing can
    // render here (said once in the log) or the file cannot be written (logged).
    std::optional<std::string> Take(const std::string& name);
    // A shot every `seconds` of unscaled time at the end of the render step, named
    // "shot-0001", "shot-0002", ... Zero or less stops them.
    void Every(double seconds);
    void SetListener(Listener listener) { listener_ = std::move(listener); }
    // Whether an offscreen context exists or can be made; tries once.
    bool Available();
    const std::string& dir() const { return dir_; }
    OffscreenRenderer* renderer() { return renderer_.get(); }

private:
    Engine& engine_;
    std::string dir_;
    std::unique_ptr<OffscreenRenderer> renderer_;
    bool tried_ = false;
    int hook_ = 0;
    double every_ = 0.0;
    double nextAt_ = 0.0;
    int counter_ = 0;
    Listener listener_;
};
