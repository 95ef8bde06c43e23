// The scenario runner: checking scenario files, resolving paths through
// reflection, the steps, snapshots, events and the report, and whole runs of
// the `game script` command with their exit codes.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/ScenarioRunner.h"
#include "core/FieldCodec.h"
#include "core/IAppServices.h"
#include "core/IInput.h"
#include "core/IWebClient.h"
#include "core/Log.h"
#include "core/Transform.h"
#include "support/GameProcess.h"

namespace fs = std::filesystem;

namespace {

// Tests the scenario runner at three levels: ScenarioFile and ScenarioPath parse text, a Scenario
// runs steps inside the test process, and the built game binary runs script files as a separate
// process. Most in-process tests share a scratch assets folder whose start scene holds the probe
// components below; steps go in through Call, Set, Press and Click, and results come back through
// Resolve, Snapshot and the report. Each Scenario begins with the scene as written, so a test
// makes its own changes before it reads them. The process tests read exit code, stderr and the
// JSON on stdout instead.
enum class ProbeMood { Calm = 0, Angry = 3 };
// Angry has the value 3 though it is second in the list, so a codec that confused value and
// position would show in the mood tests.
GAME_REGISTER_ENUM(ProbeMood, {{"Calm", 0}, {"Angry", 3}});

struct ProbeStats {
    int hp = 0;
    float speed = 0.0f;
};
// The registered name differs from the C++ one, and it is the registered name that paths and error
// reasons use.
GAME_REGISTER_RECORD(ProbeStats, "ScenarioProbeStats") {
    t.Field("hp", &ProbeStats::hp).Field("speed", &ProbeStats::speed);
}

// Stands in for a game component: fields of every kind, operations with and
// without arguments, a class-wide instance it claims when it wakes.
class ScenarioProbe : public Behaviour {
public:
    // A path that begins with ScenarioProbe resolves to this one when it is set, ahead of the
    // first live component in hierarchy order.
    static Ref<ScenarioProbe> instance;
    // Counts awakened probes, two in the start scene, and can be read by path even where no probe
    // lives.
    static int Created;
    int count = 0;
    float ratio = 0.0f;
    bool flag = false;
    std::string label;
    ProbeMood mood = ProbeMood::Calm;
    glm::vec3 offset{0.0f};
    Ref<GameObject> other;
    Ref<ScenarioProbe> peer;
    std::vector<Ref<GameObject>> dialogs;
    std::vector<ProbeStats> stats;
    int updates = 0;
    // Starts at -1, a value no test stores, so a probe that never woke differs from one that read
    // 0 or 4.
    int levelAtAwake = -1;
    int lastLevel = -1;
    std::string lastText;
    // Read in Awake, so it only has an effect when the scene file sets it; Early turns it off and
    // leaves the slot to Main.
    bool claimInstance = true;

    void Awake() override {
        ++Created;
        // Reading the pref here shows whether prefs were written before the scene woke; a later
        // write would leave a 0.
        levelAtAwake = engine().Prefs().GetInt("Level_Number");
        if (claimInstance && !instance) instance = this;
    }
    void Update() override { ++updates; }
    void Poke() { ++count; }
    void SetLevel(int n) { lastLevel = n; }
    void SetMood(ProbeMood m) { mood = m; }
    void Say(std::string text) {
        // Kept and logged: lastText is read back by path, the log line turns up in the report with
        // its frame.
        lastText = text;
        Log::Info("probe says " + text);
    }
    void Open(std::string url) { engine().App()->OpenUrl(url); }
    void Leave() { engine().App()->Quit(); }
    void Shout() { Log::Error("probe shouts"); }
    // Only asks for the load; the scene changes at the end of the next frame, so the old scene
    // still answers paths until then.
    void GoOther() { engine().LoadScene("RunnerOther"); }
    // Adds to what is stored, so a folder reused by a second run shows 100 rather than 0 at its
    // start.
    void Save() { engine().Prefs().SetInt("Cash", engine().Prefs().GetInt("Cash") + 100); }
};
Ref<ScenarioProbe> ScenarioProbe::instance;
int ScenarioProbe::Created = 0;
GAME_REGISTER_COMPONENT(ScenarioProbe) {
    // Field names here are the words that scene files and paths use, so renaming one breaks both.
    // Statics are listed apart because they belong to the class, and only what is listed with Op
    // can be called or bound to a button.
    t.Field("count", &ScenarioProbe::count)
        .Field("ratio", &ScenarioProbe::ratio)
        .Field("flag", &ScenarioProbe::flag)
        .Field("label", &ScenarioProbe::label)
        .Field("mood", &ScenarioProbe::mood)
        .Field("offset", &ScenarioProbe::offset)
        .Field("other", &ScenarioProbe::other)
        .Field("peer", &ScenarioProbe::peer)
        .Field("dialogs", &ScenarioProbe::dialogs)
        .Field("stats", &ScenarioProbe::stats)
        .Field("updates", &ScenarioProbe::updates)
        .Field("levelAtAwake", &ScenarioProbe::levelAtAwake)
        .Field("lastLevel", &ScenarioProbe::lastLevel)
        .Field("lastText", &ScenarioProbe::lastText)
        .Field("claimInstance", &ScenarioProbe::claimInstance)
        .Static("instance", &ScenarioProbe::instance)
        .Static("Created", &ScenarioProbe::Created)
        .Op("Poke", &ScenarioProbe::Poke)
        .Op("SetLevel", &ScenarioProbe::SetLevel)
        .Op("SetMood", &ScenarioProbe::SetMood)
        .Op("Say", &ScenarioProbe::Say)
        .Op("Open", &ScenarioProbe::Open)
        .Op("Leave", &ScenarioProbe::Leave)
        .Op("Shout", &ScenarioProbe::Shout)
        .Op("GoOther", &ScenarioProbe::GoOther)
        .Op("Save", &ScenarioProbe::Save);
}
// Statics outlive an engine, so they are put back between scenarios; without this a new run would
// start with the last count and a reference into a scene that is gone.
GAME_STATIC_RESET([] {
    ScenarioProbe::instance = nullptr;
    ScenarioProbe::Created = 0;
});

// A component with no instance slot: the live one is the first active in hierarchy order.
class ScenarioPlain : public Behaviour {
public:
    // Tells the three copies in the start scene apart: 1 is hidden, 2 is the first active one, 3
    // comes after it.
    int id = 0;
};
GAME_REGISTER_COMPONENT(ScenarioPlain) {
    t.Field("id", &ScenarioPlain::id);
}

// A component only ever placed on hidden objects.
class ScenarioHidden : public Behaviour {
public:
    // The single copy has 7, which a path by type must not find since its object Ghost is
    // inactive.
    int id = 0;
};
GAME_REGISTER_COMPONENT(ScenarioHidden) {
    t.Field("id", &ScenarioHidden::id);
}

// Early comes before Main but does not claim the instance, so hierarchy order and instance give
// different probes. The menu is one row: L1 at x -300, L2 at -150, Locked at 0, Under and Lid both
// at 150, Sound at 300. Lid measures 120 by 70 and follows Under, which measures 100 by 50, so it
// covers that button whole. Child sits at local [0, 1, 0] under Main at [1, 2, 3], which puts it
// at [1, 3, 3]. Resume is bound to Poke but its parent Pause starts hidden.
constexpr const char* kStartScene = R"({"objects": [
  {"name": "Early", "components": [{"type": "ScenarioProbe", "claimInstance": false, "label": "early"}]},
  {"name": "Main", "position": [1, 2, 3], "tag": "Player", "components": [
     {"type": "ScenarioProbe", "label": "main", "other": "/Main/Child", "peer": "/Early",
      "dialogs": ["/Canvas/Pause", null, "/Canvas/Done"],
      "stats": [{"hp": 3, "speed": 0.1}], "offset": [0.5, 0, -1]}],
   "children": [{"name": "Child", "position": [0, 1, 0]}]},
  {"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
     {"name": "Pause", "active": false, "children": [
        {"name": "Resume", "components": [{"type": "RectPlacement", "size": [200, 80]},
           {"type": "Button", "onClick": [{"target": "/Main", "type": "ScenarioProbe", "op": "Poke"}]}]}]},
     {"name": "Done", "active": false},
     {"name": "Menu", "children": [
        {"name": "L1", "components": [{"type": "RectPlacement", "anchoredPosition": [-300, 0], "size": [100, 50]},
           {"type": "Button", "onClick": [{"target": "/Main", "type": "ScenarioProbe", "op": "SetLevel", "arg": 1}]}]},
        {"name": "L2", "components": [{"type": "RectPlacement", "anchoredPosition": [-150, 0], "size": [100, 50]},
           {"type": "Button", "onClick": [{"target": "/Main", "type": "ScenarioProbe", "op": "SetLevel", "arg": 2}]}]},
        {"name": "Locked", "components": [{"type": "RectPlacement", "size": [100, 50]},
           {"type": "Button", "interactable": false,
            "onClick": [{"target": "/Main", "type": "ScenarioProbe", "op": "Say", "arg": "locked"}]}]},
        {"name": "Under", "components": [{"type": "RectPlacement", "anchoredPosition": [150, 0], "size": [100, 50]},
           {"type": "Button", "onClick": [{"target": "/Main", "type": "ScenarioProbe", "op": "Say", "arg": "under"}]}]},
        {"name": "Lid", "components": [{"type": "RectPlacement", "anchoredPosition": [150, 0], "size": [120, 70]},
           {"type": "Image"}]},
        {"name": "Sound", "components": [{"type": "RectPlacement", "anchoredPosition": [300, 0], "size": [50, 50]},
           {"type": "Toggle", "isOn": true}]}]}]},
  {"name": "Plains", "children": [
     {"name": "Off", "active": false, "components": [{"type": "ScenarioPlain", "id": 1}]},
     {"name": "On", "components": [{"type": "ScenarioPlain", "id": 2}]},
     {"name": "Later", "components": [{"type": "ScenarioPlain", "id": 3}]}]},
  {"name": "Sfx", "components": [{"type": "AudioSource", "mute": true}]},
  {"name": "Ghost", "active": false, "components": [{"type": "ScenarioHidden", "id": 7}]},
  {"name": "Fade", "components": [{"type": "Animator", "controller": {
     "parameters": {"IsFade": false}, "default": "Idle",
     "states": [{"name": "Idle"}, {"name": "Fade"}],
     "transitions": [{"from": "Idle", "to": "Fade", "when": {"IsFade": true}}]}}]}
]})";

