// The objects that live for the whole run come from the build list's prefabs, made once at
// start-up whatever scene the run starts in; the shipped scenes carry no copies of them.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "ads/AdsManager.h"
#include "ads/MobAdsNetwork.h"
#include "ads/ServerIconAD.h"
#include "app/ScenarioRunner.h"
#include "core/SceneLoader.h"
#include "progress/SoundsManager.h"
#include "tests/support/TestEngine.h"

namespace fs = std::filesystem;

namespace {

// Pairs a component's type name, as the prefab and scene JSON spell it, with two views of a
// running engine. Both views are needed: the instance slot holds one object however many exist, so
// only the count shows a duplicate.
struct Manager {
    const char* type;
    std::function<size_t(Engine&)> copies;  // objects of the type, switched on or off
    std::function<Component*()> instance;   // the class-wide live one
};

template <class T>
size_t CopiesOf(Engine& e) {
    return e.FindObjectsOfType<T>(true).size();
}

// Built once and shared by the tests. The lambdas read the instance slot when called, so the same
// table serves each new engine.
const std::vector<Manager>& Managers() {
    static const std::vector<Manager> managers = {
        {"AdsManager", CopiesOf<AdsManager>, [] { return AdsManager::instance.Get(); }},
        {"MobAdsNetwork", CopiesOf<MobAdsNetwork>, [] { return MobAdsNetwork::instance.Get(); }},
        {"ServerIconAD", CopiesOf<ServerIconAD>, [] { return ServerIconAD::serverAdInstance.Get(); }},
        {"SoundsManager", CopiesOf<SoundsManager>, [] { return SoundsManager::instance.Get(); }},
    };
    return managers;
}

// The engine lives only for this call; the names are returned by value and outlast it.
std::vector<std::string> ShippedScenes() {
    TestEngine t;
    return t.engine().BuildList();
}

TEST(RunWideObjects, TheBuildListNamesEachRunWideManagerOnce) {
    TestEngine t;
    std::set<std::string> types;
    for (const std::string& name : t.engine().RunWide()) {
        std::string err;
        TemplateRef prefab = SceneLoader::LoadPrefab(t.engine().AssetsDir(), name, err);
        // Stops the test before a prefab that failed to load is dereferenced below.
        ASSERT_TRUE(prefab) << err;
        for (const auto& c : prefab->tree.value("components", Json::array()))
            types.insert(c["type"].get<std::string>());
    }
    for (const Manager& m : Managers()) EXPECT_EQ(types.count(m.type), 1u) << m.type;
}

TEST(RunWideObjects, ARunStartingInAnyShippedSceneHasExactlyOneLiveInstanceOfEachManager) {
    const std::vector<std::string> scenes = ShippedScenes();
    ASSERT_FALSE(scenes.empty());
    for (const std::string& scene : scenes) {
        SCOPED_TRACE(scene);
        ScenarioOptions o;
        o.start = scene;
        o.memoryPrefs = true;
        o.ads.latency = 0.0;
        o.network = false;
        // A fresh scenario for each scene, destroyed at the end of the pass, so objects made for
        // one scene are not counted in the next.
        Scenario s(o);
        ASSERT_EQ(s.StartError(), "");
        // Copies are counted only after these frames, so one that removes itself in the meantime
        // does not count.
        ASSERT_EQ(s.Frames(120), "");
        for (const Manager& m : Managers()) {
            SCOPED_TRACE(m.type);
            EXPECT_EQ(m.copies(s.engine()), 1u);
            Component* live = m.instance();
            ASSERT_NE(live, nullptr);
            EXPECT_TRUE(live->gameObject()->activeInHierarchy());
        }
    }
}

TEST(RunWideObjects, NoShippedSceneCarriesACopyOfARunWideObject) {
    TestEngine t;
    std::set<std::string> runWideTypes;
    for (const std::string& name : t.engine().RunWide()) {
        std::string err;
        TemplateRef prefab = SceneLoader::LoadPrefab(t.engine().AssetsDir(), name, err);
        ASSERT_TRUE(prefab) << err;
        for (const auto& c : prefab->tree.value("components", Json::array()))
            if (c["type"] != "Canvas") runWideTypes.insert(c["type"].get<std::string>());
    }
    // With an empty set every lookup below would give 0 and the test would pass without checking
    // anything.
    ASSERT_FALSE(runWideTypes.empty());
    // Depth-first over an object and its children; a std::function, because the lambda has to call
    // itself by name. The path grows on the way down: root "Canvas" gives "/Canvas" and its child
    // "Panel" gives "/Canvas/Panel", which a failure prints.
    std::function<void(const Json&, const std::string&)> walk = [&](const Json& o, const std::string& path) {
        const std::string here = path + "/" + o.value("name", std::string());
        for (const auto& c : o.value("components", Json::array()))
            EXPECT_EQ(runWideTypes.count(c.value("type", std::string())), 0u)
                << here << " has a " << c["type"];
        for (const auto& child : o.value("children", Json::array())) walk(child, here);
    };
    // Goes through the folder rather than the build list, so a scene file that is not listed is
    // checked too.
    for (const auto& file : fs::directory_iterator(fs::path(t.engine().AssetsDir()) / "scenes")) {
        SCOPED_TRACE(file.path().filename().string());
        std::string err;
        const Json doc = SceneLoader::ParseFile(file.path().string(), err);
        ASSERT_EQ(err, "");
        for (const auto& root : doc["objects"]) walk(root, "");
    }
}

}  // namespace
