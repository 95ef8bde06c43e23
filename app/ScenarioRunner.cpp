// The scenario runner: engine set-up for a scripted run, the steps, path
// resolution through reflection, snapshots, events and the report.
#include "app/ScenarioRunner.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <glm/vec3.hpp>
#include <utility>

#include "app/EngineSetup.h"
#include "core/Animator.h"
#include "core/Audio.h"
#include "core/FieldCodec.h"
#include "core/IAdNetworkSdk.h"
#include "core/IAppServices.h"
#include "core/IPreferences.h"
#include "core/RunStart.h"
#include "core/RuntimeNotices.h"
#include "core/Transform.h"
#include "core/UI.h"
#include "core/UISystem.h"
#include "platform/ads/JsonLinesAnalytics.h"
#include "platform/ads/SandboxAdNetwork.h"
#include "platform/input/ScriptedInput.h"
#ifndef __EMSCRIPTEN__
#include "platform/system/DesktopAppServices.h"
#include "platform/web/SystemReachability.h"
#endif

namespace {

// Floats reach the report as the shortest text that reads back as the same
// float, so a stored -10.5 shows as -10.5 and 0.1f as 0.1, not 0.10000000149.
double ShortFloat(double d) {
    if (!std::isfinite(d)) return d;
    const float f = static_cast<float>(d);
    // A value that changes on the way through float was never a float, so shortening it would lose
    // digits. 0.1 as a double stays as it is, while 0.1f widened to a double goes on to the loop.
    if (static_cast<double>(f) != d) return d;  // a real double: keep it
    char buf[32];
    // Tries 6 to 9 significant digits and takes the first text that reads back as the same float;
    // nine are enough for any 32-bit float. For 0.1f the first try prints "0.1", which reads back
    // equal, so the result is the double 0.1.
    for (int precision = 6; precision <= 9; ++precision) {
        std::snprintf(buf, sizeof buf, "%.*g", precision, static_cast<double>(f));
        if (std::strtof(buf, nullptr) == f) return std::strtod(buf, nullptr);
    }
    return d;
}

// Goes down through arrays and objects and changes the value in place. Integers, texts, booleans
// and null are left alone.
void ShortenFloats(Json& j) {
    if (j.is_number_float()) {
        j = ShortFloat(j.get<double>());
    } else if (j.is_structured()) {
        for (auto& e : j) ShortenFloats(e);
    }
}

// Takes the noise of adding up frame times out of a report: a sixtieth of a second shows as
// 0.016667.
double Microseconds(double seconds) {
    return std::round(seconds * 1e6) / 1e6;
}

Json Vec3(const glm::vec3& v) {
    Json a = Json::array({v.x, v.y, v.z});
    ShortenFloats(a);
    return a;
}

// The coordinates are written as they are read, so [1, 2, "x"] leaves two of them changed in out.
// Callers pass a local vector and apply it only when the returned reason is empty.
std::string ReadVec3(const Json& j, glm::vec3& out) {
    if (!j.is_array() || j.size() != 3) return "expected [x, y, z], got " + JsonTypeName(j);
    for (size_t i = 0; i < 3; ++i) {
        if (!j[i].is_number()) return "expected [x, y, z] of numbers, got " + JsonTypeName(j[i]) + " inside";
        out[static_cast<int>(i)] = j[i].get<float>();
    }
    return {};
}

// A field's own loader writes its errors with a place that means nothing here.
std::string CleanLoadError(std::string err) {
    // Only this exact prefix is removed; a message in another form passes unchanged. DoSet then
    // puts the path of the step in front.
    const std::string prefix = "value: at /: ";
    if (err.rfind(prefix, 0) == 0) err.erase(0, prefix.size());
    return err;
}

// Returns the property's value as read now, together with a setter when it can be written; an
// unknown name gives a cursor of kind Invalid, which Walk takes as a sign to look further. The
// setters hold the bare object pointer, so a cursor has to be used before the game runs on and may
// destroy the object.
Cursor ObjectProperty(GameObject* go, const std::string& name) {
    Cursor c;
    if (name == "active") {
        c = Cursor::OfValue(go->activeSelf());
        c.set = [go](const Json& j) -> std::string {
            if (!j.is_boolean()) return "expected true or false, got " + JsonTypeName(j);
            go->SetActive(j.get<bool>());
            return {};
        };
    } else if (name == "activeInHierarchy") {
        // No setter: the value follows from the object and its parents, so a script changes
        // "active" on one of them instead. DoSet reports this property as one that cannot be
        // written.
        c = Cursor::OfValue(go->activeInHierarchy());
    } else if (name == "name") {
        c = Cursor::OfValue(go->name);
        c.set = [go](const Json& j) -> std::string {
            if (!j.is_string()) return "expected a text, got " + JsonTypeName(j);
            go->name = j.get<std::string>();
            return {};
        };
    } else if (name == "tag") {
        c = Cursor::OfValue(go->tag());
        c.set = [go](const Json& j) -> std::string {
            if (!j.is_string()) return "expected a text, got " + JsonTypeName(j);
            go->SetTag(j.get<std::string>());
            return {};
        };
    } else if (name == "layer") {
        c = Cursor::OfValue(go->layer);
        c.set = [go](const Json& j) -> std::string {
            if (!j.is_number_integer()) return "expected a whole number, got " + JsonTypeName(j);
            go->layer = j.get<int>();
            return {};
        };
    } else if (name == "position") {
        c = Cursor::OfValue(Vec3(go->transform()->position()));
        c.set = [go](const Json& j) -> std::string {
            glm::vec3 v;
            if (auto err = ReadVec3(j, v); !err.empty()) return err;
            go->transform()->SetPosition(v);
            return {};
        };
    } else if (name == "localPosition") {
        c = Cursor::OfValue(Vec3(go->transform()->localPosition()));
        c.set = [go](const Json& j) -> std::string {
            glm::vec3 p = go->transform()->localPosition();
            std::string error = ReadVec3(j, p);
            if (error.empty()) go->transform()->SetLocalPosition(p);
            return error;
        };
    }
    return c;
}

// Shown in Walk's message for an unknown property. It is a hand-written copy of the names tested
// in ObjectProperty, so a property added there has to be added here.
constexpr const char* kObjectProperties =
    "active, activeInHierarchy, name, tag, layer, position, localPosition";

// Built-in properties of components that are not registered fields.
Cursor ComponentProperty(Component* comp, const std::string& name) {
    // Only a Behaviour has the flag. For any other component the cursor stays Invalid, and Walk
    // turns that into a message of its own.
    if (name == "enabled") {
        auto* b = dynamic_cast<Behaviour*>(comp);
        if (!b) return {};
        Cursor c = Cursor::OfValue(b->enabled());
        c.set = [b](const Json& j) -> std::string {
            if (!j.is_boolean()) return "expected true or false, got " + JsonTypeName(j);
            b->SetEnabled(j.get<bool>());
            return {};
        };
        return c;
    }
    if (name == "gameObject") return Cursor::OfObject(comp->gameObject());
    return {};
}

// Objects and components are reported by path, and as null once they are destroyed or unset, so a
// snapshot can show that a reference has gone. Plain values are copied before their floats are
// shortened, which leaves the cursor's own value as it was.
Json CursorValue(const Cursor& c) {
    switch (c.kind) {
        case Cursor::Kind::Object:
            return c.object && c.object->IsAlive() ? Json(c.object->Path()) : Json(nullptr);
        case Cursor::Kind::Component:
            // A component reads as a reference field does: its object's path.
            return c.component && c.component->IsAlive() && c.component->gameObject()
                       ? Json(c.component->gameObject()->Path())
                       : Json(nullptr);
        case Cursor::Kind::Invalid:
            return nullptr;
        default: {
            Json v = c.value;
            ShortenFloats(v);
            return v;
        }
    }
}

const char* KindName(const Cursor& c) {
    switch (c.kind) {
        case Cursor::Kind::Object:
            return "an object";
        case Cursor::Kind::Component:
            return "a component";
        case Cursor::Kind::Record:
            return "a record";
        case Cursor::Kind::List:
            return "a list";
        case Cursor::Kind::Value:
            return "a value";
        default:
            return "nothing";
    }
}

// Names the deepest part of an object path that exists, for a useful message.
std::string MissingObjectReason(Engine& engine, const std::string& path) {
    // Tests longer and longer prefixes of the path until one is missing. For "/Canvas/Menu/Play"
    // with a Canvas but no Menu, "/Canvas" is found, "/Canvas/Menu" is not, and the answer is that
    // object '/Canvas' has no child 'Menu'.
    std::string known;
    size_t pos = 0;
    while (true) {
        const size_t next = path.find('/', pos + 1);
        const std::string prefix = path.substr(0, next);
        if (!engine.FindByPath(prefix)) {
            const std::string child =
                path.substr(pos + 1, next == std::string::npos ? std::string::npos : next - pos - 1);
            return known.empty() ? "no object '" + child + "' at the scene root"
                                 : "object '" + known + "' has no child '" + child + "'";
        }
        known = prefix;
        if (next == std::string::npos) return "no object at '" + path + "'";
        pos = next;
    }
}

}  // namespace