// Holds no probe, so a path by type can only reach statics here.
constexpr const char* kOtherScene = R"({"objects": [{"name": "Elsewhere"}]})";

// A scratch assets folder with a build list and the two scenes above.
class ScenarioRunnerTest : public ::testing::Test {
protected:
    // Runs once for the suite. The tests share the folder, so they must not change the files under
    // assets.
    static void SetUpTestSuite() {
        // mkdtemp writes the chosen name over the X characters, so this has to be a writable
        // array.
        char templ[] = "/tmp/scenario-runner-test-XXXXXX";
        ASSERT_NE(mkdtemp(templ), nullptr);
        root_ = templ;
        fs::create_directories(root_ / "assets" / "scenes");
        // RunnerStart is first in the list, and runs whose options name no start scene begin
        // there.
        Write(root_ / "assets" / "build.json", R"({"scenes": ["RunnerStart", "RunnerOther"]})");
        Write(root_ / "assets" / "scenes" / "RunnerStart.json", kStartScene);
        Write(root_ / "assets" / "scenes" / "RunnerOther.json", kOtherScene);
    }
    static void TearDownTestSuite() {
        // With an error code the removal does not throw, so a leftover folder cannot fail the
        // suite.
        std::error_code ec;
        fs::remove_all(root_, ec);
    }
    static void Write(const fs::path& p, const std::string& text) {
        std::ofstream out(p, std::ios::binary);
        out << text;
    }
    static ScenarioOptions Options() {
        // Prefs stay in memory so that tests do not see each other's saves; the test of the data
        // folder switches this off.
        ScenarioOptions o;
        o.assetsDir = (root_ / "assets").string();
        o.memoryPrefs = true;
        return o;
    }
    static fs::path root_;
};
fs::path ScenarioRunnerTest::root_;

ScenarioFile ParseOk(const std::string& text) {
    // Reports a parse error but still returns the file, so callers check list sizes with ASSERT
    // before they index.
    ScenarioFile::Error error;
    ScenarioFile f = ScenarioFile::Parse(text, "t.json", error);
    EXPECT_EQ(error.reason, "") << error.Message();
    return f;
}

// ---------------------------------------------------------------- scenario files

TEST(ScenarioFileTest, ReadsEveryVerbAndTheSettings) {
    // The checks below name steps by their position in this list, from 0, so a new step belongs at
    // the end.
    ScenarioFile f = ParseOk(R"({
      "start": "GamePlay", "network": false, "profile": "editor",
      "prefs": {"Level_Number": 4, "Cash": 500, "G_Music": -10.5, "Big": 1e3, "Whole": 4.0},
      "watch": ["gameManager.gameTime", "gameManager.Dialogs[1].active", "/Canvas/Menu Panel.active"],
      "steps": [
        {"run": 2.5}, {"frames": 3}, {"call": "gameManager.Pause"}, {"call": "levelManager1.levelSetting", "arg": 4},
        {"press": "gameManager.Resume"}, {"click": "/Canvas/Menu/PlayButton"}, {"key": "Escape", "down": true},
        {"key": "3"}, {"axis": "Vertical", "value": 1}, {"network": true},
        {"set": "gameManager.IsLastCutScene", "value": true}, {"snapshot": "after"},
        {"snapshot": "store", "watch": ["StoreManager.arrayIndex"]}]})");
    EXPECT_EQ(f.start, "GamePlay");
    EXPECT_FALSE(f.network);
    EXPECT_EQ(f.profile, PlatformProfile::Editor);
    ASSERT_EQ(f.prefs.size(), 5u);
    // Keys come sorted; a whole number is an int entry, a fraction or exponent a float entry.
    EXPECT_EQ(f.prefs[0].key, "Big");
    EXPECT_EQ(f.prefs[0].type, PrefEntry::Type::Float);
    EXPECT_EQ(f.prefs[1].key, "Cash");
    EXPECT_EQ(f.prefs[1].type, PrefEntry::Type::Int);
    EXPECT_EQ(f.prefs[1].intValue, 500);
    EXPECT_EQ(f.prefs[2].type, PrefEntry::Type::Float);
    EXPECT_FLOAT_EQ(f.prefs[2].floatValue, -10.5f);
    EXPECT_EQ(f.prefs[3].type, PrefEntry::Type::Int);
    EXPECT_EQ(f.prefs[4].key, "Whole");
    EXPECT_EQ(f.prefs[4].type, PrefEntry::Type::Float);
    ASSERT_EQ(f.steps.size(), 13u);
    using V = ScenarioStep::Verb;
    EXPECT_EQ(f.steps[0].verb, V::Run);
    EXPECT_DOUBLE_EQ(f.steps[0].seconds, 2.5);
    EXPECT_EQ(f.steps[1].frames, 3);
    EXPECT_EQ(f.steps[3].arg, 4);
    // The place is a pointer into the file, which a failed step repeats in the report.
    EXPECT_EQ(f.steps[3].at, "/steps/3");
    EXPECT_EQ(f.steps[5].path.root, "/Canvas/Menu/PlayButton");
    EXPECT_EQ(f.steps[6].key, Key::Escape);
    EXPECT_EQ(f.steps[7].key, Key::Alpha3);
    // This step gives no down value, so a key step without one is a press.
    EXPECT_TRUE(f.steps[7].down);
    EXPECT_EQ(f.steps[8].name, "Vertical");
    EXPECT_FLOAT_EQ(f.steps[8].value, 1.0f);
    // A set step keeps its value in arg, the same member a call uses for its argument.
    EXPECT_EQ(f.steps[10].arg, true);
    EXPECT_EQ(f.steps[12].watch, std::vector<std::string>{"StoreManager.arrayIndex"});
}

// `depth` lists inside each other around a number.
std::string DeepList(int depth) {
    // DeepList(2) gives [[1]]. In the call case below the brackets start at column 49 and the
    // object, list and step around them are three levels, so the 510th bracket, at column 558, is
    // level 513 and the first past 512.
    return std::string(static_cast<size_t>(depth), '[') + "1" + std::string(static_cast<size_t>(depth), ']');
}
// A day of steps of an hour each, and one more.
std::string StepsPastADay() {
    // 24 steps of 3600 s make 86400 s, which is just allowed; 60 frames at 60 per second add 1 s
    // and bring the total to 86401.
    std::string steps;
    for (int i = 0; i < 24; ++i) steps += R"({"run": 3600}, )";
    return R"({"steps": [)" + steps + R"({"frames": 60}]})";
}

