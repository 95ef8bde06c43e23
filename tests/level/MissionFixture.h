// What the objective tests share: a gameplay scene whose first level holds
// the content under test, a drivable car for it, and small helpers to read
// the state of the scene.
#pragma once
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "GamePlaySceneBuilder.h"
#include "core/Animator.h"
#include "core/Audio.h"
#include "core/Engine.h"
#include "core/Log.h"
#include "level/gameManager.h"
#include "support/TestEngine.h"

namespace mission_fixture {

using nlohmann::json;

// A floor for the car to drive on.
inline json Ground() {
    return {{"name", "Ground"},
            {"position", {0, -0.5, 0}},
            {"components", json::array({{{"type", "BoxCollider"}, {"size", {400, 1, 400}}}})}};
}

// A 1200 kg rear-driven car named "Player", pointing along +z, driven by code
// through its driver input; `extra` are more components, `children` objects below it.
inline json CarObject(json extra = json::array(), json children = json::array(), float z = 0.0f) {
    json wheels = json::array({{{"position", {-0.8, -0.2, 1.4}}, {"front", true}, {"powered", false}},
                               {{"position", {0.8, -0.2, 1.4}}, {"front", true}, {"powered", false}},
                               {{"position", {-0.8, -0.2, -1.4}}},
                               {{"position", {0.8, -0.2, -1.4}}}});
    json components = json::array({{{"type", "BoxCollider"}, {"size", {1.8, 0.6, 4}}},
                                   {{"type", "Rigidbody"}},
                                   {{"type", "VehicleController"}, {"useInput", false}, {"wheels", wheels}}});
    for (auto& c : extra) components.push_back(c);
    return {{"name", "Player"},
            {"tag", "Player"},
            {"position", {0, 1.0, z}},
            {"components", components},
            {"children", children}};
}

// A box-shaped trigger volume with a tag.
inline json TriggerVolume(const std::string& name, const std::string& tag, float z, json size = {6, 3, 4}) {
    return {{"name", name},
            {"tag", tag},
            {"position", {0, 1.5, z}},
            {"components", json::array({{{"type", "BoxCollider"}, {"isTrigger", true}, {"size", size}}})}};
}

// An object holding one component.
inline json With(const std::string& name, json component, bool active = true) {
    return {{"name", name}, {"active", active}, {"components", json::array({component})}};
}

// Plays level 1 of a gameplay scene whose first level holds `content`, up to its first frame.
inline gameManager* PlayLevel(TestEngine& e, json content, float levelTime = 120.0f) {
    LevelSpec level;
    level.time = levelTime;
    level.children = std::move(content);
    e.prefs().SetInt("Level_Number", 1);
    e.Load(GamePlayScene({level, {}}).dump(), "GamePlay");
    e.Frames(1);
    return gameManager::instance.Get();
}

class MissionTest : public ::testing::Test {
protected:
    TestEngine t;
    LogCapture log;

    gameManager* Play(json content, float levelTime = 120.0f) {
        return PlayLevel(t, std::move(content), levelTime);
    }
    // Frames of 1/60 s until `seconds` of scaled time have passed.
    void GameSeconds(double seconds) {
        const double end = t.engine().Clock().time() + seconds - 1e-6;
        for (int i = 0; i < 100000 && t.engine().Clock().time() < end; ++i) t.Frames(1);
    }
    bool Shown(const std::string& path) {
        GameObject* go = t.Obj(path);
        return go && go->activeSelf();
    }
    bool Fading() { return t.Get<Animator>("/Canvas/Fade")->GetBool("IsFade"); }
    float MasterVolume() { return t.engine().GetService<IAudioSystem>()->MasterVolume(); }
};

}  // namespace mission_fixture
