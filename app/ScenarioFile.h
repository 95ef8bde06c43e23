// Scenario files: the JSON scripts that drive a headless run step by step,
// checked whole before anything runs, and the paths their steps name.
#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "core/IAppServices.h"
#include "core/IInput.h"
#include "core/IPreferences.h"
#include "core/Json.h"

// A path into the running game: a component type ("gameManager") or an object
// path from the scene root ("/Canvas/Pause"), then ".name" and "[i]" steps.
struct ScenarioPath {
    struct Segment {
        std::string name;  // empty for an index
        size_t index = 0;
        bool IsIndex() const { return name.empty(); }
    };
    std::string text;
    bool objectRoot = false;  // root is an object path, else a type name
    std::string root;
    std::vector<Segment> segments;

    // Empty on success, else why the text is not a path.
    static std::string Parse(const std::string& text, ScenarioPath& out);
    // "Type.Operation", as a press names the operation its button is bound to.
    bool IsTypeAndOperation() const {
        return !objectRoot && segments.size() == 1 && !segments.front().IsIndex();
    }
};

struct ScenarioStep {
    enum class Verb { Run, Frames, Call, Press, Click, Key, Axis, Network, Set, Snapshot, Ad, Screenshot };
    Verb verb = Verb::Frames;
    std::string at;        // JSON pointer of the step in its file, "/steps/3"
    double seconds = 0.0;  // run
    int frames = 0;        // frames
    ScenarioPath path;     // call, press, click, set
    Json arg;              // call, press: the argument (null: none); set: the value
    ::Key key = ::Key::Escape;
    bool down = true;                // key
    std::string name;                // axis name; snapshot label; screenshot name
    float value = 0.0f;              // axis
    bool reachable = true;           // network
    std::vector<std::string> watch;  // snapshot: extra paths
    std::string adAction;            // ad: "reward", "close", "click", "fill-on", "fill-off"

    static const char* VerbName(Verb verb);
};

// The sandbox ad network of a run. Without an "ads" section a run has no fill, so a
// script that ignores ads never meets one.
struct ScenarioAds {
    bool fill = false;
    std::optional<double> latency;  // unscaled seconds; unset: the ads.sandboxLatency setting
};

struct ScenarioFile {
    std::string start;  // empty: the first scene of the build list
    std::vector<PrefEntry> prefs;
    bool network = true;
    ScenarioAds ads;
    PlatformProfile profile = PlatformProfile::Device;
    std::vector<std::string> watch;
    std::vector<ScenarioStep> steps;

    // A whole step longer than this is taken for a typing slip rather than left to run for days.
    static constexpr double kMaxStepSeconds = 3600.0;
    // And a whole script longer than this, for a loop of steps left to run for days.
    static constexpr double kMaxTotalSeconds = 24 * 3600.0;

    struct Error {
        std::string file;
        std::string at;  // JSON pointer, "/" for the whole document
        std::string reason;
        std::string Message() const { return file + ": at " + at + ": " + reason; }
    };

    // Parse and check; on failure `error` is set and the result is empty.
    static ScenarioFile Parse(const std::string& text, const std::string& file, Error& error);
    static ScenarioFile Load(const std::string& path, Error& error);
};

// A scene of the game's own scenes folder, by name ("GamePlay"), never a path to elsewhere
// (empty stands for the first scene of the build list). Scenario files and the command line both name scenes
// this way.
bool IsSceneName(const std::string& name);

// Key names as scenario files write them: "Escape", "C", "1".."6", "Space", "W"...
bool ParseKeyName(const std::string& name, ::Key& out);