// ---------------------------------------------------------------- set-up

struct Scenario::TempFolder {
    std::filesystem::path path;
    ~TempFolder() {
        // The error_code form of remove_all reports a failure through ec instead of throwing,
        // which a destructor must not do. A folder that cannot be deleted is left behind without a
        // message.
        std::error_code ec;
        if (!path.empty()) std::filesystem::remove_all(path, ec);
    }
};

// Copies what a scenario file says about the set-up. The steps are not among it, as the caller
// runs those one by one, and the remaining options keep their defaults until the caller fills them
// in.
ScenarioOptions ScenarioOptions::From(const ScenarioFile& file) {
    ScenarioOptions o;
    o.start = file.start;
    o.prefs = file.prefs;
    o.network = file.network;
    o.ads = file.ads;
    o.profile = file.profile;
    o.watch = file.watch;
    return o;
}

// The order matters: the engine is created first, then the ad settings, event sources and scene
// listener are put in place, then the preferences and extra scenes, and only then does the start
// scene load. What the start scene reads or causes is thus already prepared for and recorded.
Scenario::Scenario(ScenarioOptions options) : options_(std::move(options)) {
    log_.SetLimit(options_.maxReportEntries);
    Log::SetFrame(0);
    EngineOptions eo;
    eo.headless = true;
    eo.profile = options_.profile;
    eo.assetsDir = options_.assetsDir;
    eo.networkReachable = options_.network;
    eo.settingOverrides = options_.settingOverrides;
    eo.durablePrefs = options_.durablePrefs;
    // Three choices, in this order: preferences in memory, a folder the caller named, or a fresh
    // temporary folder for this run. Only the last is owned here and deleted with the scenario; a
    // named folder keeps its contents for a later run.
    if (options_.memoryPrefs) {
        eo.memoryPrefs = true;
    } else if (!options_.dataDir.empty()) {
        dataDir_ = options_.dataDir;
    } else {
        std::error_code ec;
        std::string templ =
            (std::filesystem::temp_directory_path(ec) / "mission-drive-scenario-XXXXXX").string();
        // mkdtemp replaces the XXXXXX in the buffer with a unique ending and creates the folder,
        // so templ holds the real name afterwards. If the system's temporary folder is unknown, ec
        // is set and mkdtemp is not reached; both failures end in preferences kept in memory.
        if (!ec && mkdtemp(templ.data())) {
            tempFolder_ = std::make_unique<TempFolder>();
            tempFolder_->path = templ;
            dataDir_ = templ;
        } else {
            Log::Error("scenario: no temporary folder for the preferences; keeping them in memory");
            eo.memoryPrefs = true;
        }
    }
    eo.dataDir = dataDir_;
    engine_ = CreateEngine(eo);
    if (auto* ads = engine_->GetService<SandboxAdNetwork>()) {
        ads->SetFill(options_.ads.fill);
        if (options_.ads.latency) ads->SetLatency(*options_.ads.latency);
    }
    WatchAds();

    sceneListener_ = engine_->AddSceneLoadedListener([this](const std::string& name) {
        AddEvent({{"kind", "scene"}, {"scene", name}});
    });
    // The recorder is created here only when regular pictures are wanted. Otherwise the first
    // Screenshot call or step creates it, and a run without pictures has none.
    if (options_.screenshotEvery > 0.0) Screenshots().Every(options_.screenshotEvery);

    // One commit for them all: written one by one, each would be a transaction (and a
    // sync) of its own, and a long list would take minutes before the first frame.
    IPreferences& prefs = engine_->Prefs();
    prefs.BeginFrame();
    for (const PrefEntry& e : options_.prefs) {
        if (e.type == PrefEntry::Type::Int)
            prefs.SetInt(e.key, e.intValue);
        else
            prefs.SetFloat(e.key, e.floatValue);
    }
    prefs.EndFrame();

    // Registered before StartRun, so the start option may name one of these scenes.
    for (const auto& [name, file] : options_.extraScenes) engine_->AddScene(name, file);
    // A start scene that fails to load does not throw. The reason is kept, Report() turns it into
    // a failure at "/start", and a caller should look at StartError() before running steps.
    startError_ = StartRun(*engine_, options_.start);
    PollEvents();
}