TEST(ScenarioFileTest, MalformedFilesNameThePlaceAndTheReason) {
    struct Case {
        std::string text;
        const char* at;
        const char* reason;
    };
    // Faults of syntax are placed by line and column, faults of content by a pointer such as
    // /steps/0/run. In the first case the second line is two spaces, ten characters of step and a
    // comma at 13, so the stray comma stands at column 14. For 1e400 the column is that of the
    // number's last character: it fills columns 20 to 24.
    const Case cases[] = {
        {"{\"steps\": [\n  {\"run\": 1},,\n]}", "line 2, column 14", "not valid JSON"},
        {"[1, 2]", "/", "a scenario is an object"},
        {"{}", "/", "needs \"steps\""},
        {R"({"steps": [], "stpes": []})", "/stpes", "unknown key 'stpes'"},
        {R"({"steps": {}})", "/steps", "expected a list of steps"},
        {R"({"steps": [], "prefs": {"Cash": true}})", "/prefs/Cash", "expected a number"},
        {R"({"steps": [], "prefs": {"Cash": 3000000000}})", "/prefs/Cash", "32-bit"},
        {R"({"steps": [], "profile": "phone"})", "/profile", "\"device\" or \"editor\""},
        {R"({"steps": [], "network": "yes"})", "/network", "expected true or false"},
        {R"({"steps": [], "watch": ["ok.path", "9bad"]})", "/watch/1", "starts with a component type"},
        {R"({"steps": [{"jump": 1}]})", "/steps/0", "needs one of the verbs"},
        {R"({"steps": [{"run": 1}, "run"]})", "/steps/1", "expected a step object"},
        {R"({"steps": [{"run": 1, "frames": 2}]})", "/steps/0", "has both"},
        {R"({"steps": [{"run": 1, "arg": 2}]})", "/steps/0/arg", "unknown key 'arg' in a 'run' step"},
        {R"({"steps": [{"run": "2"}]})", "/steps/0/run", "expected seconds"},
        {R"({"steps": [{"run": -1}]})", "/steps/0/run", "must not be negative"},
        {R"({"steps": [{"run": 1e9}]})", "/steps/0/run", "at most"},
        {R"({"steps": [{"frames": 1.5}]})", "/steps/0/frames", "whole number of frames"},
        {R"({"steps": [{"frames": 18446744073709551615}]})", "/steps/0/frames", "at most"},
        {R"({"steps": [], "start": "../../elsewhere/Scene"})", "/start", "not a path"},
        {R"({"steps": [{"call": "gameManager"}]})", "/steps/0/call", "ends in an operation"},
        {R"({"steps": [{"call": "gameManager.Dialogs[1]"}]})", "/steps/0/call", "ends in an operation"},
        {R"({"steps": [{"call": "gameManager..Pause"}]})", "/steps/0/call", "expected a name after '.'"},
        {R"({"steps": [{"call": "gameManager.Pause", "arg": null}]})", "/steps/0/arg", "leave \"arg\" out"},
        {R"({"steps": [{"press": "/Canvas/Pause.Resume"}]})", "/steps/0/press",
         "component type and an operation"},
        {R"({"steps": [{"click": "gameManager.Pause"}]})", "/steps/0/click", "object path of a button"},
        {R"({"steps": [{"click": "/Canvas//Play"}]})", "/steps/0/click", "names every object"},
        {R"({"steps": [{"key": "Enter"}]})", "/steps/0/key", "unknown key 'Enter'"},
        {R"({"steps": [{"key": "C", "down": 1}]})", "/steps/0/down", "expected true or false"},
        {R"({"steps": [{"axis": "Vertical"}]})", "/steps/0/value", "needs a \"value\""},
        {R"({"steps": [{"axis": "Vertical", "value": 2}]})", "/steps/0/value", "from -1 to 1"},
        {R"({"steps": [{"axis": "Vertikal", "value": 1}]})", "/steps/0/axis", "no axis 'Vertikal'"},
        {R"({"steps": [{"set": "gameManager.x"}]})", "/steps/0/value", "needs a \"value\""},
        {R"({"steps": [{"set": "gameManager", "value": 1}]})", "/steps/0/set", "path to a value"},
        {R"({"steps": [{"snapshot": ""}]})", "/steps/0/snapshot", "not empty"},
        {R"({"steps": [{"snapshot": "a", "watch": "x.y"}]})", "/steps/0/watch", "expected a list of paths"},
        {R"({"steps": [{"snapshot": "a", "watch": ["x[abc]"]}]})", "/steps/0/watch/0", "list position"},
        // Numbers past a double, nesting without end, and a script that would run for days.
        {R"({"steps": [{"run": 1e400}]})", "line 1, column 24",
         "not valid JSON: number overflow parsing '1e400'"},
        {R"({"steps": [{"axis": "Vertical", "value": -1e400}]})", "line 1, column 47",
         "not valid JSON: number overflow parsing '-1e400'"},
        {R"({"steps": [{"call": "gameManager.Pause", "arg": )" + DeepList(10000) + "}]}",
         "line 1, column 558", "nested deeper than 512 levels"},
        {R"({"steps": [{"set": "gameManager.x", "value": )" + DeepList(10000) + "}]}", "line 1, column 555",
         "nested deeper than 512 levels"},
        {StepsPastADay(), "/steps/24/frames",
         "the steps run at most 86400 s of game time in all; this one brings them to 86401 s"},
    };
    for (const Case& c : cases) {
        ScenarioFile::Error error;
        ScenarioFile f = ScenarioFile::Parse(c.text, "bad.json", error);
        EXPECT_EQ(error.at, c.at) << c.text << "\n" << error.Message();
        EXPECT_NE(error.reason.find(c.reason), std::string::npos) << c.text << "\n" << error.Message();
        // rfind from position 0 only matches at the start, so the message has to begin with the
        // file name.
        EXPECT_EQ(error.Message().rfind("bad.json: at ", 0), 0u) << error.Message();
        // A rejected file yields no steps, even when earlier ones were well formed, so nothing of
        // it can run.
        EXPECT_TRUE(f.steps.empty());
    }
}

TEST(ScenarioFileTest, PathsSplitIntoRootAndSegments) {
    // One path object takes both parses, so the second also shows that Parse replaces the earlier
    // segments: three become two.
    ScenarioPath p;
    ASSERT_EQ(ScenarioPath::Parse("gameManager.Dialogs[12].active", p), "");
    EXPECT_FALSE(p.objectRoot);
    EXPECT_EQ(p.root, "gameManager");
    ASSERT_EQ(p.segments.size(), 3u);
    EXPECT_EQ(p.segments[0].name, "Dialogs");
    // A list position is a segment of its own, so Dialogs[12] takes two of the three.
    EXPECT_TRUE(p.segments[1].IsIndex());
    EXPECT_EQ(p.segments[1].index, 12u);
    EXPECT_EQ(p.segments[2].name, "active");

    ASSERT_EQ(ScenarioPath::Parse("/Canvas/Level Select (1).Button.interactable", p), "");
    EXPECT_TRUE(p.objectRoot);
    // The object path runs up to the first dot; spaces and parentheses are part of the object's
    // name.
    EXPECT_EQ(p.root, "/Canvas/Level Select (1)");
    ASSERT_EQ(p.segments.size(), 2u);

    // Each of these has an empty name or position, an unclosed or misplaced bracket, a space in a
    // member name or a position that is too large.
    for (const char* bad : {"", "/", "/A/", ".x", "a.", "a[", "a[1", "a[]", "a]b", "a.b c", "a[99999999999]"})
        EXPECT_NE(ScenarioPath::Parse(bad, p), "") << bad;
}

TEST(ScenarioFileTest, AMissingFileIsAnError) {
    ScenarioFile::Error error;
    ScenarioFile::Load("/nonexistent/dir/s.json", error);
    EXPECT_EQ(error.reason, "no such file");
    // A folder gets its own reason; the same error object is used again, so Load has to overwrite
    // the first one.
    ScenarioFile::Load("/tmp", error);
    EXPECT_EQ(error.reason, "is a folder, not a file");
}

// ---------------------------------------------------------------- paths through reflection

TEST_F(ScenarioRunnerTest, PathsReadFieldsPropertiesListsAndRecords) {
    Scenario s(Options());
    ASSERT_EQ(s.StartError(), "");
    struct Case {
        const char* path;
        Json value;
    };
    // Floats come back in their short form, 0.1 and not the nearest float written out, so they
    // compare equal to the literal here. Created is 2 because both probes of the scene woke. An
    // entry that is null resolves to null without an error; only a path that goes on past it
    // fails.
    const Case cases[] = {
        // The instance wins over the first one in hierarchy order.
        {"ScenarioProbe.label", "main"},
        {"ScenarioProbe.peer.label", "early"},
        {"ScenarioProbe.mood", "Calm"},
        {"ScenarioProbe.offset", Json::array({0.5, 0.0, -1.0})},
        {"ScenarioProbe.offset[2]", -1.0},
        {"ScenarioProbe.other", "/Main/Child"},
        {"ScenarioProbe.other.position", Json::array({1.0, 3.0, 3.0})},
        {"ScenarioProbe.other.localPosition", Json::array({0.0, 1.0, 0.0})},
        {"ScenarioProbe.dialogs[0].active", false},
        {"ScenarioProbe.dialogs[1]", nullptr},
        {"ScenarioProbe.dialogs[2].name", "Done"},
        {"ScenarioProbe.stats[0].speed", 0.1},
        {"ScenarioProbe.stats[0]", Json{{"hp", 3}, {"speed", 0.1}}},
        {"ScenarioProbe.enabled", true},
        {"ScenarioProbe.tag", "Player"},
        {"ScenarioProbe.gameObject", "/Main"},
        {"ScenarioProbe.Created", 2},
        {"ScenarioProbe", "/Main"},
        // Without an instance slot: the first active one.
        {"ScenarioPlain.id", 2},
        {"/Plains/Off.ScenarioPlain.id", 1},
        {"/Plains/Off.activeInHierarchy", false},
        {"/Main.Transform.localPosition", Json::array({1.0, 2.0, 3.0})},
        {"/Main/Child.name", "Child"},
        {"/Fade.Animator.bool.IsFade", false},
        {"/Fade.Animator.speed", 1.0},
        // Widget and audio properties are their components' fields.
        {"/Canvas/Menu/Locked.Button.interactable", false},
        {"/Canvas/Menu/Lid.Image.fillAmount", 1.0},
        {"/Canvas/Menu/Sound.Toggle.isOn", true},
        {"/Sfx.AudioSource.mute", true},
        {"/Sfx.AudioSource.isPlaying", false},
    };
    for (const Case& c : cases) {
        auto r = s.Resolve(c.path);
        EXPECT_TRUE(r.ok) << c.path << ": " << r.reason;
        EXPECT_EQ(r.value, c.value) << c.path;
    }
}

TEST_F(ScenarioRunnerTest, PathsThatDoNotResolveSayWhy) {
    Scenario s(Options());
    // The reason names the first segment that fails: for dialogs[1].active it is the null entry
    // dialogs[1], not the property asked of it.
    const std::pair<const char*, const char*> cases[] = {
        {"NoSuchType.x", "'NoSuchType' is not a component type"},
        {"ScenarioProbeStats.hp", "is a record type"},
        {"ScenarioHidden.id", "no live ScenarioHidden in scene 'RunnerStart' (an inactive object holds one"},
        {"ScenarioProbe.nope", "ScenarioProbe has no field 'nope'"},
        {"ScenarioProbe.Poke", "'Poke' is an operation of ScenarioProbe"},
        {"ScenarioProbe.dialogs[3]", "'ScenarioProbe.dialogs' has 3 entries, no [3]"},
        {"ScenarioProbe.dialogs[1].active", "'ScenarioProbe.dialogs[1]' is null"},
        {"ScenarioProbe.dialogs.active", "is a list; name an entry as [0]"},
        {"ScenarioProbe.stats[0].armour", "ScenarioProbeStats has no field 'armour'"},
        {"ScenarioProbe.label[0]", "with no '[0]'"},
        {"/Main/Nope.active", "object '/Main' has no child 'Nope'"},
        {"/Nope", "no object 'Nope' at the scene root"},
        {"/Main.ScenarioPlain", "object '/Main' has no ScenarioPlain component"},
        {"/Main.colour", "has no property or component 'colour'"},
        {"/Main.Transform.enabled", "Transform has no enabled flag"},
        {"/Fade.Animator.bool", "needs a parameter name"},
        {"/Fade.Animator.bool.Run", "has no bool parameter 'Run'"},
    };
    for (auto& [path, reason] : cases) {
        auto r = s.Resolve(path);
        EXPECT_FALSE(r.ok) << path;
        EXPECT_NE(r.reason.find(reason), std::string::npos) << path << ": " << r.reason;
    }
}

TEST_F(ScenarioRunnerTest, StaticsReadWithoutALiveComponent) {
    auto o = Options();
    o.start = "RunnerOther";
    Scenario s(o);
    auto r = s.Resolve("ScenarioProbe.Created");
    EXPECT_TRUE(r.ok) << r.reason;
    // No probe woke in this scene and statics are reset for each run, so counts from earlier tests
    // must not show.
    EXPECT_EQ(r.value, 0);
    r = s.Resolve("ScenarioProbe.label");
    // A field needs a live component where a static does not, though both paths have the same
    // form.
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.reason.find("no live ScenarioProbe in scene 'RunnerOther'"), std::string::npos) << r.reason;
}

