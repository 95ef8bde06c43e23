// Prefabs: object trees in the assets' prefabs folder, named by a scene's templates and made
// once at start-up for the run-wide objects of the build list.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/Engine.h"
#include "core/RunStart.h"
#include "core/SceneLoader.h"
#include "core/Transform.h"
#include "tests/support/GameProcess.h"
#include "tests/support/RunKeeper.h"
#include "tests/support/TestEngine.h"

namespace {

class PrefabUser : public Behaviour {
public:
    // Filled from the scene text in two steps: the field's text "Light" is a key of the scene's
    // templates, and its value there, "Lamp", names the prefab file.
    TemplateRef lamp;
};
GAME_REGISTER_COMPONENT(PrefabUser) {
    t.Field("lamp", &PrefabUser::lamp);
}

class Prefabs : public TempFolderTest {
protected:
    // The base SetUp goes first, since everything after it writes under dir_.
    void SetUp() override {
        TempFolderTest::SetUp();
        std::filesystem::create_directories(dir_ / "prefabs");
        std::filesystem::create_directories(dir_ / "scenes");
        File("prefabs/Lamp.json", R"({"name": "Lamp", "children": [{"name": "Bulb"}]})");
        File("prefabs/Keeper.json", R"({"name": "Keeper", "components": [{"type": "RunKeeper"}]})");
        // Valid JSON but an array, not an object, so it is refused for its shape and not its
        // syntax.
        File("prefabs/Broken.json", R"([{"name": "Lamp"}])");
        File("scenes/Room.json", R"({"objects": [{"name": "Room"}]})");
        // Lobby brings a Keeper of its own, to collide with the run-wide one made from the prefab.
        File(
            "scenes/Lobby.json",
            R"({"objects": [{"name": "Lobby"}, {"name": "Keeper", "components": [{"type": "RunKeeper"}]}]})");
    }
    // Writes build.json before making the engine over this folder. Each call overwrites the last
    // build list, and the caller owns the engine.
    std::unique_ptr<TestEngine> Engine(const std::string& buildList) {
        File("build.json", buildList);
        EngineOptions o = TestEngine::MemoryOptions();
        o.assetsDir = dir_.string();
        return std::make_unique<TestEngine>(o);
    }
};

TEST_F(Prefabs, ASceneTemplateNamedByTextIsThePrefabAndCopiesLikeAnyTemplate) {
    auto t = Engine(R"({"scenes": ["Room"]})");
    t->Load(R"({"templates": {"Light": "Lamp"},
                "objects": [{"name": "User", "components": [{"type": "PrefabUser", "lamp": "Light"}]}]})");
    auto* user = t->Get<PrefabUser>("/User");
    ASSERT_NE(user, nullptr);
    ASSERT_TRUE(user->lamp);
    EXPECT_EQ(user->lamp->file, (dir_ / "prefabs" / "Lamp.json").string());
    // The copy goes under User and takes the name in the prefab, not the template's key, so the
    // path below is /User/Lamp/Bulb and not /User/Light/Bulb.
    GameObject* copy = t->engine().Instantiate(*user->lamp, t->Obj("/User")->transform());
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(t->Obj("/User/Lamp/Bulb"), nullptr);
}

TEST_F(Prefabs, ABadPrefabReferenceDoesNotLoadTheSceneAndSaysWhy) {
    struct Case {
        const char* templates;
        std::string reason;
    };
    // The second case points at a file that does exist, scenes/Room.json, so it is refused for its
    // name and not for a missing file.
    const std::vector<Case> cases = {
        {R"({"Light": "Missing"})", "prefabs/Missing.json: no such file"},
        {R"({"Light": "../scenes/Room"})", "'../scenes/Room' is not a prefab name"},
        {R"({"Light": ""})", "'' is not a prefab name"},
        {R"({"Light": "Broken"})", "prefabs/Broken.json: a prefab is one object tree"},
    };
    auto t = Engine(R"({"scenes": ["Room"]})");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.templates);
        // One engine serves all the cases, so a refused scene must not spoil the next load. The
        // scene name "Bad" becomes the "Bad.json" that opens the message.
        const std::string err = t->engine().LoadSceneFromText(
            std::string(R"({"templates": )") + c.templates + R"(, "objects": [{"name": "A"}]})", "Bad");
        EXPECT_NE(err.find("Bad.json: at /templates/Light: "), std::string::npos) << err;
        EXPECT_NE(err.find(c.reason), std::string::npos) << err;
    }
}

TEST_F(Prefabs, TheRunWideObjectsAreMadeOnceBeforeTheFirstSceneAndOutliveIt) {
    auto t = Engine(R"({"scenes": ["Room", "Lobby"], "runWide": ["Keeper"]})");
    // An empty scene name starts the first scene of the build list; an empty result means success.
    ASSERT_EQ(StartRun(t->engine(), ""), "");
    EXPECT_EQ(t->engine().ActiveScene(), "Room") << "the build list's first scene";
    // Kept to compare identity later: the same object must still be the instance after the scene
    // change.
    RunKeeper* first = RunKeeper::instance.Get();
    ASSERT_NE(first, nullptr);
    // A scene that brings its own copy keeps the run's one.
    t->engine().LoadScene("Lobby");
    // By the end of these two frames the scene must have changed and Lobby's own Keeper must be
    // gone, leaving the single one counted below.
    t->Frames(2);
    EXPECT_EQ(RunKeeper::instance.Get(), first);
    EXPECT_EQ(t->engine().FindObjectsOfType<RunKeeper>(true).size(), 1u);
    EXPECT_NE(t->Obj("/Lobby"), nullptr);
}

TEST_F(Prefabs, AStartWithARunWideObjectThatDoesNotBuildFailsAndNamesIt) {
    struct Case {
        const char* buildList;
        std::string reason;
    };
    // The last case has a run-wide object that builds, so only the empty scene list can fail it.
    const std::vector<Case> cases = {
        {R"({"scenes": ["Room"], "runWide": ["Gone"]})", "prefabs/Gone.json: no such file"},
        {R"({"scenes": ["Room"], "runWide": ["Broken"]})", "a prefab is one object tree"},
        {R"({"scenes": [], "runWide": ["Keeper"]})", "names no scene"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.buildList);
        // A new engine for each case, as each has its own build list.
        auto t = Engine(c.buildList);
        const std::string err = StartRun(t->engine(), "");
        EXPECT_NE(err.find(c.reason), std::string::npos) << err;
        // Room itself is a good scene, so an empty name here shows that the start stopped before
        // loading it.
        EXPECT_EQ(t->engine().ActiveScene(), "");
    }
}

TEST_F(Prefabs, AFixtureSceneAddedToTheBuildListLoadsByNameAfterTheShippedOnes) {
    // Lies outside the scenes folder and is not in build.json, so only the path given to AddScene
    // leads to it.
    File("Fixture.json", R"({"objects": [{"name": "Fixture"}]})");
    auto t = Engine(R"({"scenes": ["Room"]})");
    t->engine().AddScene("Fixture", (dir_ / "Fixture.json").string());
    // Added scenes go to the end, so Room stays the first scene, the one a run starts with by
    // default.
    EXPECT_EQ(t->engine().BuildList(), (std::vector<std::string>{"Room", "Fixture"}));
    ASSERT_EQ(t->engine().LoadSceneNow("Fixture"), "");
    EXPECT_NE(t->Obj("/Fixture"), nullptr);
    EXPECT_EQ(t->engine().LoadSceneNow("Room"), "") << "the shipped scenes still load from the assets";
}

}  // namespace