Scenario::~Scenario() {
    screenshots_.reset();  // it hooks into the engine
    // Ends the engine while the other members still exist. The temporary folder in particular is
    // deleted after this body, so it is not removed under an engine that may still use its
    // preferences there.
    engine_.reset();
}

bool Scenario::QuitRequested() const {
    const IAppServices* app = engine_->App();
    return app && app->QuitRequested();
}

// ---------------------------------------------------------------- events

void Scenario::AddEvent(Json event) {
    // Beyond the limit events are counted instead of stored, which keeps a long run's report
    // bounded. The first ones are kept, and Report() states how many were dropped.
    if (events_.size() >= options_.maxReportEntries) {
        ++eventsDropped_;
        return;
    }
    // An event that brings its own frame keeps it. Others get the clock's present frame, which is
    // right only because PollEvents runs after each frame.
    if (!event.contains("frame")) event["frame"] = engine_->Clock().frameCount();
    events_.push_back(std::move(event));
}

// Collects what is new since the last call from the application services, the added sources and
// the player notices. It may be called at any time and as often as needed, because counters
// remember how far each list was read and nothing is reported twice.
void Scenario::PollEvents() {
    if (const IAppServices* app = engine_->App()) {
        const auto& events = app->Events();
        for (; appEventsSeen_ < events.size(); ++appEventsSeen_) {
            const AppEvent& e = events[appEventsSeen_];
            if (e.kind == AppEvent::Kind::OpenUrl)
                AddEvent({{"kind", "url"}, {"url", e.detail}});
            else
                AddEvent({{"kind", "quit"}});
        }
    }
    for (auto& source : eventSources_) {
        // A source appends to a list of its own, and AddEvent then applies the limit and the frame
        // stamp. A source must keep track of what it has already handed over, as the two in
        // WatchAds do.
        std::vector<Json> fresh;
        source(fresh);
        for (auto& e : fresh) AddEvent(std::move(e));
    }
    // What the player was told (progress that cannot be saved, say).
    const auto& notices = RuntimeNotices::Of(*engine_).Current();
    for (; noticesSeen_ < notices.size(); ++noticesSeen_)
        AddEvent({{"kind", "notice"}, {"text", notices[noticesSeen_]}});
}

// ---------------------------------------------------------------- steps

std::string Scenario::Record(ScenarioStep::Verb verb, const std::string& at, std::string reason) {
    // Steps are numbered from 0 and counted even when they fail, so stepsRun_ is also the number
    // of steps tried. Polling comes before the failure is noted, so the events the step caused are
    // kept in both cases.
    const int index = stepsRun_++;
    PollEvents();
    // Only the first failure is kept, since later ones often follow from it. A caller that goes on
    // after a failed step still gets each step's own reason back, but the report stays failed.
    if (!reason.empty() && failed_.is_null()) {
        failed_ = {{"step", index}, {"verb", ScenarioStep::VerbName(verb)}, {"reason", reason}};
        if (!at.empty()) failed_["at"] = at;
    }
    return reason;
}

std::string Scenario::DoRun(int frames) {
    // A quit request is checked before each frame and ends the run early without an error: a
    // script that asks for 300 frames in a game that quits after 10 gets 10 and counts as passed.
    // Polling inside the loop gives each event the frame it happened in.
    for (int i = 0; i < frames && !QuitRequested(); ++i) {
        engine_->Step(kFrameTime);
        PollEvents();
    }
    return {};
}

namespace {
int FramesFor(double seconds) {
    // Written as a negated comparison so that NaN gives 0 as well, since any comparison with NaN
    // is false.
    if (!(seconds > 0.0)) return 0;
    // Whole frames until at least `seconds` have passed; the slack absorbs 2.5 * 60 landing a hair above 150.
    return static_cast<int>(std::ceil(seconds * 60.0 - 1e-6));
}

// Paths given through the C++ calls are checked like those of a file.
std::string ParseOrReason(const std::string& text, ScenarioPath& out) {
    return ScenarioPath::Parse(text, out);
}
}  // namespace

// Like the other public calls it does its work through a Do function and passes the result to
// Record once, which makes it one step of the report. The place is empty as there is no file, and
// a refused argument counts as a failed step too.
std::string Scenario::Run(double seconds) {
    using V = ScenarioStep::Verb;
    if (!std::isfinite(seconds) || seconds < 0.0) return Record(V::Run, "", "seconds must not be negative");
    return Record(V::Run, "", DoRun(FramesFor(seconds)));
}

std::string Scenario::Frames(int frames) {
    using V = ScenarioStep::Verb;
    if (frames < 0) return Record(V::Frames, "", "the number of frames must not be negative");
    return Record(V::Frames, "", DoRun(frames));
}

// A path that does not parse skips DoCall, yet is still recorded as a failed step. The reason
// returned is empty on success, the convention of all the step calls.
std::string Scenario::Call(const std::string& path, const Json& arg) {
    ScenarioPath p;
    std::string err = ParseOrReason(path, p);
    if (err.empty()) err = DoCall(p, arg);
    return Record(ScenarioStep::Verb::Call, "", err);
}