// ---------------------------------------------------------------- steps

TEST_F(ScenarioRunnerTest, CallsCheckTheirArgumentAgainstTheOperation) {
    Scenario s(Options());
    EXPECT_EQ(s.Call("ScenarioProbe.Poke"), "");
    EXPECT_EQ(s.Call("/Early.ScenarioProbe.Poke"), "");
    EXPECT_EQ(s.Call("ScenarioProbe.SetLevel", 4), "");
    EXPECT_EQ(s.Call("ScenarioProbe.SetMood", "Angry"), "");
    EXPECT_EQ(s.Call("ScenarioProbe.Say", "hello"), "");
    EXPECT_EQ(s.Call("ScenarioProbe.peer.Poke"), "") << "through a reference field";
    EXPECT_EQ(s.Resolve("ScenarioProbe.count").value, 1);
    // Early was poked twice, once by its object path and once through Main's peer reference; Main
    // got the single poke by type.
    EXPECT_EQ(s.Resolve("/Early.ScenarioProbe.count").value, 2);
    EXPECT_EQ(s.Resolve("ScenarioProbe.lastLevel").value, 4);
    EXPECT_EQ(s.Resolve("ScenarioProbe.mood").value, "Angry");
    EXPECT_EQ(s.Resolve("ScenarioProbe.lastText").value, "hello");

    // A null argument stands for none given, so SetLevel refuses null while Poke refuses 1.
    const std::tuple<const char*, Json, const char*> bad[] = {
        {"ScenarioProbe.SetLevel", nullptr, "operation 'SetLevel' needs an argument"},
        {"ScenarioProbe.SetLevel", 1.5, "takes a whole number"},
        {"ScenarioProbe.Poke", 1, "takes no argument"},
        {"ScenarioProbe.SetMood", "Sleepy", "is not a value of ProbeMood"},
        {"ScenarioProbe.Jump", nullptr, "ScenarioProbe has no operation 'Jump'"},
        {"/Main.Poke", nullptr, "an operation belongs to a component"},
        {"ScenarioProbe.count.Poke", nullptr, "a value has no operation"},
        {"ScenarioHidden.Poke", nullptr, "no live ScenarioHidden"},
    };
    for (auto& [path, arg, reason] : bad) {
        const std::string err = s.Call(path, arg);
        EXPECT_NE(err.find(reason), std::string::npos) << path << ": " << err;
    }
    EXPECT_EQ(s.Resolve("ScenarioProbe.lastLevel").value, 4) << "a refused call does not run";
    // The first failure is the one reported, with its step index.
    const Json report = s.Report();
    EXPECT_FALSE(report["ok"].get<bool>());
    // Six calls succeeded and took the numbers 0 to 5; the Resolve calls between are not steps, so
    // the first refusal is step 6.
    EXPECT_EQ(report["failed"]["step"], 6);
    EXPECT_EQ(report["failed"]["verb"], "call");
}

