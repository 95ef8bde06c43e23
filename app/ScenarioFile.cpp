// Reading and checking scenario files. Everything about a file's shape is
// checked here, before the game starts, so that a slip in a script is a
// message with its place rather than a half-run; names of types, objects,
// fields and operations are looked up only when their step runs, since the
// objects they name come and go with the scenes.
#include "app/ScenarioFile.h"

#include <cctype>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <limits>
#include <sstream>
#include <utility>

#include "core/CheckedFile.h"
#include "core/FieldCodec.h"
#include "core/JsonText.h"
#include "core/TypeRegistry.h"
#include "platform/render/ScreenshotRecorder.h"

namespace {

// Digits are left out here and allowed by IsNameChar, so "a1" is a name and "1a" is not. The cast
// to unsigned char is needed because std::isalpha has undefined behaviour for a negative char,
// which a byte of UTF-8 text can be.
bool IsNameStart(char c) {
    return std::isalpha(static_cast<unsigned char>(c)) || c == '_';
}
bool IsNameChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

// Walks a parsed document keeping the JSON pointer of the current place; the
// first failure wins, and every check after it is a no-op.
class Checker {
public:
    // The caller's error doubles as the failure flag: an empty reason means that nothing has
    // failed yet. It must therefore start with an empty reason and outlive the checker, and a
    // reason given to Fail must not be empty.
    explicit Checker(ScenarioFile::Error& error) : error_(error) {}

