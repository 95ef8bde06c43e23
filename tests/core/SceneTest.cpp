// Scene files: loading, replacing with kept-alive singletons, templates and
// the messages of broken files.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/Engine.h"
#include "core/Log.h"
#include "core/SceneLoader.h"
#include "core/SceneManager.h"
#include "core/Transform.h"
#include "support/RunKeeper.h"
#include "support/TestEngine.h"

namespace {

// Checks loading scene text into live objects, from field values and references to scene changes
// and refused files. Holder, with the Mood enum and the Stats record, has a field for each kind of
// value the tests load, and registration gives these the names that the JSON uses. Tests that
// change scenes by name write a small assets folder to the temporary directory and point the
// engine at it; others pass the text in directly. Loading returns an error text, empty on success,
// and a refused scene must leave the running one untouched. The broken inputs sit in one table
// that drives a single parameterised test.
enum class Mood { Calm = 0, Angry = 3 };
// The values are not consecutive, so a loader that took the position in this list for the value
// would turn Angry into 1 instead of 3.
GAME_REGISTER_ENUM(Mood, {{"Calm", 0}, {"Angry", 3}});

struct Stats {
    int hp = 0;
    float speed = 0.0f;
};
GAME_REGISTER_RECORD(Stats, "Stats") {
    t.Field("hp", &Stats::hp).Field("speed", &Stats::speed);
}

class Holder : public Behaviour {
public:
    int count = 0;
    float ratio = 0.0f;
    std::string label;
    bool flag = false;
    Mood mood = Mood::Calm;
    glm::vec3 offset{0.0f};
    Ref<GameObject> other;
    // Written in the file as the path of an object, like the field above, but it resolves to the
    // Holder on that object. An object without one makes the load fail.
    Ref<Holder> peer;
    std::vector<Ref<GameObject>> list;
    std::vector<Stats> stats;
    TemplateRef prefab;
    CallList onPoke;
    // Starts at a value no test passes, so an operation that was never called can be told from one
    // called with an argument.
    int lastArg = -1;
    void Poke(int n) { lastArg = n; }
};
// A key in the file that is not registered here is refused as an unknown field, so a new member
// needs a row here before a scene can set it.
GAME_REGISTER_COMPONENT(Holder) {
    t.Field("count", &Holder::count)
        .Field("ratio", &Holder::ratio)
        .Field("label", &Holder::label)
        .Field("flag", &Holder::flag)
        .Field("mood", &Holder::mood)
        .Field("offset", &Holder::offset)
        .Field("other", &Holder::other)
        .Field("peer", &Holder::peer)
        .Field("list", &Holder::list)
        .Field("stats", &Holder::stats)
        .Field("prefab", &Holder::prefab)
        .Field("onPoke", &Holder::onPoke)
        .Op("Poke", &Holder::Poke);
}

TEST(Scene, FieldsOfEveryKindLoadAndReferencesResolve) {
    TestEngine t;
    // A points at B and C, which come later in the text, so references can only be resolved once
    // the later objects exist.
    t.Load(R"({"templates": {"Crate": {"name": "Crate", "position": [1, 2, 3]}},
      "objects": [
      {"name": "A", "tag": "Enemy", "components": [{"type": "Holder", "count": 7, "ratio": 0.5, "label": "hi",
        "flag": true, "mood": "Angry", "offset": [1, 2, 3], "other": "/B/C", "peer": "/B", "list": ["/B", null],
        "stats": [{"hp": 3, "speed": 1.5}], "prefab": "Crate",
        "onPoke": [{"target": "/B", "type": "Holder", "op": "Poke", "arg": 4}]}]},
      {"name": "B", "components": [{"type": "Holder"}], "children": [{"name": "C"}]}]})");
    auto* h = t.Get<Holder>("/A");
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->count, 7);
    EXPECT_EQ(h->mood, Mood::Angry);
    EXPECT_EQ(h->other.Get(), t.Obj("/B/C"));
    EXPECT_EQ(h->peer.Get(), t.Get<Holder>("/B"));
    EXPECT_EQ(h->list[0].Get(), t.Obj("/B"));
    EXPECT_FALSE(h->list[1]);
    EXPECT_EQ(h->stats[0].hp, 3);
    EXPECT_EQ(t.engine().FindWithTag("Enemy"), t.Obj("/A"));
    h->onPoke.Invoke();
    EXPECT_EQ(t.Get<Holder>("/B")->lastArg, 4);

    // A template copy under a parent keeps its local placement.
    GameObject* parent = t.Obj("/B");
    parent->transform()->SetLocalPosition({10, 0, 0});
    GameObject* copy = t.engine().Instantiate(*h->prefab, parent->transform());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->transform()->parent(), parent->transform());
    EXPECT_EQ(copy->transform()->localPosition(), glm::vec3(1, 2, 3));
    // The parent stands at x = 10 and the template puts the copy at local x = 1, so the world
    // position is 11.
    EXPECT_FLOAT_EQ(copy->transform()->position().x, 11.0f);
}