TEST_F(ScenarioRunnerTest, SetWritesValuesAndBuiltInProperties) {
    Scenario s(Options());
    EXPECT_EQ(s.Set("ScenarioProbe.ratio", 0.25), "");
    EXPECT_EQ(s.Set("ScenarioProbe.stats[0].hp", 9), "");
    EXPECT_EQ(s.Set("ScenarioProbe.offset", Json::array({1, 2, 3})), "");
    // Writes to a property of the object that the entry refers to; reference fields themselves are
    // refused, as the table below shows.
    EXPECT_EQ(s.Set("ScenarioProbe.dialogs[0].active", true), "");
    EXPECT_EQ(s.Set("ScenarioProbe.enabled", false), "");
    EXPECT_EQ(s.Set("/Main/Child.localPosition", Json::array({0, 5, 0})), "");
    EXPECT_EQ(s.Set("/Fade.Animator.bool.IsFade", true), "");
    EXPECT_EQ(s.Resolve("ScenarioProbe.ratio").value, 0.25);
    EXPECT_EQ(s.Resolve("ScenarioProbe.stats[0].hp").value, 9);
    EXPECT_EQ(s.Resolve("ScenarioProbe.offset").value, Json::array({1.0, 2.0, 3.0}));
    EXPECT_EQ(s.Resolve("/Canvas/Pause.active").value, true);
    // Child was moved to local [0, 5, 0] under Main at [1, 2, 3], so its world position becomes
    // [1, 7, 3].
    EXPECT_EQ(s.Resolve("/Main/Child.position").value, Json::array({1.0, 7.0, 3.0}));
    EXPECT_EQ(s.Resolve("/Fade.Animator.bool.IsFade").value, true);
    s.Frames(2);
    EXPECT_EQ(s.Resolve("ScenarioProbe.updates").value, 0) << "a switched-off component gets no updates";
    // Early was left enabled, so this proves that frames ran and that the 0 above comes from the
    // switch.
    EXPECT_GT(s.Resolve("/Early.ScenarioProbe.updates").value.get<int>(), 0);

    // activeInHierarchy follows from the object and its parents, and offset[0] is one part of a
    // vector: both can be read but not written.
    const std::tuple<const char*, Json, const char*> bad[] = {
        {"ScenarioProbe.ratio", "fast", "'ScenarioProbe.ratio': expected a number, got a text"},
        {"ScenarioProbe.dialogs[0].active", 1, "expected true or false"},
        {"ScenarioProbe.other", "/Early", "is a reference to an object"},
        {"ScenarioProbe.peer", "/Early", "is a reference to a component"},
        {"ScenarioProbe.activeInHierarchy", false, "cannot be written"},
        {"ScenarioProbe.offset[0]", 1, "cannot be written"},
        {"/Main.position", Json::array({1, 2}), "expected [x, y, z]"},
    };
    for (auto& [path, value, reason] : bad) {
        const std::string err = s.Set(path, value);
        EXPECT_NE(err.find(reason), std::string::npos) << path << ": " << err;
    }
}

TEST_F(ScenarioRunnerTest, FramesRunAtSixtyPerSecondOfUnscaledTime) {
    Scenario s(Options());
    EXPECT_EQ(s.Run(2.5), "");
    EXPECT_EQ(s.engine().Clock().frameCount(), 150);
    EXPECT_EQ(s.Frames(3), "");
    EXPECT_EQ(s.engine().Clock().frameCount(), 153);
    s.Run(0.001);
    EXPECT_EQ(s.engine().Clock().frameCount(), 154) << "a part of a frame runs a whole frame";
    s.Run(0);
    EXPECT_EQ(s.engine().Clock().frameCount(), 154);
    // A paused game still runs frames; only its scaled time stands still.
    s.engine().Clock().SetTimeScale(0.0f);
    const double before = s.engine().Clock().time();
    // Runs measure in unscaled time, so one second still gives 60 frames, 154 to 214, at time
    // scale 0.
    s.Run(1.0);
    EXPECT_EQ(s.engine().Clock().frameCount(), 214);
    EXPECT_EQ(s.engine().Clock().time(), before);
    EXPECT_NE(s.Run(-1), "");
    EXPECT_NE(s.Frames(-1), "");
}

TEST_F(ScenarioRunnerTest, PressFindsAShownPressableTopmostButtonByItsBinding) {
    Scenario s(Options());
    // With an argument the binding must match it too: L1 and L2 are both bound to SetLevel and
    // only L2 carries 2.
    EXPECT_EQ(s.Press("ScenarioProbe.SetLevel", 2), "");
    EXPECT_EQ(s.Resolve("ScenarioProbe.lastLevel").value, 2);
    EXPECT_EQ(s.Press("ScenarioProbe.SetLevel"), "")
        << "without an argument any binding of the operation will do";
    // L1 precedes L2 in the scene, and the change from 2 to 1 shows that a second click happened.
    EXPECT_EQ(s.Resolve("ScenarioProbe.lastLevel").value, 1) << "the first in hierarchy order";

    // When no button can take the press, the reason lists the ones bound to the operation with
    // what stops each: hidden, not pressable or covered. An argument of the wrong type and an
    // unknown operation get reasons of their own, like those of a call.
    const std::tuple<const char*, Json, const char*> bad[] = {
        {"ScenarioProbe.Poke", nullptr,
         "bound to ScenarioProbe.Poke (/Canvas/Pause/Resume: its object is hidden)"},
        {"ScenarioProbe.Say", "locked", "(/Canvas/Menu/Locked: the widget is not pressable)"},
        {"ScenarioProbe.Say", "under", "(/Canvas/Menu/Under: the widget is covered by another one)"},
        {"ScenarioProbe.SetLevel", 3, "bound to ScenarioProbe.SetLevel(3) (no button in the scene is)"},
        {"ScenarioProbe.SetLevel", "x", "takes a whole number"},
        {"ScenarioProbe.Jump", nullptr, "ScenarioProbe has no operation 'Jump'"},
        {"Nothing.Jump", nullptr, "'Nothing' is not a component type"},
        // From C++ a press may name any path; only Type.Operation names a binding.
        {"ScenarioProbe", nullptr, "expected a component type and an operation"},
        {"/Canvas/Pause", nullptr, "expected a component type and an operation"},
        {"/Canvas/Pause.Poke", nullptr, "expected a component type and an operation"},
        {"ScenarioProbe[0]", nullptr, "expected a component type and an operation"},
        {"ScenarioProbe.dialogs.Poke", nullptr, "expected a component type and an operation"},
    };
    for (auto& [path, arg, reason] : bad) {
        const std::string err = s.Press(path, arg);
        EXPECT_NE(err.find(reason), std::string::npos) << path << ": " << err;
    }
    EXPECT_EQ(s.Resolve("ScenarioProbe.lastText").value, "") << "nothing refused was clicked";

    // Shown, the dialog's button takes the press.
    EXPECT_EQ(s.Set("/Canvas/Pause.active", true), "");
    EXPECT_EQ(s.Press("ScenarioProbe.Poke"), "");
    EXPECT_EQ(s.Resolve("ScenarioProbe.count").value, 1);
}

TEST_F(ScenarioRunnerTest, ClickGoesThroughTheSameChecksAsAPlayer) {
    Scenario s(Options());
    // The widget is named by object path here, but hidden, covered and locked ones are refused as
    // they are for a press.
    EXPECT_EQ(s.Click("/Canvas/Menu/L2"), "");
    EXPECT_EQ(s.Resolve("ScenarioProbe.lastLevel").value, 2);
    EXPECT_EQ(s.Click("/Canvas/Menu/Sound"), "");
    EXPECT_EQ(s.Resolve("/Canvas/Menu/Sound.Toggle.isOn").value, false) << "a toggle flips";
    const std::pair<const char*, const char*> bad[] = {
        {"/Canvas/Menu/Lid", "has no button, toggle or slider"},
        {"/Canvas/Menu/Locked", "not pressable"},
        {"/Canvas/Menu/Under", "covered"},
        {"/Canvas/Pause/Resume", "its object is hidden"},
        {"/Canvas/Menu/L9", "object '/Canvas/Menu' has no child 'L9'"},
    };
    for (auto& [path, reason] : bad) {
        const std::string err = s.Click(path);
        EXPECT_NE(err.find(reason), std::string::npos) << path << ": " << err;
    }
    // Resume is bound to Poke, so a click that got through to the hidden button would have left a
    // 1.
    EXPECT_EQ(s.Resolve("ScenarioProbe.count").value, 0);
}