    bool Failed() const { return !error_.reason.empty(); }
    // Builds the place from the segments pushed so far: "steps", "3", "arg" gives "/steps/3/arg".
    // With nothing pushed the answer is "/", which stands for the whole document. Each segment is
    // escaped, so a key that holds a slash stays one segment.
    std::string Place() const {
        std::string p;
        for (auto& s : pointer_) p += "/" + EscapeJsonPointerSegment(s);
        return p.empty() ? "/" : p;
    }
    // The place is copied at the moment of failure, before the At and Beside objects of the caller
    // unwind. That is why a check can write return c.Fail(...) and still report the innermost
    // position.
    void Fail(const std::string& reason) {
        if (Failed()) return;
        error_.at = Place();
        error_.reason = reason;
    }
    void Push(std::string segment) { pointer_.push_back(std::move(segment)); }
    void Pop() { pointer_.pop_back(); }
    const std::string& Back() const { return pointer_.back(); }

private:
    ScenarioFile::Error& error_;
    std::vector<std::string> pointer_;
};

// Scope guard for one level of the document: the segment is pushed on entry and popped on any way
// out, early returns included. Nested guards must end in reverse order, which block scope gives
// for free.
struct At {
    Checker& c;
    At(Checker& checker, std::string segment) : c(checker) { c.Push(std::move(segment)); }
    ~At() { c.Pop(); }
};

// A key beside the current one: a step's "arg" next to its verb.
struct Beside {
    Checker& c;
    std::string saved;
    // Swaps the last segment for a neighbouring key and puts the old one back at the end of the
    // scope: inside "/steps/3/axis" it makes the place "/steps/3/value". The stack must not be
    // empty, so this belongs inside an At, whose own Pop then removes the restored segment.
    Beside(Checker& checker, std::string key) : c(checker), saved(checker.Back()) {
        c.Pop();
        c.Push(std::move(key));
    }
    ~Beside() {
        c.Pop();
        c.Push(saved);
    }
};

// On a wrong type out keeps its old value; an empty text is stored before it is refused. Callers
// therefore rely on the returned flag, or on the checker's state, and not on out.
bool ExpectString(Checker& c, const Json& j, std::string& out, bool allowEmpty = false) {
    if (!j.is_string()) {
        c.Fail("expected a text, got " + JsonTypeName(j));
        return false;
    }
    out = j.get<std::string>();
    if (!allowEmpty && out.empty()) {
        c.Fail("expected a text that is not empty");
        return false;
    }
    return true;
}

bool ExpectBool(Checker& c, const Json& j, bool& out) {
    if (!j.is_boolean()) {
        c.Fail("expected true or false, got " + JsonTypeName(j));
        return false;
    }
    out = j.get<bool>();
    return true;
}

// Checks the form of a path only. Whether its type, object or field exists is found out when the
// step or the snapshot resolves it.
bool ExpectPath(Checker& c, const Json& j, ScenarioPath& out) {
    std::string text;
    if (!ExpectString(c, j, text)) return false;
    if (auto err = ScenarioPath::Parse(text, out); !err.empty()) {
        c.Fail(err);
        return false;
    }
    return true;
}

// Each entry is parsed to prove it is a path, but its text is what is kept, to be parsed again
// when a snapshot resolves it. The loop stops at the first bad entry, with its position in the
// place, as "/watch/1"; repeated paths are kept.
bool ExpectPathList(Checker& c, const Json& j, std::vector<std::string>& out) {
    if (!j.is_array()) {
        c.Fail("expected a list of paths, got " + JsonTypeName(j));
        return false;
    }
    for (size_t i = 0; i < j.size(); ++i) {
        At at(c, std::to_string(i));
        ScenarioPath p;
        if (!ExpectPath(c, j[i], p)) return false;
        out.push_back(p.text);
    }
    return true;
}

bool IsAdAction(const std::string& action) {
    for (const char* a : {"reward", "close", "click", "fill-on", "fill-off"})
        if (action == a) return true;
    return false;
}

// The one table that ties verb names to the enum. ParseStep, VerbList and VerbName all read it, so
// a new verb needs an entry here, or scripts cannot name it and messages show it as "?".
const std::vector<std::pair<const char*, ScenarioStep::Verb>>& Verbs() {
    using V = ScenarioStep::Verb;
    static const std::vector<std::pair<const char*, V>> verbs = {
        {"run", V::Run},     {"frames", V::Frames},     {"call", V::Call}, {"press", V::Press},
        {"click", V::Click}, {"key", V::Key},           {"axis", V::Axis}, {"network", V::Network},
        {"set", V::Set},     {"snapshot", V::Snapshot}, {"ad", V::Ad},     {"screenshot", V::Screenshot},
    };
    return verbs;
}

std::string VerbList() {
    std::string s;
    for (auto& [name, verb] : Verbs()) s += std::string(s.empty() ? "" : ", ") + name;
    return s;
}

// The keys a step of each verb may carry besides the verb itself.
std::vector<std::string> ExtraKeys(ScenarioStep::Verb verb) {
    using V = ScenarioStep::Verb;
    // A verb that takes no other key falls to the default, and ParseStep then refuses anything
    // beside it. A new optional key must be listed here as well as read in ParseStep.
    switch (verb) {
        case V::Call:
        case V::Press:
            return {"arg"};
        case V::Key:
            return {"down"};
        case V::Axis:
        case V::Set:
            return {"value"};
        case V::Snapshot:
            return {"watch"};
        default:
            return {};
    }
}

// Works in three passes: find the single verb, refuse keys that do not go with it, then check the
// verb's value and fill the matching fields of step. Failure is left in the checker, so the caller
// has to ask c.Failed() before using step.
void ParseStep(Checker& c, const Json& j, ScenarioStep& step) {
    using V = ScenarioStep::Verb;
    if (!j.is_object()) {
        c.Fail("expected a step object such as {\"run\": 1.5}, got " + JsonTypeName(j));
        return;
    }
    const char* verbName = nullptr;
    // Goes through the verb table rather than the object's keys, so two verbs in one step are
    // noticed whatever their order in the file. {"run": 1, "click": "/A"} is refused instead of
    // one of them being dropped without a word.
    for (auto& [name, verb] : Verbs()) {
        if (!j.contains(name)) continue;
        if (verbName) {
            c.Fail(std::string("a step has one verb, this one has both '") + verbName + "' and '" + name +
                   "'");
            return;
        }
        verbName = name;
        step.verb = verb;
    }
    if (!verbName) {
        c.Fail("a step needs one of the verbs " + VerbList() +
               (j.empty() ? "" : " (got '" + j.begin().key() + "')"));
        return;
    }
    // A misspelt option would otherwise be ignored and its default used: {"key": "W", "dwon":
    // false} would press the key instead of releasing it. The place reported is that of the
    // unknown key.
    const auto extras = ExtraKeys(step.verb);
    for (auto it = j.begin(); it != j.end(); ++it) {
        if (it.key() == verbName) continue;
        bool known = false;
        for (auto& e : extras) known = known || e == it.key();
        if (!known) {
            At at(c, it.key());
            c.Fail("unknown key '" + it.key() + "' in a '" + verbName + "' step");
            return;
        }
    }

    const Json& v = j[verbName];
    // From here on the place ends in the verb, as "/steps/3/run". Keys beside the verb need a
    // Beside guard to be reported under their own name.
    At at(c, verbName);
    switch (step.verb) {
        case V::Run:
            if (!v.is_number()) return c.Fail("expected seconds (a number), got " + JsonTypeName(v));
            step.seconds = v.get<double>();
            if (!std::isfinite(step.seconds) || step.seconds < 0.0)
                return c.Fail("seconds must not be negative");
            if (step.seconds > ScenarioFile::kMaxStepSeconds)
                return c.Fail("a step runs at most " + std::to_string(int(ScenarioFile::kMaxStepSeconds)) +
                              " s");
            break;
        case V::Frames: {
            if (!v.is_number_integer())
                return c.Fail("expected a whole number of frames, got " + JsonTypeName(v));
            // A JSON integer may be unsigned and too large for int64_t, where a plain conversion
            // could turn it negative and give the wrong message. Such a value is pinned to
            // INT64_MAX, so the upper limit below refuses it.
            const int64_t n = v.is_number_unsigned() && v.get<uint64_t>() > uint64_t(INT64_MAX)
                                  ? INT64_MAX
                                  : v.get<int64_t>();
            if (n < 0) return c.Fail("the number of frames must not be negative");
            // The same hour as for a run step, counted in frames: 3600 s * 60 = 216000. The check
            // comes before the cast to int, which therefore cannot overflow.
            if (n > static_cast<int64_t>(ScenarioFile::kMaxStepSeconds * 60))
                return c.Fail("a step runs at most " +
                              std::to_string(int(ScenarioFile::kMaxStepSeconds * 60)) + " frames");
            step.frames = static_cast<int>(n);
            break;
        }
        case V::Call:
        case V::Press:
            if (!ExpectPath(c, v, step.path)) return;
            // A path must end in a name, since that last name is the operation:
            // "gameManager.Pause" passes, while "gameManager" alone and "gameManager.items[0]" do
            // not.
            if (step.path.segments.empty() || step.path.segments.back().IsIndex())
                return c.Fail("expected a path that ends in an operation, such as \"gameManager.Pause\"");
            if (step.verb == V::Press && !step.path.IsTypeAndOperation())
                return c.Fail("expected a component type and an operation, such as \"gameManager.Resume\"");
            if (j.contains("arg")) {
                step.arg = j["arg"];
                // In a step a null arg means that no argument was given, so a null written in the
                // file could not be told from a missing one. It is refused rather than treated as
                // absent.
                if (step.arg.is_null()) {
                    Beside a(c, "arg");
                    return c.Fail("an argument cannot be null; leave \"arg\" out for none");
                }
            }
            break;
        case V::Click:
            if (!ExpectPath(c, v, step.path)) return;
            // A click names an object and nothing inside it: "/Canvas/Menu/PlayButton" passes,
            // "/Canvas/Menu/PlayButton.active" and "gameManager" do not.
            if (!step.path.objectRoot || !step.path.segments.empty())
                return c.Fail("expected the object path of a button, such as \"/Canvas/Menu/PlayButton\"");
            break;
        case V::Key:
            if (!v.is_string()) return c.Fail("expected a key name, got " + JsonTypeName(v));
            if (!ParseKeyName(v.get<std::string>(), step.key))
                return c.Fail("unknown key '" + v.get<std::string>() +
                              "' (keys: Escape, C, 1 to 6, Space, W, A, S, D, Up, Down, Left, Right, Return, "
                              "LeftShift)");
            // Without "down" the step keeps its default of true, a press. Releasing the key takes
            // a step of its own with "down": false.
            if (j.contains("down")) {
                Beside a(c, "down");
                ExpectBool(c, j["down"], step.down);
            }
            break;
        case V::Axis: {
            if (!ExpectString(c, v, step.name)) return;
            // A misspelt axis would read 0 all run long and the scenario would pass unmoved.
            if (step.name != "Horizontal" && step.name != "Vertical" && step.name != "Mouse X" &&
                step.name != "Mouse Y")
                return c.Fail("no axis '" + step.name + "' (Horizontal, Vertical, Mouse X or Mouse Y)");
            // Placed ahead of the check for presence, so that a missing value is reported at
            // ".../value" too, where the author has to add it.
            Beside a(c, "value");
            if (!j.contains("value")) return c.Fail("an 'axis' step needs a \"value\" from -1 to 1");
            const Json& value = j["value"];
            if (!value.is_number()) return c.Fail("expected a number, got " + JsonTypeName(value));
            const double d = value.get<double>();
            if (!std::isfinite(d) || d < -1.0 || d > 1.0) return c.Fail("an axis value lies from -1 to 1");
            step.value = static_cast<float>(d);
            break;
        }
        case V::Network:
            ExpectBool(c, v, step.reachable);
            break;
        case V::Set:
            if (!ExpectPath(c, v, step.path)) return;
            if (step.path.segments.empty())
                return c.Fail("expected a path to a value, such as \"gameManager.IsLastCutScene\"");
            if (!j.contains("value")) {
                Beside a(c, "value");
                return c.Fail("a 'set' step needs a \"value\"");
            }
            // Any JSON value is accepted here, null included, because the type wanted depends on
            // the field. The field's own setter judges it when the step runs.
            step.arg = j["value"];
            break;
        case V::Snapshot:
            if (!ExpectString(c, v, step.name)) return;
            if (j.contains("watch")) {
                Beside a(c, "watch");
                ExpectPathList(c, j["watch"], step.watch);
            }
            break;
        case V::Screenshot:
            if (!ExpectString(c, v, step.name)) return;
            // The name becomes a file name in the screenshot folder: nothing that could leave it.
            if (!ScreenshotRecorder::IsSafeName(step.name))
                return c.Fail(
                    "a screenshot name is letters, digits, '-', '_' and '.' (not starting with '.'), "
                    "at most 100 characters");
            break;
        case V::Ad:
            if (!ExpectString(c, v, step.adAction)) return;
            if (!IsAdAction(step.adAction))
                return c.Fail("unknown ad action '" + step.adAction +
                              "' (ad actions: reward, close, click, fill-on, fill-off)");
            break;
    }
}

void ParseAds(Checker& c, const Json& j, ScenarioAds& out) {
    if (!j.is_object())
        return c.Fail("expected an object such as {\"fill\": true, \"latency\": 0.5}, got " +
                      JsonTypeName(j));
    // Writing an "ads" section at all turns fill on, even an empty one: {} and {"latency": 0.5}
    // both give ads, and only "fill": false turns them off again. Without the section the default
    // of no fill stands.
    out.fill = true;
    for (auto it = j.begin(); it != j.end() && !c.Failed(); ++it) {
        At at(c, it.key());
        if (it.key() == "fill") {
            ExpectBool(c, it.value(), out.fill);
        } else if (it.key() == "latency") {
            const Json& v = it.value();
            if (!v.is_number()) return c.Fail("expected seconds (a number), got " + JsonTypeName(v));
            const double d = v.get<double>();
            if (!std::isfinite(d) || d < 0.0 || d > ScenarioFile::kMaxStepSeconds)
                return c.Fail("the latency lies from 0 to " +
                              std::to_string(int(ScenarioFile::kMaxStepSeconds)) + " s");
            out.latency = d;
        } else {
            return c.Fail("unknown key '" + it.key() + "' (the ads section has fill and latency)");
        }
    }
}

// The game time a step runs for; a frame is a sixtieth of a second.
double StepSeconds(const ScenarioStep& step) {
    // Only run and frames steps advance the clock; the other verbs count as no time. 90 frames
    // count as 90 / 60.0 = 1.5 s towards the limit on the whole script.
    if (step.verb == ScenarioStep::Verb::Run) return step.seconds;
    if (step.verb == ScenarioStep::Verb::Frames) return step.frames / 60.0;
    return 0.0;
}

// The way a number is written decides the type of the entry: 3 is stored as an int, 3.0 and 3e0 as
// floats. Code that reads the entry as the other type may not find it, so the spelling in the
// script matters.
void ParsePrefs(Checker& c, const Json& j, std::vector<PrefEntry>& out) {
    if (!j.is_object()) return c.Fail("expected an object of saved entries, got " + JsonTypeName(j));
    for (auto it = j.begin(); it != j.end(); ++it) {
        At at(c, it.key());
        if (it.key().empty()) return c.Fail("a saved entry needs a name");
        const Json& v = it.value();
        PrefEntry e;
        e.key = it.key();
        if (v.is_number_integer()) {
            // Unsigned and signed integers are compared separately, as reading a large unsigned
            // one as int64_t first could wrap it into range. Accepted values run from -2147483648
            // to 2147483647, which makes the cast below exact.
            if (v.is_number_unsigned() ? v.get<uint64_t>() > uint64_t(INT32_MAX)
                                       : (v.get<int64_t>() < INT32_MIN || v.get<int64_t>() > INT32_MAX))
                return c.Fail("an int entry holds a 32-bit signed number");
            e.type = PrefEntry::Type::Int;
            e.intValue = static_cast<int32_t>(v.get<int64_t>());
        } else if (v.is_number_float()) {
            const double d = v.get<double>();
            // Checked as a double, before the conversion: 1e39 is a fine double but lies beyond
            // the largest float, about 3.4e38.
            if (!std::isfinite(d) || std::fabs(d) > std::numeric_limits<float>::max())
                return c.Fail("a float entry holds a number within the range of a float");
            e.type = PrefEntry::Type::Float;
            e.floatValue = static_cast<float>(d);
        } else {
            return c.Fail(
                "expected a number (whole: an int entry; with a fraction or exponent: a float entry), got " +
                JsonTypeName(v));
        }
        out.push_back(e);
    }
}

}  // namespace

