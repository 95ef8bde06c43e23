// Bound calls that reach past the scene: a kept-alive manager's live instance, and an
// object's own activation without a component of ours.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/Engine.h"
#include "core/FieldCodec.h"
#include "core/UI.h"
#include "support/TestEngine.h"

namespace fs = std::filesystem;

namespace {
// A manager of which one instance lives on across scene loads. Every copy runs Awake: the first
// takes the static reference, and a later one finds it taken and destroys its own object.
class Jukebox : public Behaviour {
public:
    static Ref<Jukebox> instance;
    int plays = 0;
    void Awake() override {
        engine().KeepAlive(gameObject());
        // With scene "One" the reference is empty and this copy takes it; with "Two" the new copy
        // sees the first and returns before it can replace it.
        if (instance && instance.Get() != this) {
            engine().Destroy(gameObject());
            return;
        }
        instance = this;
    }
    // Adds the argument rather than counting calls, so the test also sees that "arg" arrived.
    void PlayTrack(int n) { plays += n; }
};
Ref<Jukebox> Jukebox::instance;
GAME_REGISTER_COMPONENT(Jukebox) {
    t.Static("instance", &Jukebox::instance).Op("PlayTrack", &Jukebox::PlayTrack);
}
// The static belongs to the process and not to one engine, so it is registered to be emptied on
// reset.
GAME_STATIC_RESET([] { Jukebox::instance = nullptr; });

TEST(BindingTest, LiveInstanceBindingReachesTheManagerThatSurvivedAndActivationNeedsNoComponent) {
    // The process id keeps test processes running at the same time out of each other's folder.
    const fs::path dir = fs::temp_directory_path() / ("binding-test-" + std::to_string(::getpid()));
    fs::create_directories(dir / "scenes");
    // Each scene brings its own copy of the manager and a button bound to the live one.
    const char* scene = R"({"objects": [{"name": "Box", "components": [{"type": "Jukebox"}]},
      {"name": "Panel", "active": false},
      {"name": "Play", "components": [{"type": "Button", "onClick": [{"target": "@Jukebox", "op": "PlayTrack", "arg": 2},
        {"target": "/Panel", "op": "SetActive", "arg": true}]}]}]})";
    for (const char* name : {"One", "Two"})
        std::ofstream(dir / "scenes" / (std::string(name) + ".json")) << scene;
    // Lists both scenes, which the engine then loads by name.
    std::ofstream(dir / "build.json") << R"({"scenes": ["One", "Two"]})";
    EngineOptions o = TestEngine::MemoryOptions();
    o.assetsDir = dir.string();
    TestEngine t(o);
    ASSERT_EQ(t.engine().LoadSceneNow("One"), "");
    t.Frames(1);
    Jukebox* first = Jukebox::instance.Get();
    // The load is only requested here; the frame that follows carries it out.
    t.engine().LoadScene("Two");
    t.Frames(1);
    // The same pointer after the load shows that the copy from "Two" gave way.
    ASSERT_EQ(Jukebox::instance.Get(), first);
    // This button came with "Two", yet its "@Jukebox" target must reach the manager from "One":
    // plays goes from 0 to 2. The second call switches on Panel, which is found by path although
    // it is inactive.
    t.Get<Button>("/Play")->onClick.Invoke();
    EXPECT_EQ(first->plays, 2) << "the surviving manager, not the copy that left";
    EXPECT_TRUE(t.Obj("/Panel")->activeSelf());
    fs::remove_all(dir);
}

TEST(BindingTest, BadBindingsAreLoadErrorsWithTheirPlace) {
    // The binding is raw JSON, the place is the tail of the error's path below the button
    // component, and the reason is a fragment of the message.
    struct Case {
        const char* binding;
        const char* place;
        const char* reason;
    };
    // The place is as exact as the fault allows: a bad target, op or arg is named itself, while an
    // op that does not fit an object target is reported on the whole binding.
    for (Case c : {Case{R"({"target": "@Nope", "op": "PlayTrack"})", "/onClick/0/target",
                        "unknown component type 'Nope'"},
                   Case{R"({"target": "@Jukebox", "op": "Stop"})", "/onClick/0/op",
                        "unknown operation 'Stop' of Jukebox"},
                   Case{R"({"target": "/P", "op": "SetActive", "arg": 1})", "/onClick/0/arg",
                        "SetActive takes true or false"},
                   Case{R"({"target": "/P", "op": "Show"})", "/onClick/0",
                        "only \"SetActive\" binds without a component"},
                   Case{R"({"target": "/Missing", "op": "SetActive", "arg": true})", "/onClick/0/target",
                        "Missing"}}) {
        // A new engine for each case keeps one failed load from affecting the next.
        TestEngine t;
        const std::string err = t.engine().LoadSceneFromText(
            std::string(
                R"({"objects": [{"name": "P"}, {"name": "B", "components": [{"type": "Button", "onClick": [)") +
            c.binding + "]}]}]}");
        // Object 0 is "P", a valid target for the cases that need one, so the button at fault is
        // object 1.
        EXPECT_NE(err.find(std::string("/objects/1/components/0") + c.place), std::string::npos) << err;
        EXPECT_NE(err.find(c.reason), std::string::npos) << err;
    }
}
}  // namespace