std::string Scenario::Press(const std::string& path, const Json& arg) {
    ScenarioPath p;
    std::string err = ParseOrReason(path, p);
    if (err.empty()) err = DoPress(p, arg);
    return Record(ScenarioStep::Verb::Press, "", err);
}

std::string Scenario::Click(const std::string& objectPath) {
    ScenarioPath p;
    std::string err = ParseOrReason(objectPath, p);
    if (err.empty()) err = DoClick(p);
    return Record(ScenarioStep::Verb::Click, "", err);
}

// No frame runs here. The game gets to act on the new key state in the frames that a later Run or
// Frames call steps through.
std::string Scenario::Key(::Key key, bool down) {
    return Record(ScenarioStep::Verb::Key, "", DoKey(key, down));
}

std::string Scenario::Axis(const std::string& name, float value) {
    return Record(ScenarioStep::Verb::Axis, "", DoAxis(name, value));
}

std::string Scenario::Network(bool reachable) {
    return Record(ScenarioStep::Verb::Network, "", DoNetwork(reachable));
}

std::string Scenario::DoKey(::Key key, bool down) {
    auto* input = engine_->GetService<ScriptedInput>();
    if (!input) return "this engine has no scripted input";
    input->SetKey(key, down);
    return {};
}

std::string Scenario::DoAxis(const std::string& name, float value) {
    auto* input = engine_->GetService<ScriptedInput>();
    if (!input) return "this engine has no scripted input";
    input->SetAxis(name, value);
    return {};
}

std::string Scenario::DoNetwork(bool reachable) {
#ifdef __EMSCRIPTEN__
    // The browser's online flag is the browser's own.
    (void)reachable;
    return "the browser's reachability cannot be overridden";
#else
    // The override needs the engine to use SystemReachability; with another service, or none, the
    // step fails instead of seeming to work.
    auto* reach = engine_->GetService<SystemReachability>();
    if (!reach) return "this engine's reachability cannot be overridden";
    reach->SetOverride(reachable);
    return {};
#endif
}

std::string Scenario::Ad(const std::string& action) {
    return Record(ScenarioStep::Verb::Ad, "", DoAd(action));
}

std::string Scenario::DoAd(const std::string& action) {
    auto* ads = engine_->GetService<SandboxAdNetwork>();
    if (!ads) return "this engine has no sandbox ad network";
    if (action == "reward") return ads->EarnReward();
    if (action == "close") return ads->Close();
    if (action == "click") return ads->Click();
    if (action == "fill-on" || action == "fill-off") {
        ads->SetFill(action == "fill-on");
        return {};
    }
    // A scenario file is refused for this while it is parsed. The check here serves callers of
    // Ad(), whose text has not been through the parser.
    return "unknown ad action '" + action + "' (ad actions: reward, close, click, fill-on, fill-off)";
}

// The sandbox's ad events and the analytics events join the report's events.
void Scenario::WatchAds() {
    // Registered once, in the constructor. The lambda looks the service up at each poll and adds
    // nothing when the engine has no sandbox network, so the run goes on with fewer events.
    AddEventSource([this](std::vector<Json>& out) {
        const auto* ads = engine_->GetService<SandboxAdNetwork>();
        if (!ads) return;
        const auto& records = ads->Records();
        // The position is kept in a member and not in the lambda, so each record is handed over
        // once however often the run polls.
        for (; adRecordsSeen_ < records.size(); ++adRecordsSeen_) {
            const auto& r = records[adRecordsSeen_];
            Json event = {
                {"kind", "ad"}, {"format", AdFormatName(r.format)}, {"action", r.action}, {"unit", r.unitId}};
            // Whether the player's consent let this request ask for personalised ads.
            if (r.action == "load") event["nonPersonalised"] = r.request.Extra("npa") == "1";
            out.push_back(std::move(event));
        }
    });
    AddEventSource([this](std::vector<Json>& out) {
        const auto* analytics = engine_->GetService<JsonLinesAnalytics>();
        if (!analytics) return;
        for (; analyticsSeen_ < analytics->EventCount(); ++analyticsSeen_) {
            const Json* e = analytics->EventAt(analyticsSeen_);
            // The counter moves on even when no entry comes back, so a gap does not stop the
            // reading.
            if (!e) continue;
            Json event = {{"kind", "analytics"}};
            // The fields of the analytics entry are merged in at the top level. If they include a
            // frame, AddEvent keeps that one instead of stamping its own.
            event.update(*e);
            out.push_back(std::move(event));
        }
    });
}

std::string Scenario::Set(const std::string& path, const Json& value) {
    ScenarioPath p;
    std::string err = ParseOrReason(path, p);
    if (err.empty()) err = DoSet(p, value);
    return Record(ScenarioStep::Verb::Set, "", err);
}

// The state is read before Record counts the step and polls. The snapshot is returned as well as
// stored, so a caller gets it even when the report is already full.
Json Scenario::Snapshot(const std::string& label, const std::vector<std::string>& extraWatch) {
    Json s = DoSnapshot(label, extraWatch);
    Record(ScenarioStep::Verb::Snapshot, "", "");
    return s;
}

// Creates the recorder on first use and returns the same one after that. Each picture it tells of
// becomes an event, with a null path when none was given, so a picture that was not written still
// shows in the report.
ScreenshotRecorder& Scenario::Screenshots() {
    if (!screenshots_) {
        screenshots_ = std::make_unique<ScreenshotRecorder>(
            *engine_, options_.screenshotDir.empty() ? std::string("screenshots") : options_.screenshotDir);
        screenshots_->SetListener([this](const std::string& name, const std::optional<std::string>& path) {
            AddEvent({{"kind", "screenshot"}, {"name", name}, {"path", path ? Json(*path) : Json(nullptr)}});
        });
    }
    return *screenshots_;
}

std::string Scenario::Screenshot(const std::string& name) {
    // A name given through C++ has not been checked by the file parser, and it becomes part of a
    // file name. The check stands before Screenshots(), so a refused name does not even create the
    // recorder.
    if (!ScreenshotRecorder::IsSafeName(name))
        return Record(ScenarioStep::Verb::Screenshot, "",
                      "a screenshot name is letters, digits, '-', '_' and '.'");
    Screenshots().Take(name);
    return Record(ScenarioStep::Verb::Screenshot, "", "");
}

