// The tag index behind FindWithTag: it must agree with the objects' tags through retagging,
// destruction (before and after the end-of-frame flush) and scene changes.
#include <gtest/gtest.h>

#include <algorithm>

#include "core/Engine.h"
#include "core/Transform.h"
#include "support/TestEngine.h"

namespace {

std::vector<std::string> NamesOf(const std::vector<GameObject*>& objects) {
    std::vector<std::string> names;
    for (GameObject* go : objects) names.push_back(go->name);
    return names;
}

class CoreTagIndex : public ::testing::Test {
protected:
    TestEngine t;
    Engine& engine() { return t.engine(); }
    GameObject* Make(const std::string& name, const std::string& tag, Transform* parent = nullptr) {
        GameObject* go = engine().CreateGameObject(name, parent);
        go->SetTag(tag);
        return go;
    }
};

TEST_F(CoreTagIndex, DestroyedObjectsLeaveTheIndexAtOnceAndAfterTheFlush) {
    GameObject* a = Make("A", "Coin");
    GameObject* b = Make("B", "Coin");
    Make("B1", "Coin", b->transform());
    Make("C", "Coin");
    engine().Destroy(a);
    engine().Destroy(b);  // takes its child with it
    // Within the frame the memory is still there, but the objects are gone for lookups.
    EXPECT_EQ(NamesOf(engine().FindGameObjectsWithTag("Coin")), std::vector<std::string>{"C"});
    EXPECT_EQ(engine().FindWithTag("Coin")->name, "C");
    t.Frames(1);
    EXPECT_EQ(NamesOf(engine().FindGameObjectsWithTag("Coin")), std::vector<std::string>{"C"});
    // A new object after the flush (possibly at a freed address) is found, in creation order.
    Make("D", "Coin");
    EXPECT_EQ(NamesOf(engine().FindGameObjectsWithTag("Coin")), (std::vector<std::string>{"C", "D"}));
    EXPECT_EQ(engine().FindWithTag("Coin")->name, "C");
}

TEST_F(CoreTagIndex, RetaggingMovesAnObjectBetweenTagsIncludingTheEmptyTag) {
    GameObject* a = Make("A", "Player");
    GameObject* b = Make("B", "Untagged");
    a->SetTag("");
    EXPECT_EQ(engine().FindWithTag("Player"), nullptr);
    EXPECT_EQ(engine().FindWithTag(""), a);
    a->SetTag("Finish");
    EXPECT_EQ(engine().FindWithTag(""), nullptr) << "the empty tag is a tag like any other";
    EXPECT_EQ(engine().FindWithTag("Finish"), a);
    b->SetTag("Finish");
    engine().Destroy(a);
    a->SetTag("Player");  // a destroyed object's tag no longer counts anywhere
    EXPECT_EQ(engine().FindWithTag("Player"), nullptr);
    EXPECT_EQ(engine().FindWithTag("Finish"), b);
    t.Frames(1);
    EXPECT_EQ(engine().FindWithTag("Player"), nullptr);
    EXPECT_EQ(engine().FindWithTag(""), nullptr);
    EXPECT_EQ(NamesOf(engine().FindGameObjectsWithTag("Finish")), std::vector<std::string>{"B"});
    EXPECT_TRUE(engine().FindGameObjectsWithTag("Untagged").empty());
}

TEST_F(CoreTagIndex, SceneChangeKeepsOnlyTheNewSceneAndKeptObjects) {
    const std::string scene = R"({"objects": [
      {"name": "Cam", "tag": "MainCamera"},
      {"name": "Road", "children": [{"name": "Coin1", "tag": "Coin"}, {"name": "Coin2", "tag": "Coin"}]}
    ]})";
    t.Load(scene, "One");
    GameObject* keeper = Make("Music", "Respawn");
    engine().KeepAlive(keeper);
    t.Load(scene, "Two");
    EXPECT_EQ(NamesOf(engine().FindGameObjectsWithTag("Coin")), (std::vector<std::string>{"Coin1", "Coin2"}));
    EXPECT_EQ(engine().FindGameObjectsWithTag("Coin")[0], t.Obj("/Road/Coin1"));
    EXPECT_EQ(engine().FindGameObjectsWithTag("MainCamera").size(), 1u);
    EXPECT_EQ(engine().FindWithTag("Respawn"), keeper);
    t.Frames(1);
    EXPECT_EQ(engine().FindGameObjectsWithTag("Coin").size(), 2u);
}

}  // namespace
