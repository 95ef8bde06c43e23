// The scenario runner: plays the game headless at a fixed 60 frames per
// second, one step at a time, and reports what happened. `game script` and the
// end-to-end tests share it, so a scenario file and a C++ test drive the game
// through exactly the same calls.
#pragma once
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/ScenarioFile.h"
#include "core/Engine.h"
#include "core/Log.h"
#include "platform/render/ScreenshotRecorder.h"

struct ScenarioOptions {
    std::string start;             // empty: the first scene of the build list
    std::vector<PrefEntry> prefs;  // written before the start scene loads
    bool network = true;           // internet reachable at start
    ScenarioAds ads;               // the sandbox ad network: no fill unless asked for
    PlatformProfile profile = PlatformProfile::Device;
    std::vector<std::string> watch;  // read by every snapshot
    // Where the preferences live. Empty: a fresh temporary folder, removed when
    // the scenario ends. memoryPrefs: in memory, no folder at all.
    std::string dataDir;
    bool memoryPrefs = false;
    bool durablePrefs = true;  // see EngineOptions::durablePrefs
    std::string assetsDir;     // empty: the game's own assets
    // Scenes from outside the assets folder (tests' fixtures), by name and file, added to
    // the build list before the start.
    std::vector<std::pair<std::string, std::string>> extraScenes;
    // "NAME=VALUE" overrides of assets/settings.json for this run.
    std::vector<std::string> settingOverrides;
    // Screenshots (offscreen, PNG): the folder they go to, and a shot every so many
    // seconds when above 0. Without a folder, "screenshot" steps write to ./screenshots.
    std::string screenshotDir;
    double screenshotEvery = 0.0;
    // The report keeps at most this many entries in each of its lists (log, events,
    // snapshots); later ones are counted in "dropped", so a day-long run stays small.
    size_t maxReportEntries = 20000;

    static ScenarioOptions From(const ScenarioFile& file);
};

class Scenario {
public:
    static constexpr float kFrameTime = 1.0f / 60.0f;

    explicit Scenario(ScenarioOptions options);
    ~Scenario();
    Scenario(const Scenario&) = delete;
    Scenario& operator=(const Scenario&) = delete;

    Engine& engine() { return *engine_; }
    // Why the start scene did not load; empty when it did. Steps still run
    // (on an empty scene), but the report is not ok.
    const std::string& StartError() const { return startError_; }
    // The preferences folder of this run (empty for in-memory preferences).
    const std::string& DataDir() const { return dataDir_; }

    // The steps. Each returns why it failed, empty when it ran; the first
    // failure is kept for the report. Steps that take no time run between two
    // frames.
    std::string Run(double seconds);  // whole frames until `seconds` of unscaled time
    std::string Frames(int frames);
    std::string Call(const std::string& path, const Json& arg = nullptr);
    std::string Press(const std::string& path, const Json& arg = nullptr);
    std::string Click(const std::string& objectPath);
    std::string Key(::Key key, bool down);
    std::string Axis(const std::string& name, float value);
    std::string Network(bool reachable);
    std::string Set(const std::string& path, const Json& value);
    // Acts on the ad on the screen or on the sandbox's fill: "reward", "close",
    // "click", "fill-on", "fill-off".
    std::string Ad(const std::string& action);
    Json Snapshot(const std::string& label, const std::vector<std::string>& extraWatch = {});
    // Renders the frame offscreen into the screenshot folder as NAME.png and reports it as an
    // event {"kind": "screenshot", "name", "path"}; the path is null where nothing can render,
    // and the step still runs.
    std::string Screenshot(const std::string& name);
    // One step as read from a file.
    std::string RunStep(const ScenarioStep& step);

    // Reads a path: the value, or why it does not resolve.
    struct Resolved {
        bool ok = false;
        Json value;
        std::string reason;
    };
    Resolved Resolve(const std::string& path);

    // The game asked to quit: no further frames run.
    bool QuitRequested() const;
    bool Ok() const { return startError_.empty() && failed_.is_null(); }
    int StepsRun() const { return stepsRun_; }

    // Events from elsewhere (ads, analytics): polled after every frame and every
    // step, each appended event gets the frame it was seen in.
    using EventSource = std::function<void(std::vector<Json>& out)>;
    void AddEventSource(EventSource source) { eventSources_.push_back(std::move(source)); }

    // The report so far.
    Json Report() const;
    // Takes the "end" snapshot (once) and returns the report.
    Json Finish();

private:
    std::string Record(ScenarioStep::Verb verb, const std::string& at, std::string reason);
    std::string DoRun(int frames);
    std::string DoCall(const ScenarioPath& path, const Json& arg);
    std::string DoPress(const ScenarioPath& path, const Json& arg);
    std::string DoClick(const ScenarioPath& path);
    std::string DoSet(const ScenarioPath& path, const Json& value);
    std::string DoKey(::Key key, bool down);
    std::string DoAxis(const std::string& name, float value);
    std::string DoNetwork(bool reachable);
    std::string DoAd(const std::string& action);
    void WatchAds();
    Json DoSnapshot(const std::string& label, const std::vector<std::string>& extraWatch);
    // Walks `count` segments of the path (all of them when count is -1).
    std::string Walk(const ScenarioPath& path, int count, Cursor& out);
    void PollEvents();
    void AddEvent(Json event);
    ScreenshotRecorder& Screenshots();

    // Declared first so that it is removed last, once the store is closed.
    struct TempFolder;
    std::unique_ptr<TempFolder> tempFolder_;
    LogCapture log_;
    ScenarioOptions options_;
    std::string dataDir_;
    std::unique_ptr<Engine> engine_;
    std::string startError_;
    int sceneListener_ = 0;
    size_t appEventsSeen_ = 0;
    size_t adRecordsSeen_ = 0;
    size_t analyticsSeen_ = 0;
    size_t noticesSeen_ = 0;
    std::vector<EventSource> eventSources_;
    Json snapshots_ = Json::array();
    Json events_ = Json::array();
    Json failed_;  // null while every step ran
    size_t eventsDropped_ = 0;
    size_t snapshotsDropped_ = 0;
    int stepsRun_ = 0;
    bool finished_ = false;
    std::unique_ptr<ScreenshotRecorder> screenshots_;
};

// `game script FILE [--data-dir DIR] [--set NAME=VALUE]...`: runs the file, prints the
// report to `out` and messages to `err`. Exit code 0: every step ran; 1: a step failed or
// the start scene did not load; 2: the file is missing or malformed.
// Screenshots as `--screenshot-dir` and `--screenshot-every` give them.
int RunScenarioFile(const std::string& file, const std::string& dataDir, std::FILE* out, std::FILE* err,
                    const std::vector<std::string>& settingOverrides = {},
                    const std::string& screenshotDir = {}, double screenshotEvery = 0.0);