// Runs one step of a parsed file. It uses the Do functions rather than the public calls, because
// those record a step themselves and it would be counted twice; the single Record at the end adds
// the step's place in the file.
std::string Scenario::RunStep(const ScenarioStep& step) {
    using V = ScenarioStep::Verb;
    std::string err;
    switch (step.verb) {
        case V::Run:
            err = DoRun(FramesFor(step.seconds));
            break;
        case V::Frames:
            err = DoRun(step.frames);
            break;
        case V::Call:
            err = DoCall(step.path, step.arg);
            break;
        case V::Press:
            err = DoPress(step.path, step.arg);
            break;
        case V::Click:
            err = DoClick(step.path);
            break;
        case V::Key:
            err = DoKey(step.key, step.down);
            break;
        case V::Axis:
            err = DoAxis(step.name, step.value);
            break;
        case V::Network:
            err = DoNetwork(step.reachable);
            break;
        case V::Set:
            err = DoSet(step.path, step.arg);
            break;
        case V::Snapshot:
            // The returned JSON is not needed here, since DoSnapshot has already stored it for the
            // report. A watched path that does not resolve is noted in the snapshot and does not
            // fail the step.
            DoSnapshot(step.name, step.watch);
            break;
        case V::Ad:
            err = DoAd(step.adAction);
            break;
        case V::Screenshot:
            if (ScreenshotRecorder::IsSafeName(step.name))
                Screenshots().Take(step.name);
            else
                err = "a screenshot name is letters, digits, '-', '_' and '.'";
            break;
    }
    return Record(step.verb, step.at, err);
}

// ---------------------------------------------------------------- paths

std::string Scenario::Walk(const ScenarioPath& path, int count, Cursor& cur) {
    Engine& engine = *engine_;
    // A negative count walks the whole path. DoCall passes one less than the number of segments to
    // stop before the operation's name, so for "gameManager.Pause" the count is 0 and the result
    // is the component itself.
    const size_t n = count < 0 ? path.segments.size() : static_cast<size_t>(count);
    // Holds the part of the path that cur stands for, so a message can say which piece was null or
    // of the wrong kind instead of quoting the whole path.
    std::string where = path.root;
    size_t i = 0;

    if (path.objectRoot) {
        GameObject* go = engine.FindByPath(path.root);
        if (!go) return MissingObjectReason(engine, path.root);
        cur = Cursor::OfObject(go);
    } else {
        const TypeInfo* type = TypeRegistry::Find(path.root);
        if (!type) return "'" + path.root + "' is not a component type (an object path starts with '/')";
        if (!type->isComponent) return "'" + path.root + "' is a record type, not a component";
        Component* live = nullptr;
        // A type with a static "instance" field is asked for that component first, so a path
        // reaches the same one the game's code uses. If it is unset or destroyed, the search falls
        // back to a live component of the type in the scene.
        if (const FieldInfo* inst = type->FindField("instance"); inst && inst->isStatic) {
            Cursor c = inst->cursor(nullptr);
            if (c.kind == Cursor::Kind::Component && c.component && c.component->IsAlive())
                live = c.component;
        }
        if (!live) live = engine.FindComponentByType(*type, false);
        if (live) {
            cur = Cursor::OfComponent(live);
        } else if (n > 0 && !path.segments[0].IsIndex()) {
            // Class-wide statics read without a live object.
            const FieldInfo* f = type->FindField(path.segments[0].name);
            // With no live component only a static field can be read, as it needs no object. For
            // the other names the second search, which takes in inactive objects, finds out
            // whether one exists but is hidden, so the message can tell the author to use its
            // object path.
            if (!f || !f->isStatic) {
                std::string reason = "no live " + type->name + " in scene '" + engine.ActiveScene() + "'";
                if (engine.FindComponentByType(*type, true))
                    reason += " (an inactive object holds one: name it by its object path)";
                return reason;
            }
            cur = f->cursor(nullptr);
            where += "." + f->name;
            // The first segment has been used up by the static field, so the loop starts at the
            // second.
            i = 1;
        } else {
            return "no live " + type->name + " in scene '" + engine.ActiveScene() + "'";
        }
    }

    // Each turn takes one segment and replaces cur with what it leads to. For
    // "/Player.position[0]" the cursor goes from the object to a value of three numbers and then
    // to the first of them. A break inside the switch means that out is ready; a segment that
    // leads nowhere returns its reason.
    for (; i < n; ++i) {
        const ScenarioPath::Segment& seg = path.segments[i];
        const std::string next = seg.IsIndex() ? "[" + std::to_string(seg.index) + "]" : "." + seg.name;
        Cursor out;
        switch (cur.kind) {
            case Cursor::Kind::Object: {
                GameObject* go = cur.object;
                // A reference held by a field may be unset, or its object destroyed since, so this
                // is checked before the pointer is used.
                if (!go || !go->IsAlive()) return "'" + where + "' is null (unset or destroyed)";
                if (seg.IsIndex()) return "'" + where + "' is an object, not a list";
                // Built-in properties are tried before component types, so "name" or "layer" is
                // read as a property even if a component type were called the same.
                out = ObjectProperty(go, seg.name);
                if (out.kind != Cursor::Kind::Invalid) break;
                if (Component* c = go->GetComponentByTypeName(seg.name)) {
                    out = Cursor::OfComponent(c);
                    break;
                }
                // Tells two mistakes apart: a real component type that this object lacks, and a
                // name that means nothing at all, for which the known properties are listed.
                if (const TypeInfo* t = TypeRegistry::Find(seg.name); t && t->isComponent)
                    return "object '" + go->Path() + "' has no " + seg.name + " component";
                return "object '" + go->Path() + "' has no property or component '" + seg.name +
                       "' (properties: " + kObjectProperties + ")";
            }
            case Cursor::Kind::Component: {
                Component* comp = cur.component;
                if (!comp || !comp->IsAlive()) return "'" + where + "' is null (unset or destroyed)";
                if (seg.IsIndex()) return "'" + where + "' is a component, not a list";
                const TypeInfo* type = comp->Type();
                const std::string typeName = type ? type->name : comp->TypeName();
                // Registered fields come first, ahead of the animator's "bool", the built-in
                // properties and those of the object. A field that shares a name with one of them
                // therefore hides it.
                if (const FieldInfo* f = type ? type->FindField(seg.name) : nullptr) {
                    out = f->cursor(comp);
                    break;
                }
                if (auto* animator = dynamic_cast<Animator*>(comp); animator && seg.name == "bool") {
                    // bool.NAME: a parameter of the animation controller.
                    if (i + 1 >= n || path.segments[i + 1].IsIndex())
                        return "'" + where + ".bool' needs a parameter name, as " + where + ".bool.IsFade";
                    // Takes the parameter name as well, so this branch uses two segments in one
                    // turn. The test above looks at n and not at the size of the path, which keeps
                    // the look-ahead inside the part the caller asked for.
                    const std::string& param = path.segments[++i].name;
                    if (!animator->controller || animator->controller->FindParameter(param) < 0)
                        return "the animation controller of '" + comp->gameObject()->Path() +
                               "' has no bool parameter '" + param + "'";
                    out = Cursor::OfValue(animator->GetBool(param));
                    out.set = [animator, param](const Json& j) -> std::string {
                        if (!j.is_boolean()) return "expected true or false, got " + JsonTypeName(j);
                        animator->SetBool(param, j.get<bool>());
                        return {};
                    };
                    cur = std::move(out);
                    where += ".bool." + param;
                    // Skips the common end of the loop: cur and where are already up to date, and
                    // next still holds only ".bool", which would be added a second time.
                    continue;
                }
                out = ComponentProperty(comp, seg.name);
                if (out.kind != Cursor::Kind::Invalid) break;
                if (seg.name == "enabled") return typeName + " has no enabled flag";
                // Falls back to the component's object, so "gameManager.position" reads the
                // position of the object that carries it, without the script having to know its
                // path.
                if (comp->gameObject()) out = ObjectProperty(comp->gameObject(), seg.name);
                if (out.kind != Cursor::Kind::Invalid) break;
                if (type && type->FindOp(seg.name))
                    return "'" + seg.name + "' is an operation of " + typeName +
                           ", not a value (a call step runs it)";
                return typeName + " has no field '" + seg.name + "'";
            }
            case Cursor::Kind::Record: {
                if (seg.IsIndex()) return "'" + where + "' is a record, not a list";
                const FieldInfo* f = cur.recordType ? cur.recordType->FindField(seg.name) : nullptr;
                if (!f || !cur.record)
                    return (cur.recordType ? cur.recordType->name : std::string("the record")) +
                           " has no field '" + seg.name + "'";
                out = f->cursor(cur.record);
                break;
            }
            case Cursor::Kind::List: {
                if (!seg.IsIndex()) return "'" + where + "' is a list; name an entry as [0]";
                // A list without a size function counts as empty. The bound is checked before at()
                // is called, so a position past the end becomes a message with the real number of
                // entries.
                const size_t size = cur.size ? cur.size() : 0;
                if (seg.index >= size)
                    return "'" + where + "' has " + std::to_string(size) + " entries, no [" +
                           std::to_string(seg.index) + "]";
                out = cur.at(seg.index);
                break;
            }
            case Cursor::Kind::Value: {
                // Inside a plain value (a vector's coordinates, a dumped call list): read only.
                const Json& v = cur.value;
                if (seg.IsIndex() && v.is_array() && seg.index < v.size()) {
                    // The cursor made here has no setter. One coordinate can be read, as in
                    // "/Player.position[0]", but a set step on it is refused; the whole position
                    // has to be written.
                    out = Cursor::OfValue(v[seg.index]);
                } else if (!seg.IsIndex() && v.is_object() && v.contains(seg.name)) {
                    out = Cursor::OfValue(v[seg.name]);
                } else {
                    return "'" + where + "' is " + JsonTypeName(v) + " with no '" +
                           next.substr(seg.IsIndex() ? 0 : 1) + "'";
                }
                break;
            }
            case Cursor::Kind::Invalid:
                return "'" + where + "' does not resolve";
        }
        cur = std::move(out);
        where += next;
    }
    return {};
}