// ---------------------------------------------------------------- paths

std::string ScenarioPath::Parse(const std::string& text, ScenarioPath& out) {
    // The result is cleared first, so nothing of an earlier path survives. On failure out may hold
    // the parts read so far; the returned reason tells whether it may be used.
    // "gameManager.items[2].name" gives the root "gameManager" and the segments items, [2] and
    // name.
    out = ScenarioPath();
    out.text = text;
    if (text.empty()) return "a path cannot be empty";
    size_t i = 0;
    if (text[0] == '/') {
        out.objectRoot = true;
        // Object names may hold spaces and other marks, but not the path's own separators.
        while (i < text.size() && text[i] != '.' && text[i] != '[') ++i;
        out.root = text.substr(0, i);
        // Refuses "/", "/Canvas/" and "/A//B", where a name between the slashes is missing. The
        // text begins with a slash here, so root has at least one character and back() is valid.
        if (out.root == "/" || out.root.back() == '/' || out.root.find("//") != std::string::npos)
            return "'" + text + "': an object path names every object from the scene root, as /Canvas/Pause";
    } else {
        if (!IsNameStart(text[0]))
            return "'" + text + "': a path starts with a component type or with an object path (/A/B)";
        while (i < text.size() && IsNameChar(text[i])) ++i;
        out.root = text.substr(0, i);
    }
    // Each turn reads one whole segment and leaves i on the character after it, so segments follow
    // each other without a gap. An object path followed directly by "." or "[" enters here the
    // same way as a type name.
    while (i < text.size()) {
        Segment seg;
        if (text[i] == '.') {
            const size_t start = ++i;
            if (i >= text.size() || !IsNameStart(text[i]))
                return "'" + text + "': expected a name after '.' at character " + std::to_string(start + 1);
            while (i < text.size() && IsNameChar(text[i])) ++i;
            seg.name = text.substr(start, i - start);
        } else if (text[i] == '[') {
            const size_t start = ++i;
            while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) ++i;
            // At least one digit, the closing bracket and no more than nine digits are required.
            // The limit keeps the number at 999999999 or less, so std::stoul cannot throw for
            // being out of range.
            if (i == start || i >= text.size() || text[i] != ']' || i - start > 9)
                return "'" + text + "': expected a list position such as [0] at character " +
                       std::to_string(start);
            seg.index = std::stoul(text.substr(start, i - start));
            ++i;
        } else {
            return "'" + text + "': unexpected '" + std::string(1, text[i]) + "' at character " +
                   std::to_string(i + 1);
        }
        out.segments.push_back(std::move(seg));
    }
    return {};
}