TEST_F(ScenarioRunnerTest, InputAndNetworkStepsReachTheServices) {
    auto o = Options();
    o.network = false;
    Scenario s(o);
    IReachability* reach = s.engine().Reachability();
    ASSERT_NE(reach, nullptr);
    EXPECT_FALSE(reach->InternetReachable());
    s.Network(true);
    EXPECT_TRUE(reach->InternetReachable());

    IInput* input = s.engine().Input();
    // Both changes arrive before a frame runs. Were only the last state kept, the press would be
    // lost and GetKeyDown would be false.
    s.Key(Key::Escape, true);
    s.Key(Key::Escape, false);
    s.Axis("Vertical", 1.0f);
    s.Frames(1);
    EXPECT_TRUE(input->GetKeyDown(Key::Escape)) << "a press and release between frames still reads as down";
    EXPECT_FLOAT_EQ(input->GetAxisRaw("Vertical"), 1.0f);
    s.Frames(1);
    // The release has taken effect by the second frame, while the axis has no such end and holds
    // its 1.
    EXPECT_FALSE(input->GetKey(Key::Escape));
    EXPECT_FLOAT_EQ(input->GetAxisRaw("Vertical"), 1.0f) << "an axis stays until changed";
}

// ---------------------------------------------------------------- snapshots, events and the report

TEST_F(ScenarioRunnerTest, PrefsAreWrittenBeforeTheStartSceneWakes) {
    auto o = Options();
    // Each entry is key, type, whole value, float value; the type says which value counts and the
    // other stays 0.
    o.prefs = {{"Level_Number", PrefEntry::Type::Int, 4, 0.0f},
               {"G_Music", PrefEntry::Type::Float, 0, -10.5f},
               {"Tiny", PrefEntry::Type::Float, 0, 0.1f}};
    // Watch paths from the options join those given to the snapshot, so the result holds both
    // kinds.
    o.watch = {"ScenarioProbe.levelAtAwake", "ScenarioProbe.nope"};
    Scenario s(o);
    const Json snap = s.Snapshot("start", {"ScenarioProbe.ratio"});
    EXPECT_EQ(snap["label"], "start");
    EXPECT_EQ(snap["frame"], 0);
    EXPECT_EQ(snap["scene"], "RunnerStart");
    EXPECT_EQ(snap["timeScale"], 1.0);
    EXPECT_EQ(snap["masterVolume"], 1.0);
    EXPECT_EQ(snap["prefs"]["Level_Number"], (Json{{"type", "int"}, {"value", 4}}));
    EXPECT_EQ(snap["prefs"]["G_Music"], (Json{{"type", "float"}, {"value", -10.5}}));
    EXPECT_EQ(snap["prefs"]["Tiny"]["value"].dump(), "0.1") << "floats read as they were written";
    EXPECT_EQ(snap["watch"]["ScenarioProbe.levelAtAwake"], 4);
    EXPECT_EQ(snap["watch"]["ScenarioProbe.ratio"], 0.0);
    // A watch path that does not resolve gives null plus a reason under unresolved, so a null in
    // watch alone may be a real value.
    EXPECT_TRUE(snap["watch"]["ScenarioProbe.nope"].is_null());
    EXPECT_NE(snap["unresolved"]["ScenarioProbe.nope"].get<std::string>().find("no field"),
              std::string::npos);
    EXPECT_FALSE(snap["unresolved"].contains("ScenarioProbe.levelAtAwake"));
}

TEST_F(ScenarioRunnerTest, EventsAndLogLinesCarryTheirFrame) {
    Scenario s(Options());
    // Moves the clock off 0 so the frame numbers below can tell the calls, in frame 2, from the
    // load in frame 3.
    s.Frames(2);
    s.Call("ScenarioProbe.Open", "https://example.org/privacy-policy.html");
    s.Call("ScenarioProbe.Say", "hi");
    s.Call("ScenarioProbe.Shout");
    s.Call("ScenarioProbe.GoOther");
    s.Frames(1);  // the load happens at the end of this frame
    EXPECT_EQ(s.engine().ActiveScene(), "RunnerOther");
    const Json r = s.Finish();
    EXPECT_TRUE(r["ok"].get<bool>()) << r.dump(2);
    const Json& ev = r["events"];
    // Info and error lines go to the log list, not here; the three events are two scenes and a
    // url. An error line does not make the run fail.
    ASSERT_EQ(ev.size(), 3u) << ev.dump(2);
    EXPECT_EQ(ev[0], (Json{{"frame", 0}, {"kind", "scene"}, {"scene", "RunnerStart"}}));
    EXPECT_EQ(ev[1],
              (Json{{"frame", 2}, {"kind", "url"}, {"url", "https://example.org/privacy-policy.html"}}));
    EXPECT_EQ(ev[2], (Json{{"frame", 3}, {"kind", "scene"}, {"scene", "RunnerOther"}}));
    bool sawInfo = false, sawError = false;
    // The log may hold other lines as well, so the two are looked for by text.
    for (const Json& l : r["log"]) {
        if (l["text"] == "probe says hi") sawInfo = l["frame"] == 2 && l["level"] == "info";
        if (l["text"] == "probe shouts") sawError = l["frame"] == 2 && l["level"] == "error";
    }
    EXPECT_TRUE(sawInfo && sawError) << r["log"].dump(2);
    // The end snapshot is taken once and comes last.
    ASSERT_EQ(r["snapshots"].size(), 1u);
    EXPECT_EQ(r["snapshots"][0]["label"], "end");
    EXPECT_EQ(r["snapshots"][0]["scene"], "RunnerOther");
    EXPECT_EQ(s.Finish()["snapshots"].size(), 1u);
    EXPECT_EQ(r["frames"], 3);
    // Two Frames and four Call steps; Finish is not counted.
    EXPECT_EQ(r["steps"], 6);
}

TEST_F(ScenarioRunnerTest, TheReportKeepsItsFirstEntriesAndCountsTheRest) {
    ScenarioOptions o = Options();
    o.maxReportEntries = 50;
    Scenario s(o);
    // Each round adds one line, one url and one snapshot, so all three lists fill within the first
    // 50 rounds.
    for (int i = 0; i < 1000; ++i) {
        s.Call("ScenarioProbe.Say", "line " + std::to_string(i));
        s.Call("ScenarioProbe.Open", "https://example.org/" + std::to_string(i));
        s.Snapshot("step-" + std::to_string(i));
        s.Frames(1);
    }
    const Json r = s.Finish();
    EXPECT_TRUE(r["ok"].get<bool>());
    EXPECT_EQ(r["log"].size(), 50u);
    EXPECT_EQ(r["events"].size(), 50u);
    EXPECT_EQ(r["snapshots"].size(), 50u);
    bool firstKept = false, lastKept = false;
    for (const Json& l : r["log"]) {
        firstKept = firstKept || l["text"] == "probe says line 0";
        lastKept = lastKept || l["text"] == "probe says line 999";
    }
    EXPECT_TRUE(firstKept && !lastKept) << "the first entries are the ones kept";
    EXPECT_EQ(r["snapshots"][0]["label"], "step-0");
    // Everything past the cap is counted: 1,000 lines, 1,000 urls and a scene event, 1,001 snapshots.
    EXPECT_GE(r["dropped"]["log"].get<size_t>(), 950u);
    // Each total is 1001, so 951 are dropped; the end snapshot is among them, since the list was
    // full long before.
    EXPECT_EQ(r["dropped"]["events"], 1001 - 50);
    EXPECT_EQ(r["dropped"]["snapshots"], 1001 - 50);
}

TEST_F(ScenarioRunnerTest, AQuitEndsTheFrames) {
    Scenario s(Options());
    s.Frames(1);
    s.Call("ScenarioProbe.Leave");
    EXPECT_TRUE(s.QuitRequested());
    // Asks for 60 frames after the quit; the report still shows 1 because a run takes no more
    // frames once a quit was requested.
    s.Run(1.0);
    const Json r = s.Finish();
    EXPECT_EQ(r["frames"], 1);
    EXPECT_TRUE(r["quit"].get<bool>());
    EXPECT_EQ(r["events"].back(), (Json{{"frame", 1}, {"kind", "quit"}}));
}