TEST(Scene, TagLookupFollowsTagChangesAndActivation) {
    TestEngine t;
    t.Load(R"({"objects": [{"name": "A", "tag": "Park"}, {"name": "B", "tag": "Park", "active": false}]})");
    // B carries the tag too but is inactive, and lookups skip inactive objects.
    EXPECT_EQ(t.engine().FindGameObjectsWithTag("Park").size(), 1u);
    t.Obj("/A")->SetTag("Fail");
    EXPECT_EQ(t.engine().FindWithTag("Park"), nullptr);
    t.Obj("/B")->SetActive(true);
    EXPECT_EQ(t.engine().FindWithTag("Park"), t.Obj("/B"));
    t.engine().Destroy(t.Obj("/B"));
    // No frame has run since Destroy: the object leaves the lookup at once, not at the end of the
    // frame.
    EXPECT_EQ(t.engine().FindWithTag("Park"), nullptr);
}

TEST(Scene, ReplacingKeepsTheKeptAliveObjectAndASecondSingletonCopyLeavesBeforeItsFirstFrame) {
    namespace fs = std::filesystem;
    // The process id keeps test processes that run at the same time out of each other's folder.
    const fs::path dir = fs::temp_directory_path() / ("scene-test-" + std::to_string(::getpid()));
    fs::create_directories(dir / "scenes");
    // Both scenes get this same text, so loading the second brings in another RunKeeper while the
    // first is kept alive.
    const char* scene =
        R"({"objects": [{"name": "Keep", "components": [{"type": "RunKeeper"}]}, {"name": "Plain"}]})";
    for (const char* name : {"One", "Two"})
        std::ofstream(dir / "scenes" / (std::string(name) + ".json")) << scene;
    // The order here gives the build positions: One is 0 and Two is 1.
    std::ofstream(dir / "build.json") << R"({"scenes": ["One", "Two"]})";

    EngineOptions o = TestEngine::MemoryOptions();
    o.assetsDir = dir.string();
    TestEngine t(o);
    ASSERT_EQ(t.engine().LoadSceneNow("One"), "");
    RunKeeper* first = RunKeeper::instance.Get();
    t.Frames(2);
    const int before = RunKeeper::updates;
    std::vector<std::string> loaded;
    // Added after One was loaded, so the list is expected to hold Two alone.
    t.engine().AddSceneLoadedListener([&](const std::string& n) { loaded.push_back(n); });
    t.engine().LoadScene(1);  // by build position, at the end of the frame
    t.Frames(1);
    EXPECT_EQ(t.engine().ActiveScene(), "Two");
    EXPECT_EQ(loaded, std::vector<std::string>{"Two"});
    EXPECT_EQ(RunKeeper::instance.Get(), first);
    t.Frames(1);
    // Two frames have run since the count was taken, the one that changes the scene and the one
    // after it. An update from the second copy would push the count past before + 2.
    EXPECT_EQ(RunKeeper::updates, before + 2) << "only the first keeper updates";
    int keeps = 0, plains = 0;
    for (GameObject* r : t.engine().Roots()) {
        // A destroyed object can still be in the root list, so the count takes live ones only.
        keeps += r->name == "Keep" && r->IsAlive();
        plains += r->name == "Plain" && r->IsAlive();
    }
    EXPECT_EQ(keeps, 1);
    EXPECT_EQ(plains, 1);
    fs::remove_all(dir);
}

