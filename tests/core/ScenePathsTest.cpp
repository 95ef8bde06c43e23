// Object paths in scene files and template copies, and the root list through a scene change:
// lookups by root name must keep file order, roots sharing a name included.
#include <gtest/gtest.h>

#include "core/Engine.h"
#include "core/FieldCodec.h"
#include "core/Transform.h"
#include "support/TestEngine.h"

namespace {

// Checks how object paths become references and in which order the root list is kept. PathProbe is
// a component with one reference and a list of them; scenes and templates fill these from path
// texts, and the tests compare the result with objects reached through the root list or through
// transforms. The root list matters for both halves, because a path is matched against roots in
// file order. The last test destroys roots, adds one and changes the scene, comparing the names in
// order after each stage.
class PathProbe : public Behaviour {
public:
    Ref<GameObject> target;
    std::vector<Ref<GameObject>> targets;
};
GAME_REGISTER_COMPONENT(PathProbe) {
    t.Field("target", &PathProbe::target).Field("targets", &PathProbe::targets);
}

std::vector<std::string> RootNames(const Engine& engine) {
    std::vector<std::string> names;
    for (GameObject* r : engine.Roots()) names.push_back(r->name);
    return names;
}

TEST(CoreScenePaths, PathsPickTheFirstRootOfANameThatHoldsThePath) {
    TestEngine t;
    t.Load(R"({"objects": [
      {"name": "Road"},
      {"name": "Probe", "components": [{"type": "PathProbe", "target": "/Road/Lamp",
                                        "targets": ["/Road", "/Probe", "/Road/Lamp/Bulb", null]}]},
      {"name": "Road", "children": [{"name": "Lamp", "children": [{"name": "Bulb"}]}]}
    ]})");
    auto* probe = t.Get<PathProbe>("/Probe");
    ASSERT_NE(probe, nullptr);
    GameObject* firstRoad = t.engine().Roots()[0];
    GameObject* secondRoad = t.engine().Roots()[2];
    EXPECT_EQ(probe->target.Get(), secondRoad->transform()->Find("Lamp")->gameObject());
    ASSERT_EQ(probe->targets.size(), 4u);
    // The first Road has no Lamp, so the longer paths move on to the second Road, while the bare
    // "/Road" stops at the first.
    EXPECT_EQ(probe->targets[0].Get(), firstRoad);
    EXPECT_EQ(probe->targets[1].Get(), probe->gameObject());
    EXPECT_EQ(probe->targets[2].Get(), secondRoad->transform()->Find("Lamp/Bulb")->gameObject());
    // A null in the file keeps its slot as an empty reference, which is why the list has four
    // entries.
    EXPECT_EQ(probe->targets[3].Get(), nullptr);
}

TEST(CoreScenePaths, AnUnresolvedPathFailsTheLoadWithItsPlace) {
    TestEngine t;
    const std::string err = t.engine().LoadSceneFromText(R"({"objects": [
      {"name": "Road", "children": [{"name": "Lamp"}]},
      {"name": "Probe", "components": [{"type": "PathProbe", "targets": ["/Road/Lamp", "/Road/Sign"]}]}
    ]})",
                                                         "Broken");
    EXPECT_NE(err.find("Broken.json"), std::string::npos) << err;
    // The place counts from zero: the second object, its first component, its second target. The
    // first target resolves and is not reported.
    EXPECT_NE(err.find("/objects/1/components/0/targets/1"), std::string::npos) << err;
    EXPECT_NE(err.find("'/Road/Sign' does not resolve"), std::string::npos) << err;
    EXPECT_TRUE(t.engine().Roots().empty()) << "nothing of a broken file is left behind";
}

TEST(CoreScenePaths, TemplateCopiesResolveTheirPathsInsideTheCopy) {
    TestEngine t;
    t.Load(R"({"objects": [{"name": "Car"}],
               "templates": {"Car": {"name": "Car", "children": [
                 {"name": "Seat"},
                 {"name": "Probe", "components": [{"type": "PathProbe", "target": "/Car/Seat"}]}]}}})");
    TemplateRef car = t.engine().FindTemplate("Car");
    ASSERT_TRUE(car);
    GameObject* first = t.engine().Instantiate(*car);
    GameObject* second = t.engine().Instantiate(*car);
    ASSERT_TRUE(first && second);
    // The second copy is the telling one: a search through all roots would find the Seat of the
    // first copy before its own.
    auto* probe = second->transform()->Find("Probe")->gameObject()->GetComponent<PathProbe>();
    EXPECT_EQ(probe->target.Get(), second->transform()->Find("Seat")->gameObject());
}

TEST(CoreScenePaths, DestroyingManyRootsInOneFrameKeepsTheOthersInOrder) {
    TestEngine t;
    std::string objects;
    for (int i = 0; i < 40; ++i)
        objects += std::string(i ? "," : "") + R"({"name": "R)" + std::to_string(i) + "\"}";
    t.Load(R"({"objects": [)" + objects + "]}", "Many");
    std::vector<std::string> kept;
    // A copy of the list, so the loop does not depend on what Destroy does to the engine's own
    // list.
    const std::vector<GameObject*> roots = t.engine().Roots();
    for (size_t i = 0; i < roots.size(); ++i) {
        if (i % 3 == 0)
            t.engine().Destroy(roots[i]);  // every third, first and last included
        else
            kept.push_back(roots[i]->name);
    }
    // Created before the frame that flushes the destroyed roots, so it must still end up behind
    // the survivors. Of 40 roots 14 go (0, 3, up to 39), and 26 plus this one remain.
    GameObject* late = t.engine().CreateGameObject("Late");
    kept.push_back("Late");
    t.Frames(1);
    EXPECT_EQ(RootNames(t.engine()), kept);
    EXPECT_EQ(t.engine().ObjectCount(), kept.size());
    // A scene change drops the rest, but not what is kept alive.
    t.engine().KeepAlive(late);
    t.Load(R"({"objects": [{"name": "Next"}]})", "Next");
    // The kept object comes before the roots of the new scene.
    EXPECT_EQ(RootNames(t.engine()), (std::vector<std::string>{"Late", "Next"}));
}

}  // namespace