TEST_F(ScenarioRunnerTest, AStartSceneThatDoesNotLoadFailsTheRun) {
    auto o = Options();
    o.start = "Nowhere";
    Scenario s(o);
    // The constructor does not throw on a start scene it cannot load; the caller has to ask for
    // the reason.
    EXPECT_NE(s.StartError(), "");
    const Json r = s.Finish();
    EXPECT_FALSE(r["ok"].get<bool>());
    EXPECT_EQ(r["failed"]["at"], "/start");
    // No step had begun, so the step is null and the place points at the start setting instead.
    EXPECT_TRUE(r["failed"]["step"].is_null());
}

TEST_F(ScenarioRunnerTest, TheDefaultDataFolderIsFreshAndRemovedAtTheEnd) {
    auto o = Options();
    o.memoryPrefs = false;
    std::string dir;
    {
        // The braces matter: the folder is removed when the scenario is destroyed, so it can only
        // be checked for absence after them.
        Scenario s(o);
        dir = s.DataDir();
        ASSERT_FALSE(dir.empty());
        s.Call("ScenarioProbe.Save");
        s.Frames(1);
        EXPECT_TRUE(fs::is_directory(dir));
    }
    EXPECT_FALSE(fs::exists(dir));
    {
        // A given folder keeps what a run saved, for the next run to start from.
        o.dataDir = (root_ / "data").string();
        {
            Scenario s(o);
            s.Call("ScenarioProbe.Save");
            s.Frames(1);
        }
        Scenario again(o);
        // The second run never calls Save, so the 100 was read from the folder; a second save
        // would make it 200.
        EXPECT_EQ(again.engine().Prefs().GetInt("Cash"), 100);
        EXPECT_EQ(again.DataDir(), o.dataDir);
    }
}

// ---------------------------------------------------------------- game script

struct ScriptRun : GameRun {
    // Stdout parsed as JSON; it is not an object if the process printed something else.
    Json report;
};

// Runs the built game binary on a scenario file with its own data folder.
ScriptRun RunGame(const fs::path& scenario, const fs::path& dataDir, const std::string& env = "") {
    ScriptRun r;
    // Stderr goes beside the data folder rather than into it, so a test can still check that the
    // game made no folder at all.
    const fs::path errFile = dataDir.parent_path() / (dataDir.filename().string() + ".stderr");
    // RunCommand fills the base part only, hence the assignment through a reference to it. The
    // paths are in single quotes, so they must hold none themselves.
    static_cast<GameRun&>(r) = RunCommand(env + " " + QuotedGameBinary() + " script '" + scenario.string() +
                                              "' --data-dir '" + dataDir.string() + "'",
                                          errFile);
    // With exceptions off, bad output gives a discarded value instead of a throw; that is why
    // tests check is_object before they read.
    r.report = Json::parse(r.out, nullptr, false);
    return r;
}

// Takes dir_ and File from the base; each run in a test gets its own data folder below dir_, so
// saves of one run do not reach the next.
class ScenarioScriptTest : public TempFolderTest {};

TEST_F(ScenarioScriptTest, ExitCodesSayWhetherEveryStepRan) {
    // Exit 0: every step ran; the report holds the snapshots in order, then "end".
    auto ok = RunGame(File("ok.json", R"({"start": "MainMenu", "prefs": {"Cash": 500},
        "watch": ["/MainMenu/Camera.position"],
        "steps": [{"run": 0.5}, {"snapshot": "half"}, {"frames": 2}]})"),
                      dir_ / "data-ok");
    EXPECT_EQ(ok.exitCode, 0) << ok.err;
    ASSERT_TRUE(ok.report.is_object()) << ok.out;
    EXPECT_TRUE(ok.report["ok"].get<bool>());
    // 0.5 s is 30 frames, and two more make 32.
    EXPECT_EQ(ok.report["frames"], 32);
    ASSERT_EQ(ok.report["snapshots"].size(), 2u);
    EXPECT_EQ(ok.report["snapshots"][0]["label"], "half");
    EXPECT_EQ(ok.report["snapshots"][0]["frame"], 30);
    EXPECT_EQ(ok.report["snapshots"][0]["prefs"]["Cash"]["value"], 500);
    EXPECT_EQ(ok.report["snapshots"][0]["watch"]["/MainMenu/Camera.position"],
              Json::array({0.0, 1.0, -10.0}));
    EXPECT_EQ(ok.report["snapshots"][1]["label"], "end");
    EXPECT_EQ(ok.report["events"][0]["scene"], "MainMenu");
    EXPECT_TRUE(fs::exists(dir_ / "data-ok")) << "the given data folder is used and kept";

    // Exit 1: the failing step is named, later steps do not run, the end snapshot is still taken.
    auto failed = RunGame(File("fail.json", R"({"start": "MainMenu", "steps": [
        {"frames": 1}, {"call": "NoSuchThing.Go"}, {"frames": 10}, {"snapshot": "never"}]})"),
                          dir_ / "data-fail");
    EXPECT_EQ(failed.exitCode, 1) << failed.err;
    ASSERT_TRUE(failed.report.is_object()) << failed.out;
    EXPECT_FALSE(failed.report["ok"].get<bool>());
    // Steps count from 0, so the call is step 1 and only the frame of step 0 has run.
    EXPECT_EQ(failed.report["failed"]["step"], 1);
    EXPECT_EQ(failed.report["failed"]["at"], "/steps/1");
    EXPECT_NE(failed.report["failed"]["reason"].get<std::string>().find("NoSuchThing"), std::string::npos);
    EXPECT_EQ(failed.report["frames"], 1);
    ASSERT_EQ(failed.report["snapshots"].size(), 1u);
    EXPECT_EQ(failed.report["snapshots"][0]["label"], "end");
    EXPECT_NE(failed.err.find("/steps/1"), std::string::npos) << failed.err;

    // Exit 1 as well when the start scene does not load.
    auto noScene = RunGame(File("noscene.json", R"({"start": "Nowhere", "steps": [{"frames": 1}]})"),
                           dir_ / "data-noscene");
    // A missing scene is found only when the run starts, so it ends in 1 like a failed step and
    // not in 2 like a malformed file.
    EXPECT_EQ(noScene.exitCode, 1);
    EXPECT_EQ(noScene.report["failed"]["at"], "/start");
    EXPECT_EQ(noScene.report["frames"], 0);
}

TEST_F(ScenarioScriptTest, MalformedOrMissingFilesExitWithTwo) {
    auto bad = RunGame(File("bad.json", R"({"steps": [{"run": 1}, {"wait": 2}]})"), dir_ / "data-bad");
    EXPECT_EQ(bad.exitCode, 2);
    // There is no verb called wait; the good first step does not help, as the file is checked
    // whole before anything runs.
    EXPECT_NE(bad.err.find("bad.json: at /steps/1: a step needs one of the verbs"), std::string::npos)
        << bad.err;
    ASSERT_TRUE(bad.report.is_object()) << bad.out;
    EXPECT_FALSE(bad.report["ok"].get<bool>());
    // Malformed input is told under its own key, malformed, where a failed run uses failed.
    EXPECT_EQ(bad.report["malformed"]["at"], "/steps/1");
    EXPECT_FALSE(fs::exists(dir_ / "data-bad")) << "nothing runs for a malformed file";

    auto missing = RunGame(dir_ / "absent.json", dir_ / "data-missing");
    EXPECT_EQ(missing.exitCode, 2);
    EXPECT_NE(missing.err.find("no such file"), std::string::npos) << missing.err;

    auto syntax = RunGame(File("syntax.json", "{\"steps\": [}"), dir_ / "data-syntax");
    EXPECT_EQ(syntax.exitCode, 2);
    // The closing brace stands at column 12, right after the list opened at column 11.
    EXPECT_NE(syntax.err.find("line 1, column 12"), std::string::npos) << syntax.err;
}