// Going back to a scene reuses its parsed document while the file's text is unchanged; an edit
// (even one of the same length), a file broken on disk, and its repair are all seen at once.
TEST(Scene, AReloadSeesEveryChangeToTheFileAndOnlyParsesAChangedOne) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("scene-reload-" + std::to_string(::getpid()));
    fs::create_directories(dir / "scenes");
    const fs::path file = dir / "scenes" / "Level.json";
    // The stream is a temporary that closes at the end of the statement, so the complete text is
    // on disk before the next line reads it.
    auto write = [&](const std::string& text) { std::ofstream(file, std::ios::trunc) << text; };
    write(R"({"objects": [{"name": "Aaa"}]})");
    std::ofstream(dir / "build.json") << R"({"scenes": ["Level"]})";

    EngineOptions o = TestEngine::MemoryOptions();
    o.assetsDir = dir.string();
    TestEngine t(o);
    // The test asks a SceneManager of its own, because the handle it returns shows what a load by
    // name does not: an equal handle means the same parsed document.
    SceneManager scenes;
    std::string err;
    const auto first = scenes.ParsedFile(file.string(), err);
    ASSERT_TRUE(first) << err;
    EXPECT_EQ(scenes.ParsedFile(file.string(), err), first) << "the same text is not parsed again";

    ASSERT_EQ(t.engine().LoadSceneNow("Level"), "");
    ASSERT_TRUE(t.Obj("/Aaa"));
    ASSERT_EQ(t.engine().LoadSceneNow("Level"), "");
    EXPECT_TRUE(t.Obj("/Aaa")) << "loaded again from the kept document";

    write(R"({"objects": [{"name": "Bbb"}]})");  // same length, other text
    EXPECT_NE(scenes.ParsedFile(file.string(), err), first);
    ASSERT_EQ(t.engine().LoadSceneNow("Level"), "");
    EXPECT_FALSE(t.Obj("/Aaa"));
    EXPECT_TRUE(t.Obj("/Bbb"));

    // The closing brace of the outermost object is missing, which makes this malformed JSON.
    write(R"({"objects": [{"name": "Bbb"}])");
    // Emptied so that the search below can only match the message of this call.
    err.clear();
    EXPECT_FALSE(scenes.ParsedFile(file.string(), err));
    EXPECT_NE(err.find("Level.json"), std::string::npos) << err;
    EXPECT_NE(t.engine().LoadSceneNow("Level"), "");
    EXPECT_TRUE(t.Obj("/Bbb")) << "a broken file leaves the game where it was";

    // The very text that loaded before the breakage; the failure in between must not stop it from
    // loading again.
    write(R"({"objects": [{"name": "Bbb"}]})");
    ASSERT_EQ(t.engine().LoadSceneNow("Level"), "");
    EXPECT_TRUE(t.Obj("/Bbb"));
    fs::remove_all(dir);
}

// One refused scene: a label, the text to load and a part of the message that must appear in the
// error. The label also becomes the test's name, so labels must stay different after the
// punctuation is replaced.
struct BrokenCase {
    const char* what;
    std::string json;
    std::string message;
};

// A scene whose first object has `depth` levels of first children below and including it.
std::string SceneNested(int depth) {
    // Depth 2 gives {"objects": [{"name": "N", "children": [{"name": "N"}]}]}. An object below the
    // first adds two JSON levels, its array and itself, so object number i, counted from 0, opens
    // level 3 + 2i.
    std::string text = R"({"objects": [)";
    for (int i = 0; i < depth; ++i)
        text += R"({"name": "N")" + std::string(i + 1 < depth ? R"(, "children": [)" : "");
    text += "}";
    for (int i = 1; i < depth; ++i) text += "]}";
    return text + "]}";
}
// The place of the deepest of those objects.
std::string NestedPlace(int depth) {
    // Depth 2 gives "/objects/0/children/0": the first object has no children step, so there is
    // one step fewer than the depth.
    std::string place = "/objects/0";
    for (int i = 1; i < depth; ++i) place += "/children/0";
    return place;
}
// A template whose value nests `depth` objects deep in a field the loader never reads.
std::string TemplateNested(int depth) {
    // Built front to back: the cases are made in every test process, whichever test it runs.
    std::string text = R"({"objects": [], "templates": {"T": {"name": "T", "deep": )";
    for (int i = 0; i < depth; ++i) text += R"({"x": )";
    text += "1";
    // One brace for each object opened in the loop. The three added after them close the template,
    // the table of templates and the document.
    text.append(depth, '}');
    return text + "}}}";
}
// Test names say which case; the listing need not dump its bytes.
void PrintTo(const BrokenCase& c, std::ostream* os) {
    *os << c.what;
}

class BrokenScene : public ::testing::TestWithParam<BrokenCase> {};

TEST_P(BrokenScene, IsRefusedWithFileAndPlaceAndTheGameStaysWhereItWas) {
    TestEngine t;
    // A running scene with a single object, so the checks below can tell an untouched game from an
    // emptied or half-replaced one.
    t.Load(R"({"objects": [{"name": "Before"}]})", "Good");
    const std::string err = t.engine().LoadSceneFromText(GetParam().json, "Broken");
    EXPECT_NE(err.find("Broken.json"), std::string::npos) << err;
    EXPECT_NE(err.find(GetParam().message), std::string::npos) << err;
    EXPECT_EQ(t.engine().ActiveScene(), "Good");
    EXPECT_NE(t.Obj("/Before"), nullptr);
    EXPECT_EQ(t.engine().ObjectCount(), 1u) << "nothing of the broken scene is left behind";
}