// Serves the watch lists: a failure is returned as text and does not mark the run as failed. ok is
// set only after both parsing and walking succeeded, so value has no meaning without it.
Scenario::Resolved Scenario::Resolve(const std::string& text) {
    Resolved r;
    ScenarioPath path;
    if (r.reason = ScenarioPath::Parse(text, path); !r.reason.empty()) return r;
    Cursor cur;
    if (r.reason = Walk(path, -1, cur); !r.reason.empty()) return r;
    r.ok = true;
    r.value = CursorValue(cur);
    return r;
}

std::string Scenario::DoCall(const ScenarioPath& path, const Json& arg) {
    // A file's path was checked for this when it was parsed, but one given to Call() has only been
    // checked as a path. The test also guards the back() and the size minus one below.
    if (path.segments.empty() || path.segments.back().IsIndex())
        return "'" + path.text + "' does not end in an operation";
    Cursor cur;
    if (auto err = Walk(path, static_cast<int>(path.segments.size()) - 1, cur); !err.empty()) return err;
    const std::string& opName = path.segments.back().name;
    // An object may carry several components, so an operation on the bare object would be
    // ambiguous. The component's type has to stand between the object's path and the operation.
    if (cur.kind == Cursor::Kind::Object)
        return "'" + path.text + "': an operation belongs to a component; name its type before '" + opName +
               "', as /GameManager.gameManager.Pause";
    if (cur.kind != Cursor::Kind::Component)
        return "'" + path.text + "': a value has no operation '" + opName + "'";
    Component* comp = cur.component;
    // Walk checks a component only when it steps into it, not when the walk ends there. A null or
    // destroyed reference at the end of the path has to be caught here, before it is used.
    if (!comp || !comp->IsAlive()) return "'" + path.text + "': the component is null (unset or destroyed)";
    const TypeInfo* type = comp->Type();
    const OpInfo* op = type ? type->FindOp(opName) : nullptr;
    if (!op) return (type ? type->name : comp->TypeName()) + " has no operation '" + opName + "'";
    // The argument is checked against the operation before the call, with nullptr for none. A
    // wrong argument thus fails the step and the operation does not run at all.
    if (auto err = op->CheckArgument(arg.is_null() ? nullptr : &arg); !err.empty()) return err;
    op->call(comp, arg);
    return {};
}