// ---------------------------------------------------------------- steps and files

const char* ScenarioStep::VerbName(Verb verb) {
    for (auto& [name, v] : Verbs())
        if (v == verb) return name;
    return "?";
}

// An empty name passes, as it stands for the first scene. The test for ".." is a plain search, so
// a name such as "a..b" is refused too.
bool IsSceneName(const std::string& name) {
    return name.find_first_of("/\\") == std::string::npos && name.find("..") == std::string::npos;
}

// The match is exact, upper and lower case included: "Space" is known and "space" is not. On an
// unknown name out is left as it was.
bool ParseKeyName(const std::string& name, ::Key& out) {
    static const std::vector<std::pair<const char*, ::Key>> names = {
        {"1", Key::Alpha1},
        {"2", Key::Alpha2},
        {"3", Key::Alpha3},
        {"4", Key::Alpha4},
        {"5", Key::Alpha5},
        {"6", Key::Alpha6},
        {"C", Key::C},
        {"Space", Key::Space},
        {"Escape", Key::Escape},
        {"W", Key::W},
        {"A", Key::A},
        {"S", Key::S},
        {"D", Key::D},
        {"Up", Key::Up},
        {"Down", Key::Down},
        {"Left", Key::Left},
        {"Right", Key::Right},
        {"Return", Key::Return},
        {"LeftShift", Key::LeftShift},
    };
    for (auto& [n, k] : names)
        if (name == n) {
            out = k;
            return true;
        }
    return false;
}