// The columns follow from the builders. Object 255 of the nested children opens level 513; it
// stands after 13 opening characters and 255 pieces of 27, at column 6899. In the template, 57
// characters and 509 pieces of 6 come first, which gives 3112. 129 nested objects reach only level
// 259, so they pass the JSON limit and meet the object limit of 128 instead.
INSTANTIATE_TEST_SUITE_P(
    Cases, BrokenScene,
    ::testing::Values(
        BrokenCase{"malformed", R"({"objects": [ {"name": "A",, } ]})", "line 1, column"},
        BrokenCase{"unknown type", R"({"objects": [{"name": "A", "components": [{"type": "Nope"}]}]})",
                   "at /objects/0/components/0/type: unknown component type 'Nope'"},
        BrokenCase{"unknown field",
                   R"({"objects": [{"name": "A", "components": [{"type": "Holder", "cnt": 1}]}]})",
                   "at /objects/0/components/0/cnt: unknown field 'cnt' of Holder"},
        BrokenCase{"wrong value type",
                   R"({"objects": [{"name": "A", "components": [{"type": "Holder", "count": "7"}]}]})",
                   "at /objects/0/components/0/count: expected a whole number, got a text"},
        BrokenCase{
            "path does not resolve",
            R"({"objects": [{"name": "A", "components": [{"type": "Holder", "list": ["/A", "/X/Y"]}]}]})",
            "at /objects/0/components/0/list/1: path '/X/Y' does not resolve"},
        BrokenCase{
            "wrong component at path",
            R"({"objects": [{"name": "A", "components": [{"type": "Holder", "peer": "/B"}]}, {"name": "B"}]})",
            "has no Holder component"},
        BrokenCase{"unknown operation",
                   R"({"objects": [{"name": "A", "components": [{"type": "Holder",
                       "onPoke": [{"target": "/A", "type": "Holder", "op": "Prod"}]}]}]})",
                   "at /objects/0/components/0/onPoke/0/op: unknown operation 'Prod' of Holder"},
        BrokenCase{"argument of the wrong type",
                   R"({"objects": [{"name": "A", "components": [{"type": "Holder",
                       "onPoke": [{"target": "/A", "type": "Holder", "op": "Poke", "arg": "four"}]}]}]})",
                   "operation 'Poke' takes a whole number"},
        BrokenCase{"missing name", R"({"objects": [{"tag": "Park"}]})",
                   "at /objects/0: missing required field 'name'"},
        BrokenCase{"bad enum",
                   R"({"objects": [{"name": "A", "components": [{"type": "Holder", "mood": "Sad"}]}]})",
                   "is not a value of Mood"},
        // Text a hostile or broken tool may write: numbers past a double, nesting without end.
        BrokenCase{"number past a double", R"({"objects": [{"name": "A", "layer": 1e400}]})",
                   "Broken.json: at line 1, column 41: not valid JSON: number overflow parsing '1e400'"},
        BrokenCase{"negative number past a double",
                   "{\"objects\": [\n  {\"name\": \"A\", \"position\": [0, -1e400, 0]}]}",
                   "Broken.json: at line 2, column 38: not valid JSON: number overflow parsing '-1e400'"},
        BrokenCase{"children 4000 deep", SceneNested(4000),
                   "Broken.json: at line 1, column 6899: nested deeper than 512 levels"},
        BrokenCase{"template object 7000 deep", TemplateNested(7000),
                   "Broken.json: at line 1, column 3112: nested deeper than 512 levels"},
        BrokenCase{"objects past their own limit", SceneNested(129),
                   "Broken.json: at " + NestedPlace(129) + ": objects nest deeper than 128 levels"},
        BrokenCase{"unknown template",
                   R"({"objects": [{"name": "A", "components": [{"type": "Holder", "prefab": "Nope"}]}]})",
                   "no template named 'Nope'"}),
    [](const auto& info) {
        std::string n = info.param.what;
        // GoogleTest accepts only letters, digits and underscores in these names, so "unknown
        // type" becomes "unknown_type". The cast is needed because isalnum is undefined for
        // negative char values.
        for (char& c : n)
            if (!isalnum(static_cast<unsigned char>(c))) c = '_';
        return n;
    });

TEST(Scene, ValidateChecksEveryShippedSceneFile) {
    TestEngine t;  // sets up the asset loaders, as `game validate` does
    // Scene files are the .json ones; baked nav meshes sit beside them.
    for (auto& entry : std::filesystem::directory_iterator(std::string(GAME_SOURCE_DIR) + "/assets/scenes")) {
        if (entry.path().extension() != ".json") continue;
        // An expectation rather than an assertion, so one bad scene does not hide errors in the
        // ones after it.
        EXPECT_EQ(SceneLoader::ValidateFile(t.engine(), entry.path().string()), "") << entry.path();
    }
}

}  // namespace