std::string Scenario::DoSet(const ScenarioPath& path, const Json& value) {
    Cursor cur;
    if (auto err = Walk(path, -1, cur); !err.empty()) return err;
    // Whether a value can be written shows in the setter alone. References get a message of their
    // own, as scripts write plain values and cannot point a field at another object.
    if (!cur.set) {
        if (cur.kind == Cursor::Kind::Object || cur.kind == Cursor::Kind::Component)
            return "'" + path.text + "' is a reference to " + KindName(cur) +
                   "; a set step writes plain values (true/false, numbers, texts, lists of numbers)";
        return "'" + path.text + "' is " + KindName(cur) + " that cannot be written";
    }
    if (auto err = cur.set(value); !err.empty()) return "'" + path.text + "': " + CleanLoadError(err);
    return {};
}

namespace {
std::string BindingText(const std::string& type, const std::string& op, const Json& arg) {
    return type + "." + op + (arg.is_null() ? "" : "(" + arg.dump() + ")");
}
}  // namespace

// Unlike DoCall this does not run the operation itself: it looks for a button bound to it and
// clicks that through the UI. A script thus fails when a player could not have pressed the button,
// even though the operation exists.
std::string Scenario::DoPress(const ScenarioPath& path, const Json& arg) {
    UISystem* ui = engine_->GetService<UISystem>();
    if (!ui) return "this engine has no UI service";
    if (!path.IsTypeAndOperation())
        return "'" + path.text +
               "': expected a component type and an operation, such as \"gameManager.Resume\"";
    const std::string& typeName = path.root;
    const std::string& opName = path.segments.front().name;
    const TypeInfo* type = TypeRegistry::Find(typeName);
    if (!type || !type->isComponent) return "'" + typeName + "' is not a component type";
    const OpInfo* op = type->FindOp(opName);
    if (!op) return typeName + " has no operation '" + opName + "'";
    // Checked first so that a mistyped argument is named as such, and not reported as a missing
    // button.
    if (!arg.is_null())
        if (auto err = op->CheckArgument(&arg); !err.empty()) return err;
    const auto buttons =
        ui->ButtonsBoundTo(typeName, opName, arg.is_null() ? std::nullopt : std::optional<Json>(arg));
    // If several buttons qualify, the first one returned is clicked and the others are left alone.
    if (!buttons.empty()) {
        const ClickResult result = ui->Click(buttons.front());
        if (result == ClickResult::Clicked) return {};
        return "the button at '" + buttons.front()->gameObject()->Path() +
               "' could not be clicked: " + ToString(result);
    }
    // Say why none qualifies: every bound button, shown or not, with what stops it.
    std::string why;
    // Runs only to explain the failure. Passing true brings in buttons on inactive objects, which
    // lets the message name a button that exists but is hidden at the moment.
    for (Button* b : engine_->FindObjectsOfType<Button>(true)) {
        for (const CallBinding& cb : b->onClick.bindings) {
            if (cb.typeName != typeName || cb.operation != opName) continue;
            // Without an argument in the step any binding of the operation is listed. With one,
            // the binding must carry an equal argument, so a step for level 2 does not list the
            // button for level 1.
            if (!arg.is_null() && !(cb.hasArgument && cb.argument == arg)) continue;
            const ClickResult r = ui->CanClick(b);
            why += std::string(why.empty() ? "" : "; ") + b->gameObject()->Path() + ": " +
                   (b->gameObject()->activeInHierarchy() ? ToString(r) : "its object is hidden");
            // One line for a button is enough, even when it is bound to the operation twice.
            break;
        }
    }
    return "no shown, pressable, topmost button is bound to " + BindingText(typeName, opName, arg) +
           (why.empty() ? " (no button in the scene is)" : " (" + why + ")");
}

std::string Scenario::DoClick(const ScenarioPath& path) {
    UISystem* ui = engine_->GetService<UISystem>();
    if (!ui) return "this engine has no UI service";
    // A full-screen ad takes every touch: the player must close it first.
    if (const auto* ads = engine_->GetService<IAdNetworkSdk>())
        if (const auto cover = ads->Covering())
            return std::string("an ad covers the screen (") + AdFormatName(cover->format) +
                   "); close it first with {\"ad\": \"close\"}";
    // The object is looked up before the click so that a wrong path gets a precise reason, with
    // the last part of it that exists, rather than a general failure to click.
    GameObject* go = engine_->FindByPath(path.root);
    if (!go) return MissingObjectReason(*engine_, path.root);
    auto* widget = go->GetComponent<Selectable>();
    if (!widget) return "object '" + go->Path() + "' has no button, toggle or slider";
    const ClickResult result = ui->Click(widget);
    if (result == ClickResult::Clicked) return {};
    // A hidden object is named as the reason in place of the click's own result, because it is the
    // first thing the author of a script has to change.
    return "'" + go->Path() +
           "' could not be clicked: " + (go->activeInHierarchy() ? ToString(result) : "its object is hidden");
}

// ---------------------------------------------------------------- report

