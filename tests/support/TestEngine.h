// A headless engine with real backends (SQLite in memory), stepped with a
// fixed frame time, and helpers to build small scenes in code or from JSON.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/EngineSetup.h"
#include "core/Engine.h"
#include "core/IPreferences.h"
#include "core/RunStart.h"
#include "platform/input/ScriptedInput.h"

class TestEngine {
public:
    explicit TestEngine(EngineOptions options = MemoryOptions()) : engine_(CreateEngine(options)) {}
    static EngineOptions MemoryOptions() {
        EngineOptions o;
        o.memoryPrefs = true;
        return o;
    }

    Engine& engine() { return *engine_; }
    IPreferences& prefs() { return engine_->Prefs(); }
    ScriptedInput& input() { return *engine_->GetService<ScriptedInput>(); }

    static constexpr float kFrame = 1.0f / 60.0f;
    void Frames(int n) { engine_->RunFrames(n, kFrame); }
    // Runs whole frames until at least `seconds` of unscaled time have passed.
    void Seconds(double seconds) { Frames(static_cast<int>(seconds * 60.0 + 0.5)); }

    // Loads a scene from JSON text at once; fails the test on a load error.
    void Load(const std::string& json, const std::string& name = "Test") {
        const std::string err = engine_->LoadSceneFromText(json, name);
        ASSERT_EQ(err, "") << err;
    }
    // Starts a run in `scene` the way the game does: the run-wide objects, then the scene.
    void Start(const std::string& scene) {
        const std::string err = StartRun(*engine_, scene);
        ASSERT_EQ(err, "") << err;
    }
    // Adds a fixture scene of tests/fixtures/ to the build list, loadable by its name.
    void AddFixture(const std::string& scene) {
        engine_->AddScene(scene, std::string(GAME_SOURCE_DIR) + "/tests/fixtures/" + scene + ".json");
    }
    GameObject* Obj(const std::string& path) { return engine_->FindByPath(path); }
    template <class T>
    T* Get(const std::string& path) {
        GameObject* go = Obj(path);
        return go ? go->GetComponent<T>() : nullptr;
    }

private:
    std::unique_ptr<Engine> engine_;
};