// The shipped examples play the shipped scenes: each must pass, and show what it says.
TEST_F(ScenarioScriptTest, TheExamplesPass) {
    const fs::path examples = fs::path(GAME_SOURCE_DIR) / "examples";
    // Gives null for a label that the report lacks, which the is_object checks after each run turn
    // into a readable failure.
    auto snapshot = [](const Json& report, const std::string& label) {
        for (const Json& s : report["snapshots"])
            if (s["label"] == label) return s;
        return Json();
    };

    auto play = RunGame(examples / "play-level.json", dir_ / "data-play");
    ASSERT_EQ(play.exitCode, 0) << play.err << play.out;
    const Json playing = snapshot(play.report, "playing");
    const Json complete = snapshot(play.report, "complete");
    const Json next = snapshot(play.report, "next-level");
    ASSERT_TRUE(playing.is_object() && complete.is_object() && next.is_object()) << play.out;
    EXPECT_EQ(playing["watch"]["/Levels/Level1.active"], true);
    EXPECT_EQ(playing["watch"]["/Canvas/Complete.active"], false);
    EXPECT_EQ(complete["watch"]["/Canvas/Complete.active"], true);
    EXPECT_GT(complete["prefs"]["Cash"]["value"].get<int>(), playing["prefs"]["Cash"]["value"].get<int>());
    // Completing level 1 moves the stored number on to 2. The pref counts levels from 1 and
    // gameManager.LevelNumber from 0, so Level2 goes with 1 below.
    EXPECT_EQ(complete["prefs"]["Level_Number"]["value"], 2);
    EXPECT_EQ(complete["prefs"]["levels_0_1"]["value"], 1);
    EXPECT_EQ(next["watch"]["/Levels/Level2.active"], true);
    EXPECT_EQ(next["watch"]["gameManager.LevelNumber"], 1);

    auto pause = RunGame(examples / "pause-resume.json", dir_ / "data-pause");
    ASSERT_EQ(pause.exitCode, 0) << pause.err << pause.out;
    const Json paused = snapshot(pause.report, "paused");
    const Json resumed = snapshot(pause.report, "resumed");
    ASSERT_TRUE(paused.is_object() && resumed.is_object()) << pause.out;
    EXPECT_EQ(paused["watch"]["/Canvas/Pause.active"], true);
    // A pause shows in three places: the dialog, the time scale and the master volume.
    EXPECT_EQ(paused["timeScale"], 0.0);
    EXPECT_EQ(paused["masterVolume"], 0.0);
    EXPECT_EQ(resumed["watch"]["/Canvas/Pause.active"], false);
    EXPECT_EQ(resumed["timeScale"], 1.0);
    EXPECT_LT(resumed["watch"]["gameManager.gameTime"].get<double>(),
              paused["watch"]["gameManager.gameTime"].get<double>())
        << "the countdown runs again";

    auto menu = RunGame(examples / "menu-to-level.json", dir_ / "data-menu");
    ASSERT_EQ(menu.exitCode, 0) << menu.err << menu.out;
    const Json privacy = snapshot(menu.report, "privacy");
    const Json chosen = snapshot(menu.report, "level-chosen");
    const Json arrived = snapshot(menu.report, "playing");
    ASSERT_TRUE(privacy.is_object() && chosen.is_object() && arrived.is_object()) << menu.out;
    EXPECT_EQ(privacy["scene"], "MainMenu");
    EXPECT_EQ(privacy["watch"]["/Overlay/PrivacyPanel.active"], true);
    EXPECT_EQ(chosen["prefs"]["Privacy"]["value"], 1);
    EXPECT_EQ(chosen["prefs"]["Level_Number"]["value"], 1);
    EXPECT_EQ(arrived["scene"], "GamePlay");
    EXPECT_EQ(arrived["watch"]["gameManager.LevelNumber"], 0);
    EXPECT_EQ(arrived["watch"]["/Levels/Level1.active"], true);

    auto rewarded = RunGame(examples / "rewarded-level.json", dir_ / "data-rewarded");
    ASSERT_EQ(rewarded.exitCode, 0) << rewarded.err << rewarded.out;
    const Json failed = snapshot(rewarded.report, "failed");
    const Json watching = snapshot(rewarded.report, "watching");
    const Json paid = snapshot(rewarded.report, "rewarded");
    const Json nextLevel = snapshot(rewarded.report, "next-level");
    ASSERT_TRUE(failed.is_object() && watching.is_object() && paid.is_object() && nextLevel.is_object())
        << rewarded.out;
    EXPECT_EQ(failed["watch"]["gameManager.isGameOver"], true) << "the countdown ran out";
    EXPECT_EQ(failed["watch"]["/AdsManager/UnlockLevelPopup.active"], true);
    EXPECT_EQ(failed["ad"], "interstitial") << "the failed level's own placement";
    EXPECT_EQ(watching["ad"], "rewarded");
    EXPECT_EQ(paid["watch"]["/AdsManager/YourRewardIsHere.active"], true);
    // The reward opens the next level as completing one does: both leave Level_Number at 2 and
    // levels_0_1 at 1.
    EXPECT_EQ(paid["prefs"]["Level_Number"]["value"], 2);
    EXPECT_EQ(paid["prefs"]["levels_0_1"]["value"], 1);
    EXPECT_GT(paid["prefs"]["Cash"]["value"].get<int>(), 0) << "paid before the claim";
    EXPECT_EQ(nextLevel["watch"]["/Levels/Level2.active"], true);
    EXPECT_EQ(nextLevel["watch"]["gameManager.LevelNumber"], 1);
    bool rewardEvent = false;
    for (const Json& e : rewarded.report["events"])
        rewardEvent =
            rewardEvent || (e["kind"] == "ad" && e["format"] == "rewarded" && e["action"] == "reward");
    EXPECT_TRUE(rewardEvent);
}

// A script on a test's own scene: the fixture track's script, driven with the pedals into both
// parking spots of the three-task level, on to the completion dialog.
TEST(ScenarioFixtureScript, ThePedalsParkTheTestTrackCarInBothSpotsAndTheLevelCompletes) {
    // The folder is fixed at build time, so the test does not depend on the directory it is
    // started from.
    const std::string fixtures = std::string(GAME_SOURCE_DIR) + "/tests/fixtures/";
    ScenarioFile::Error error;
    const ScenarioFile script = ScenarioFile::Load(fixtures + "park-and-complete.json", error);
    ASSERT_EQ(error.reason, "") << error.Message();
    // The script's settings come first and the test's own are laid over them; the other order
    // would lose them.
    ScenarioOptions options = ScenarioOptions::From(script);
    options.memoryPrefs = true;
    // Ties the scene name to a fixture file; the Scenario loads its start scene on construction,
    // so this has to be set before it.
    options.extraScenes = {{"TestTrack", fixtures + "TestTrack.json"}};
    Scenario run(options);
    ASSERT_EQ(run.StartError(), "");
    // Steps run one at a time and the test stops at the first that fails, naming its place in the
    // script.
    for (const ScenarioStep& step : script.steps) ASSERT_EQ(run.RunStep(step), "") << step.at;
    const Json report = run.Finish();
    auto snapshot = [&](const std::string& label) {
        for (const Json& s : report["snapshots"])
            if (s["label"] == label) return s;
        return Json();
    };
    const Json firstSpot = snapshot("first-spot");
    const Json secondSpot = snapshot("second-spot");
    const Json parked = snapshot("complete");
    ASSERT_TRUE(firstSpot.is_object() && secondSpot.is_object() && parked.is_object()) << report.dump();
    // The task number goes up by one for each parking spot: 2 after the first, 3 after the second,
    // when the finish task is on.
    EXPECT_EQ(firstSpot["watch"]["TaskController.CurrentTaskNumber"], 2);
    EXPECT_EQ(firstSpot["watch"]["/Levels/Level1/Tasks/ParkSecond.active"], true);
    EXPECT_EQ(secondSpot["watch"]["TaskController.CurrentTaskNumber"], 3);
    EXPECT_EQ(secondSpot["watch"]["/Levels/Level1/Tasks/Finish.active"], true);
    // Parking in both spots is not the end; the completion dialog still waits for the finish task.
    EXPECT_EQ(secondSpot["watch"]["/Canvas/Complete.active"], false);
    EXPECT_EQ(parked["watch"]["/Canvas/Complete.active"], true);
    EXPECT_EQ(parked["watch"]["/Canvas/Complete/Coins.Text.text"], "100");
    EXPECT_GT(parked["prefs"]["Cash"]["value"].get<int>(), secondSpot["prefs"]["Cash"]["value"].get<int>());
    EXPECT_EQ(parked["prefs"]["Level_Number"]["value"], 2);
    EXPECT_TRUE(report["ok"].get<bool>()) << report.dump();
}

}  // namespace
