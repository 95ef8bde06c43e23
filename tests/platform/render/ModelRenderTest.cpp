// Models drawn offscreen: a store's stand with its item on show against the empty stand,
// the car's parts placed by node, the brake light's glow driven by its material, a normal
// map turning a flat panel towards or away from the sun, and a skinned person posed by its clip. Pictures go
// to the test's output folder to look at.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "core/Model.h"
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

namespace {
// A 2 m square panel facing the camera (-z), grey and matte, whose normal map tilts every
// texel by `tilt` towards the texture's +u (world +x): none, towards or away from the sun.
std::shared_ptr<const Model> TiltedPanel(float tilt) {
    auto model = std::make_shared<Model>();
    model->name = "panel";
    ModelMaterial mat;
    mat.baseColor = {0.6f, 0.6f, 0.6f, 1.0f};
    mat.metallic = 0.0f;
    mat.roughness = 1.0f;
    auto normals = std::make_shared<Texture>();
    normals->width = normals->height = 4;
    const glm::vec3 n = glm::normalize(glm::vec3(tilt, 0.0f, 1.0f));
    for (int i = 0; i < 16; ++i)
        for (float c : {n.x, n.y, n.z, 1.0f})
            normals->rgba.push_back(static_cast<uint8_t>(std::lround((c * 0.5f + 0.5f) * 255.0f)));
    mat.normalTexture = normals;
    model->materials.push_back(mat);
    ModelPrimitive p;
    p.positions = {{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}};
    p.normals.assign(4, glm::vec3(0, 0, -1));
    p.uvs = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    // u along +x; facing -z, the normal crossed with +x is -y, so v (up) is the other side.
    p.tangents.assign(4, glm::vec4(1, 0, 0, -1));
    p.indices = {0, 2, 1, 0, 3, 2};
    p.material = 0;
    p.min = {-1, -1, 0};
    p.max = {1, 1, 0};
    model->meshes.push_back({"Panel", {p}});
    ModelNode node;
    node.name = "Panel";
    node.mesh = 0;
    model->nodes.push_back(node);
    model->roots = {0};
    return model;
}

double CentreBrightness(const Texture& img) {
    double sum = 0;
    int count = 0;
    for (int y = img.height / 3; y < img.height * 2 / 3; ++y)
        for (int x = img.width / 3; x < img.width * 2 / 3; ++x, ++count) {
            const size_t i = (static_cast<size_t>(y) * img.width + x) * 4;
            sum += img.rgba[i] + img.rgba[i + 1] + img.rgba[i + 2];
        }
    return sum / (3.0 * count);
}
}  // namespace

TEST(ModelRender, NormalMapTurnsTheSurfaceTowardsTheLight) {
    REQUIRE_OFFSCREEN();
    // The sun low on the right (+x) and behind the camera, so a panel turned right faces it
    // more squarely and one turned left faces away.
    const std::string scene = R"({
  "render": {"ambient": [0.1, 0.1, 0.1], "fog": false},
  "objects": [
    {"name": "Camera", "tag": "MainCamera", "position": [0, 0, -2.2],
     "components": [{"type": "Camera", "fieldOfView": 60}]},
    {"name": "Sun", "rotation": [20, -70, 0], "components": [{"type": "Light", "lightType": "Directional"}]},
    {"name": "Panel", "components": [{"type": "MeshRenderer", "model": "models/panel.glb"}]}
  ]})";
    auto shoot = [&](float tilt, const char* png) {
        TestEngine t;
        const auto panel = TiltedPanel(tilt);
        ModelFiles::SetLoader(t.engine(), [panel](const std::string&, std::string&) { return panel; });
        return CentreBrightness(Shoot(t, scene, png));
    };
    const double flat = shoot(0.0f, "normal_flat.png");
    const double towards = shoot(0.8f, "normal_towards.png");
    const double away = shoot(-0.8f, "normal_away.png");
    EXPECT_GT(towards, flat + 15.0);
    EXPECT_LT(away, flat - 15.0);
}