ScenarioFile ScenarioFile::Parse(const std::string& text, const std::string& file, Error& error) {
    // The reason is cleared here, and an empty reason is what callers take for success. The place
    // starts as "/" for failures that concern the whole document.
    error = Error{file, "/", ""};
    Json doc;
    if (JsonText::Error e; !JsonText::Parse(text, doc, e)) {
        error.at = e.Place();
        error.reason = e.reason;
        return {};
    }
    ScenarioFile out;
    Checker c(error);
    if (!doc.is_object()) {
        c.Fail("a scenario is an object with \"steps\", got " + JsonTypeName(doc));
        return {};
    }
    // Keys may come in any order, and a missing one leaves the default of ScenarioFile. The loop
    // stops at the first failure, so a report names one problem at a time.
    for (auto it = doc.begin(); it != doc.end() && !c.Failed(); ++it) {
        const std::string& key = it.key();
        const Json& v = it.value();
        At at(c, key);
        if (key == "start") {
            // A scene of the game's own scenes folder, by name: never a path to elsewhere.
            if (ExpectString(c, v, out.start) && !IsSceneName(out.start))
                c.Fail("expected a scene name such as \"GamePlay\", not a path");
        } else if (key == "prefs") {
            ParsePrefs(c, v, out.prefs);
        } else if (key == "network") {
            ExpectBool(c, v, out.network);
        } else if (key == "ads") {
            ParseAds(c, v, out.ads);
        } else if (key == "profile") {
            std::string p;
            if (!ExpectString(c, v, p)) break;
            if (p == "device")
                out.profile = PlatformProfile::Device;
            else if (p == "editor")
                out.profile = PlatformProfile::Editor;
            else
                c.Fail("expected \"device\" or \"editor\", got '" + p + "'");
        } else if (key == "watch") {
            ExpectPathList(c, v, out.watch);
        } else if (key == "steps") {
            if (!v.is_array()) {
                c.Fail("expected a list of steps, got " + JsonTypeName(v));
                break;
            }
            double total = 0.0;
            for (size_t i = 0; i < v.size() && !c.Failed(); ++i) {
                At step(c, std::to_string(i));
                ScenarioStep s;
                // Taken while the place is still "/steps/N", before ParseStep goes deeper. The
                // runner puts this text into its report when the step fails during the run.
                s.at = c.Place();
                ParseStep(c, v[i], s);
                if (c.Failed()) break;
                total += StepSeconds(s);
                // The sum may reach the limit but not pass it: 24 run steps of 3600 s make exactly
                // 86400 s and are accepted, and one more frame is refused at the step that adds
                // it.
                if (total > ScenarioFile::kMaxTotalSeconds) {
                    At verb(c, ScenarioStep::VerbName(s.verb));
                    c.Fail("the steps run at most " + std::to_string(int(ScenarioFile::kMaxTotalSeconds)) +
                           " s of game time in all; this one brings them to " +
                           std::to_string(int64_t(total)) + " s");
                }
                out.steps.push_back(std::move(s));
            }
        } else {
            c.Fail("unknown key '" + key +
                   "' (a scenario has start, prefs, network, ads, profile, watch and steps)");
        }
    }
    if (!c.Failed() && !doc.contains("steps"))
        c.Fail("a scenario needs \"steps\" (a list, which may be empty)");
    // A step or section parsed before the failure is thrown away, so a caller gets either a whole
    // scenario or an empty one.
    if (c.Failed()) return {};
    return out;
}

// Reads the text with a size limit and hands it to Parse. Both stages report through the same
// Error, so a caller has one thing to check whether the file could not be read or did not make
// sense.
ScenarioFile ScenarioFile::Load(const std::string& path, Error& error) {
    std::string text, reason;
    if (!CheckedFile::ReadText(path, CheckedFile::kScenarioBytes, text, reason)) {
        // The reason already starts with the file's name.
        error = Error{path, "/", reason.substr(std::min(reason.size(), path.size() + 2))};
        return {};
    }
    return Parse(text, path, error);
}