Json Scenario::DoSnapshot(const std::string& label, const std::vector<std::string>& extraWatch) {
    // Gathers the clock, the scene, sound, ads, preferences and watched paths at one moment,
    // without running a frame. Services the engine lacks show as null, or as false for the banner,
    // so the snapshot has the same keys in any engine.
    Engine& e = *engine_;
    Json s;
    s["label"] = label;
    s["frame"] = e.Clock().frameCount();
    s["time"] = Microseconds(e.Clock().time());
    s["realtime"] = Microseconds(e.Clock().realtimeSinceStartup());
    s["scene"] = e.ActiveScene();
    s["timeScale"] = ShortFloat(e.Clock().timeScale());
    const auto* audio = e.GetService<IAudioSystem>();
    s["masterVolume"] = audio ? Json(ShortFloat(audio->MasterVolume())) : Json(nullptr);
    const auto* ads = e.GetService<IAdNetworkSdk>();
    const auto cover = ads ? ads->Covering() : std::nullopt;
    s["ad"] = cover ? Json(AdFormatName(cover->format)) : Json(nullptr);
    s["banner"] = ads && ads->BannerVisible();
    Json prefs = Json::object();
    for (const PrefEntry& p : e.Prefs().All()) {
        if (p.type == PrefEntry::Type::Int)
            prefs[p.key] = {{"type", "int"}, {"value", p.intValue}};
        else
            prefs[p.key] = {{"type", "float"}, {"value", ShortFloat(p.floatValue)}};
    }
    s["prefs"] = std::move(prefs);
    Json watch = Json::object(), unresolved = Json::object();
    // The paths watched during the whole run come first, then those of this snapshot. A path named
    // in both is resolved twice but appears once, since the path is the key.
    std::vector<std::string> paths = options_.watch;
    paths.insert(paths.end(), extraWatch.begin(), extraWatch.end());
    for (const std::string& p : paths) {
        Resolved r = Resolve(p);
        watch[p] = r.ok ? r.value : Json(nullptr);
        // A null under "watch" can mean a reference that is unset or a path that led nowhere. An
        // entry with the reason under "unresolved" marks the second case.
        if (!r.ok) unresolved[p] = r.reason;
    }
    s["watch"] = std::move(watch);
    s["unresolved"] = std::move(unresolved);
    if (snapshots_.size() < options_.maxReportEntries)
        snapshots_.push_back(s);
    else
        ++snapshotsDropped_;
    return s;
}

Json Scenario::Report() const {
    Json r;
    // The run counts as good when the start scene loaded and no step failed. Errors in the log and
    // unresolved watches do not change it; a script's author has to look for those in the report.
    r["ok"] = startError_.empty() && failed_.is_null();
    r["frames"] = engine_->Clock().frameCount();
    r["steps"] = stepsRun_;
    r["scene"] = engine_->ActiveScene();
    r["quit"] = QuitRequested();
    // A failed start is reported ahead of any failed step, because steps tried without the scene
    // are likely to fail for that reason. Its step is null, as it belongs to none.
    if (!startError_.empty()) {
        r["failed"] = {{"step", nullptr}, {"at", "/start"}, {"verb", "start"}, {"reason", startError_}};
    } else if (!failed_.is_null()) {
        r["failed"] = failed_;
    }
    r["snapshots"] = snapshots_;
    Json log = Json::array();
    for (const LogLine& l : log_.Lines())
        log.push_back(
            {{"frame", l.frame}, {"level", l.level == LogLevel::Error ? "error" : "info"}, {"text", l.text}});
    r["log"] = std::move(log);
    r["events"] = events_;
    // The section is present only when something was left out, so its absence tells a reader that
    // the lists are complete.
    if (log_.Dropped() + eventsDropped_ + snapshotsDropped_ > 0)
        r["dropped"] = {
            {"log", log_.Dropped()}, {"events", eventsDropped_}, {"snapshots", snapshotsDropped_}};
    return r;
}

// The last poll and the "end" snapshot are made once, so a second call returns the report without
// a second ending. It uses DoSnapshot directly, which keeps the closing snapshot out of the number
// of steps.
Json Scenario::Finish() {
    if (!finished_) {
        finished_ = true;
        PollEvents();
        DoSnapshot("end", {});
    }
    return Report();
}

// ---------------------------------------------------------------- game script

int RunScenarioFile(const std::string& file, const std::string& dataDir, std::FILE* out, std::FILE* err,
                    const std::vector<std::string>& settingOverrides, const std::string& screenshotDir,
                    double screenshotEvery) {
    ScenarioFile::Error error;
    ScenarioFile scenario = ScenarioFile::Load(file, error);
    // An empty reason is the sign of success. A malformed file ends here, before an engine is
    // created, with a report of another shape and exit code 2, so a caller can tell a bad script
    // from a run that failed, which gives 1.
    if (!error.reason.empty()) {
        std::fprintf(err, "script: %s\n", error.Message().c_str());
        const Json report = {
            {"ok", false}, {"malformed", {{"file", error.file}, {"at", error.at}, {"reason", error.reason}}}};
        // Texts in the report may hold bytes that are not valid UTF-8, and dump() throws on them
        // by default. With replace they are written as a substitute character, so a report still
        // comes out.
        std::fprintf(out, "%s\n", report.dump(2, ' ', false, Json::error_handler_t::replace).c_str());
        std::fflush(out);
        return 2;
    }
    // Declared outside the block so that it outlives the run. The Scenario ends at the closing
    // brace, which shuts down the engine and removes its temporary folder before the report is
    // printed.
    Json report;
    {
        ScenarioOptions options = ScenarioOptions::From(scenario);
        options.dataDir = dataDir;
        options.settingOverrides = settingOverrides;
        options.screenshotDir = screenshotDir;
        options.screenshotEvery = screenshotEvery;
        Scenario run(std::move(options));
        if (!run.StartError().empty()) {
            std::fprintf(err, "script: %s: the start scene did not load: %s\n", file.c_str(),
                         run.StartError().c_str());
        } else {
            for (const ScenarioStep& step : scenario.steps) {
                // The game quitting by itself is a normal end: the steps left over are skipped,
                // and the run can still exit with 0. The report shows it under "quit".
                if (run.QuitRequested()) break;
                if (auto reason = run.RunStep(step); !reason.empty()) {
                    std::fprintf(err, "script: %s: at %s (%s) failed: %s\n", file.c_str(), step.at.c_str(),
                                 ScenarioStep::VerbName(step.verb), reason.c_str());
                    // The first failed step ends the script, since the steps after it were written
                    // for a state that was not reached.
                    break;
                }
            }
        }
        // Reached on every way through the block, a failed start or step included, so the report
        // also has the final events and the "end" snapshot in those cases.
        report = run.Finish();
    }
    std::fprintf(out, "%s\n", report.dump(2, ' ', false, Json::error_handler_t::replace).c_str());
    std::fflush(out);
    return report["ok"].get<bool>() ? 0 : 1;
}
