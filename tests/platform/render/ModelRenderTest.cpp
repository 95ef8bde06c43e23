// Models drawn offscreen: a store's stand with its item on show against the empty stand,
// the car's parts placed by node, the brake light's glow driven by its material, and a
// skinned person posed by its clip. Pictures go to the test's output folder to look at.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "core/Render.h"
#include "platform/render/OffscreenRenderer.h"
#include "support/SharedOffscreen.h"
#include "support/TestEngine.h"

namespace {

OffscreenRenderer* Offscreen() {
    return SharedOffscreen();
}

// A stand `distance` m in front of a camera, lit by the sun, and `item` (object JSON) on it.
// A person is framed level with its chest, a car or jet from above.
std::string StandScene(const std::string& item, float distance = 5.0f, float height = 2.0f,
                       float pitch = 14.0f) {
    const std::string camera = "[0, " + std::to_string(height) + ", " + std::to_string(-distance) + "]";
    const std::string tilt = "[" + std::to_string(pitch) + ", 0, 0]";
    return R"({
  "render": {"skybox": {"_Rotation": 0}, "ambient": [0.45, 0.45, 0.5]},
  "objects": [
    {"name": "Camera", "tag": "MainCamera", "position": )" +
           camera + R"(, "rotation": )" + tilt + R"(,
     "components": [{"type": "Camera", "fieldOfView": 50}]},
    {"name": "Sun", "rotation": [40, 30, 0], "components": [{"type": "Light", "lightType": "Directional"}]},
    {"name": "Stand", "position": [0, -0.1, 0], "scale": [5, 0.1, 5],
     "components": [{"type": "MeshRenderer", "mesh": "Cylinder", "material": {"color": [0.3, 0.32, 0.36, 1]}}]})" +
           (item.empty() ? "" : ",\n    " + item) + "\n  ]}";
}

Texture Shoot(TestEngine& t, const std::string& scene, const std::string& pngName) {
    RenderSettings::Of(t.engine()).SetScreenSize(320, 240);
    t.Load(scene);
    t.Frames(2);
    std::string error;
    if (const char* dir = std::getenv("GAME_TEST_PICTURES")) {
        std::filesystem::create_directories(dir);
        EXPECT_TRUE(Offscreen()->SavePng(t.engine(), std::string(dir) + "/" + pngName, error)) << error;
    }
    Offscreen()->Render(t.engine());
    return Offscreen()->ReadPixels();
}

double ShareDifferent(const Texture& a, const Texture& b) {
    size_t differ = 0, pixels = static_cast<size_t>(a.width) * a.height;
    for (size_t i = 0; i < pixels; ++i) {
        int d = 0;
        for (int c = 0; c < 3; ++c) d += std::abs(int(a.rgba[i * 4 + c]) - int(b.rgba[i * 4 + c]));
        if (d > 24) ++differ;
    }
    return static_cast<double>(differ) / static_cast<double>(pixels);
}

std::string Item(const std::string& component) {
    return R"({"name": "Item", "rotation": [0, 35, 0], "components": [)" + component + "]}";
}

TEST(ModelRender, EveryStoreItemFillsItsStand) {
    REQUIRE_OFFSCREEN();
    struct Case {
        const char* name;
        std::string item;
        double scale;
        float distance = 5.0f, height = 2.0f, pitch = 14.0f;  // a person is framed closer than a car
        int turn = 35;                                        // degrees about y; 180 faces the camera
    };
    const Case cases[] = {
        {"vehicle_hatchback", Item(R"({"type": "MeshRenderer", "model": "models/vehicle_hatchback.glb"})"),
         1.2},
        {"vehicle_roadster", Item(R"({"type": "MeshRenderer", "model": "models/vehicle_roadster.glb"})"),
         1.2},
        {"jet_fighter", Item(R"({"type": "MeshRenderer", "model": "models/jet_fighter.glb"})"), 0.8},
        {"character_3",
         Item(R"({"type": "SkinnedMeshRenderer", "model": "models/character_3.glb", "clip": "Idle"})"), 1.5,
         2.8f, 1.35f, 0.0f, 200},
    };
    for (const Case& c : cases) {
        TestEngine empty;
        const Texture bare = Shoot(empty, StandScene("", c.distance, c.height, c.pitch), "stand_empty.png");
        TestEngine t;
        std::string item = c.item;
        item.insert(item.find("\"rotation\""), "\"scale\": [" + std::to_string(c.scale) + ", " +
                                                   std::to_string(c.scale) + ", " + std::to_string(c.scale) +
                                                   "], ");
        item.replace(item.find("[0, 35, 0]"), 10, "[0, " + std::to_string(c.turn) + ", 0]");
        const Texture shown = Shoot(t, StandScene(item, c.distance, c.height, c.pitch),
                                    std::string("stand_") + c.name + ".png");
        EXPECT_GE(ShareDifferent(bare, shown), 0.15) << c.name;
    }
}

TEST(ModelRender, BrakeLightGlowsFromItsMaterial) {
    REQUIRE_OFFSCREEN();
    // The tail lights alone (their pivot is the car's), seen from behind, dark and then lit
    // through "_EmissionColor".
    auto lights = [](const char* emission) {
        return std::string(R"({"name": "Tail", "position": [0, 0, 5], "scale": [1.5, 1.5, 1.5],
         "components": [{"type": "MeshRenderer", "model": "models/vehicle_sedan.glb", "node": "TailLights",
                         "material": {"color": [1, 1, 1, 1], "colors": {"_EmissionColor": )") +
               emission + "}}}]}";
    };
    TestEngine off, on;
    // At dusk, so the sun does not already light the red lamps as bright as they glow.
    auto dusk = [](std::string scene) {
        const std::string ambient = "[0.45, 0.45, 0.5]", sun = "\"lightType\": \"Directional\"";
        scene.replace(scene.find(ambient), ambient.size(), "[0.05, 0.05, 0.06]");
        scene.replace(scene.find(sun), sun.size(), sun + ", \"intensity\": 0.05");
        return scene;
    };
    const Texture dark = Shoot(off, dusk(StandScene(lights("[0, 0, 0, 1]"))), "brake_off.png");
    const Texture lit = Shoot(on, dusk(StandScene(lights("[1, 0.05, 0.03, 1]"))), "brake_on.png");
    // The red lamps' brightest red: lit by the sun only, then glowing on top.
    auto reddest = [](const Texture& img) {
        int best = 0;
        for (size_t i = 0; i + 3 < img.rgba.size(); i += 4)
            if (img.rgba[i] > 2 * img.rgba[i + 1] + 40) best = std::max(best, int(img.rgba[i]));
        return best;
    };
    EXPECT_GT(reddest(lit), reddest(dark) + 40);
}

TEST(ModelRender, PersonTakesTheClipsPose) {
    REQUIRE_OFFSCREEN();
    auto person = [](const char* clip) {
        return std::string(R"({"name": "Person", "scale": [1.6, 1.6, 1.6], "rotation": [0, 90, 0],
          "components": [{"type": "SkinnedMeshRenderer", "model": "models/person_hero.glb", "clip": ")") +
               clip + "\"}]}";
    };
    TestEngine idle, seated;
    const Texture standing = Shoot(idle, StandScene(person("Idle")), "person_idle.png");
    const Texture sitting = Shoot(seated, StandScene(person("Seated")), "person_seated.png");
    EXPECT_GE(ShareDifferent(standing, sitting), 0.02);
}

}  // namespace
