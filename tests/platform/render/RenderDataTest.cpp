// Render data: materials copied on first access, camera projections, renderer
// visibility, the main camera, the scene's render settings and sprites in scene files.
#include <gtest/gtest.h>

#include "core/FieldCodec.h"
#include "core/Log.h"
#include "core/MathUtil.h"
#include "core/Render.h"
#include "core/Transform.h"
#include "support/TestEngine.h"

namespace {

// A section after "render" that always fails, so a scene can break after its render section was read.
[[maybe_unused]] const bool kFailingSection =
    (Engine::RegisterSceneSection(
         "renderTestFails", [](Engine&, const Json&, LoadContext& ctx) { ctx.Fail("fails on purpose"); }),
     true);

// Compares one component at a time, so a failure names the axis that is off. The checks are
// non-fatal, so one call can report several axes. eps is absolute, and callers widen it when the
// numbers are large, such as pixels.
void ExpectNear(const glm::vec3& a, const glm::vec3& b, float eps = 1e-3f) {
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}

TEST(RenderData, TheFirstMaterialAccessCopiesAndLeavesTheSharedOneAlone) {
    TestEngine t;
    auto shared = std::make_shared<Material>();
    shared->name = "Road";
    shared->SetColor("_EmissionColor", {0, 1, 0, 1});
    auto* a = t.engine().CreateGameObject("A")->AddComponent<MeshRenderer>();
    auto* b = t.engine().CreateGameObject("B")->AddComponent<MeshRenderer>();
    // Both renderers start on the same pointer. b never calls material(), so it shows whether a's
    // copy leaked into other users of the shared material.
    a->sharedMaterial = b->sharedMaterial = shared;

    // This call also replaces a->sharedMaterial with the copy, which is why the two compare equal
    // below.
    std::shared_ptr<Material> own = a->material();
    own->SetColor("_Color", {1, 0, 0, 1});
    // Overwrites a property the shared material already has, while _Rotation on the next line is
    // new to it. Together they show that the copy has its own property storage for both changed
    // and added entries.
    own->SetColor("_EmissionColor", {0, 0, 0, 1});
    own->SetFloat("_Rotation", 15.0f);
    own->mainTextureOffset = {0.0f, 0.5f};
    EXPECT_NE(own, shared);
    EXPECT_EQ(a->material(), own) << "later accesses keep the same copy";
    EXPECT_EQ(a->sharedMaterial, own);
    EXPECT_EQ(b->sharedMaterial, shared);
    EXPECT_EQ(shared->color, glm::vec4(1.0f));
    EXPECT_EQ(shared->GetColor("_EmissionColor"), glm::vec4(0, 1, 0, 1));
    EXPECT_FALSE(shared->HasProperty("_Rotation"));
    EXPECT_EQ(shared->mainTextureOffset, glm::vec2(0.0f));
    EXPECT_EQ(own->GetColor("_EmissionColor"), glm::vec4(0, 0, 0, 1));

    // Handing the renderer another shared material starts over from that one.
    auto other = std::make_shared<Material>();
    other->color = {0, 0, 1, 1};
    a->sharedMaterial = other;
    // The renderer has to notice that sharedMaterial no longer holds its own copy. If it kept
    // returning the earlier copy, this line would still pass, but the colour check below would see
    // red instead of blue.
    EXPECT_NE(a->material(), other);
    EXPECT_EQ(a->material()->color, glm::vec4(0, 0, 1, 1));

    // Without any material the renderer gets a default one of its own.
    auto* bare = t.engine().CreateGameObject("C")->AddComponent<SpriteRenderer>();
    ASSERT_NE(bare->material(), nullptr);
    EXPECT_EQ(bare->material()->color, glm::vec4(1.0f));
}

TEST(RenderData, MaterialsAndSpritesLoadFromSceneFilesAndBadOnesNameTheirPlace) {
    TestEngine t;
    t.Load(R"({"objects": [{"name": "Sign", "components": [
        {"type": "MeshRenderer", "mesh": "Quad", "material": {"name": "Glow", "color": [1, 0, 0],
            "colors": {"_EmissionColor": [0, 1, 0, 1]}, "floats": {"_Glossiness": 0.25},
            "mainTextureOffset": [0, 0.5], "mainTexture": "white"}},
        {"type": "SpriteRenderer", "sprite": {"color": [0, 0, 1, 1], "size": [32, 16], "pixelsPerUnit": 16}}]}]})");
    auto* mesh = t.Get<MeshRenderer>("/Sign");
    ASSERT_NE(mesh->sharedMaterial, nullptr);
    EXPECT_EQ(mesh->mesh, PrimitiveMesh::Quad);
    // The file gives three numbers for the colour; the missing alpha is read as 1.
    EXPECT_EQ(mesh->sharedMaterial->color, glm::vec4(1, 0, 0, 1));
    EXPECT_EQ(mesh->sharedMaterial->GetColor("_EmissionColor"), glm::vec4(0, 1, 0, 1));
    EXPECT_FLOAT_EQ(mesh->sharedMaterial->GetFloat("_Glossiness"), 0.25f);
    EXPECT_EQ(mesh->sharedMaterial->mainTextureOffset, glm::vec2(0, 0.5f));
    ASSERT_NE(mesh->sharedMaterial->mainTexture, nullptr);
    auto sprite = t.Get<SpriteRenderer>("/Sign")->sprite;
    ASSERT_NE(sprite, nullptr);
    EXPECT_EQ(sprite->width, 32.0f);
    EXPECT_EQ(sprite->height, 16.0f);
    EXPECT_EQ(sprite->pixelsPerUnit, 16.0f);
    // Index 2 is the third byte of the first pixel, so the sprite's colour component of 1 has
    // become a full byte in the texture.
    EXPECT_EQ(sprite->texture->rgba[2], 255);  // blue
    EXPECT_EQ(FieldCodec<std::shared_ptr<Sprite>>::Dump(sprite)["size"], Json::array({32, 16}));

    // place is the path from the document root to the offending value, with array positions
    // counted from 0.
    struct Bad {
        const char* component;
        const char* place;
    };
    // Each case breaks differently: a string where the sprite can't be read from it, a zero width,
    // an unknown key, text in place of a number and an unknown mesh name. For the unknown key the
    // path ends in the key itself.
    const Bad bad[] = {
        {R"({"type": "SpriteRenderer", "sprite": "icons/x.png"})", "/objects/0/components/0/sprite"},
        {R"({"type": "SpriteRenderer", "sprite": {"size": [0, 4]}})", "/objects/0/components/0/sprite/size"},
        {R"({"type": "MeshRenderer", "material": {"colour": [1, 0, 0]}})",
         "/objects/0/components/0/material/colour"},
        {R"({"type": "MeshRenderer", "material": {"floats": {"_Glossiness": "high"}}})",
         "/objects/0/components/0/material/floats/_Glossiness"},
        {R"({"type": "MeshRenderer", "mesh": "Teapot"})", "/objects/0/components/0/mesh"},
    };
    for (const Bad& b : bad) {
        const std::string err = t.engine().LoadSceneFromText(
            std::string(R"({"objects": [{"name": "X", "components": [)") + b.component + "]}]}", "Broken");
        // The leading "at " and the closing colon pin the whole path. Without the colon, an error
        // naming something deeper would also match.
        EXPECT_NE(err.find(std::string("at ") + b.place + ":"), std::string::npos) << err;
    }
}

struct CameraCase {
    const char* name;
    bool orthographic;
    glm::vec3 position;
    glm::vec3 euler;
};
// Other tests pick entries by index: 0 for the perspective camera at the origin and 2 for the
// unturned orthographic one. Add new cases at the end, or those tests will work with the wrong
// camera.
const CameraCase kCameras[] = {
    {"perspective at the origin", false, {0, 0, 0}, {0, 0, 0}},
    {"perspective, moved and turned", false, {3, 2, -10}, {10, 30, 0}},
    {"orthographic", true, {0, 0, -10}, {0, 0, 0}},
    {"orthographic, turned and rolled", true, {-4, 1, 2}, {0, -45, 20}},
};

// Only the pose and the projection kind are set. Field of view, orthographic size and screen size
// keep their defaults, and the worked numbers in the tests below depend on those.
Camera* MakeCamera(TestEngine& t, const CameraCase& c) {
    GameObject* go = t.engine().CreateGameObject("Cam");
    go->transform()->SetLocalPosition(c.position);
    go->transform()->SetLocalEulerAngles(c.euler);
    auto* cam = go->AddComponent<Camera>();
    cam->orthographic = c.orthographic;
    return cam;
}

TEST(RenderData, ScreenAndWorldPointsConvertBothWays) {
    for (const CameraCase& c : kCameras) {
        SCOPED_TRACE(c.name);
        TestEngine t;
        Camera* cam = MakeCamera(t, c);
        // x and y are pixels on the 1280 by 720 screen, counted from the bottom left, and z is the
        // depth along the camera's forward axis. The points cover two opposite corners, the centre
        // and an off-centre point far away.
        for (const glm::vec3 screen : {glm::vec3(0, 0, 5), glm::vec3(640, 360, 10), glm::vec3(1280, 720, 1),
                                       glm::vec3(100, 650, 250)}) {
            const glm::vec3 world = cam->ScreenToWorldPoint(screen);
            // Here x and y are in pixels, so the tolerance is ten times that of the world-space
            // check below.
            ExpectNear(cam->WorldToScreenPoint(world), screen, 2e-2f);
            ExpectNear(cam->ScreenToWorldPoint(cam->WorldToScreenPoint(world)), world, 2e-3f);
        }
        // The screen's centre lies on the forward axis, at the given depth.
        ExpectNear(cam->ScreenToWorldPoint({640, 360, 7}), c.position + cam->forward() * 7.0f);
    }
    // An unturned orthographic camera of size 5 sees 5 units up and 5 * 16/9 across from its centre.
    TestEngine t;
    Camera* cam = MakeCamera(t, kCameras[2]);
    // Depth 0 is the camera's own plane, so z stays at the camera's -10. The bottom left corner is
    // then about (-8.89, -5, -10).
    ExpectNear(cam->ScreenToWorldPoint({0, 0, 0}), {-5.0f * 1280 / 720, -5.0f, -10.0f});
    // A perspective camera of 60 degrees: the top edge at depth d is d * tan(30) above the axis.
    Camera* wide = MakeCamera(t, kCameras[0]);
    // The point is about 5.77 units up at depth 10, which maps to the top row, 720, in the middle
    // column, 640.
    ExpectNear(wide->WorldToScreenPoint({0, 10 * std::tan(30 * MathUtil::Deg2Rad), 10}), {640, 720, 10});
}

TEST(RenderData, ASpriteIsVisibleOnlyWhileSomeCameraSeesIt) {
    struct Case {
        const char* name;
        glm::vec3 spriteAt;
        bool visible;
    };
    // At depth 10 the perspective view reaches about 10.26 units to the left. The edge case puts
    // the sprite's centre at about -10.66, outside the view, but its right edge at about -10.16,
    // inside. It passes only if the sprite's extent is tested, not just its centre.
    const Case cases[] = {
        {"in front", {0, 0, 10}, true},
        {"behind", {0, 0, -10}, false},
        {"just inside the left edge", {-10 * std::tan(30 * MathUtil::Deg2Rad) * 16 / 9 - 0.4f, 0, 10}, true},
        {"off to the side", {40, 0, 10}, false},
        {"past the far plane", {0, 0, 2000}, false},
    };
    for (bool ortho : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (ortho ? " (orthographic)" : " (perspective)"));
            // The orthographic view reaches only about 8.89 units to the left, so this sprite lies
            // wholly outside it and the expected result would not hold.
            if (ortho && std::string(c.name) == "just inside the left edge") continue;
            // A fresh engine per case leaves exactly one camera, so no camera from an earlier case
            // can see the sprite.
            TestEngine t;
            Camera* cam = MakeCamera(t, kCameras[0]);
            cam->orthographic = ortho;
            cam->orthographicSize = 5.0f;
            GameObject* shot = t.engine().CreateGameObject("Shot");
            shot->transform()->SetLocalPosition(c.spriteAt);
            auto* sr = shot->AddComponent<SpriteRenderer>();
            EXPECT_FALSE(sr->isVisible()) << "nothing to draw yet";
            sr->sprite = Sprite::Solid({1, 1, 1, 1}, 100, 100);  // one unit square
            EXPECT_EQ(sr->isVisible(), c.visible);
            sr->SetEnabled(false);
            EXPECT_FALSE(sr->isVisible());
            // The renderer is switched back on first, so that the last check depends on the camera
            // alone.
            sr->SetEnabled(true);
            cam->SetEnabled(false);
            EXPECT_FALSE(sr->isVisible()) << "no camera sees anything";
        }
    }
}

TEST(RenderData, TheMainCameraIsTheFirstEnabledOneTaggedSo) {
    TestEngine t;
    t.Load(R"({"objects": [
        {"name": "Side", "components": [{"type": "Camera"}]},
        {"name": "Off", "tag": "MainCamera", "components": [{"type": "Camera", "enabled": false}]},
        {"name": "Main", "tag": "MainCamera", "components": [{"type": "Camera", "orthographic": true}]}]})");
    // Side comes first but lacks the tag, and Off has the tag but is disabled, so both are passed
    // over.
    EXPECT_EQ(Camera::MainOf(t.engine()), t.Get<Camera>("/Main"));
    // Deactivating the object rules its camera out although the component itself stays enabled.
    // With Off still disabled, no main camera is left.
    t.Obj("/Main")->SetActive(false);
    EXPECT_EQ(Camera::MainOf(t.engine()), nullptr);
    t.Get<Camera>("/Off")->SetEnabled(true);
    EXPECT_EQ(Camera::MainOf(t.engine()), t.Get<Camera>("/Off"));
    // Side and Off are counted; Main is left out while its object is inactive. The tag plays no
    // part here.
    EXPECT_EQ(Camera::allCameras(t.engine()).size(), 2u);
}

TEST(RenderData, TheRenderSectionSetsSkyAndFogForItsSceneOnly) {
    TestEngine t;
    LogCapture log;
    // This reference is used across all the loads below, so each load has to update the same
    // settings object in place.
    RenderSettings& rs = RenderSettings::Of(t.engine());
    t.Load(R"({"objects": [], "render": {"skybox": {"_Rotation": 15, "_Tint": [0.5, 0.5, 0.5]},
               "fog": true, "fogColor": [0.6, 0.7, 0.8], "fogEnd": 120, "ambient": [0.3, 0.3, 0.3]}})",
           "Foggy");
    ASSERT_NE(rs.skybox, nullptr);
    EXPECT_FLOAT_EQ(rs.skybox->GetFloat("_Rotation"), 15.0f);
    EXPECT_EQ(rs.skybox->GetColor("_Tint"), glm::vec4(0.5f, 0.5f, 0.5f, 1.0f));
    EXPECT_TRUE(rs.fog);
    EXPECT_EQ(rs.fogColor, glm::vec4(0.6f, 0.7f, 0.8f, 1.0f));
    EXPECT_FLOAT_EQ(rs.fogEnd, 120.0f);
    EXPECT_EQ(rs.ambientLight, glm::vec4(0.3f, 0.3f, 0.3f, 1.0f));
    // Holding the pointer keeps this sky alive after the next scene replaces it. Otherwise a new
    // sky could be allocated at the same address and the later inequality check would mean
    // nothing.
    std::shared_ptr<Material> foggySky = rs.skybox;
    // 40 differs from the 15 in the file, so the later check can tell an untouched sky from one
    // that was loaded again.
    foggySky->SetFloat("_Rotation", 40.0f);  // a sky turner at work

    // A broken section keeps the scene out and changes nothing; its place is named.
    const std::string err =
        t.engine().LoadSceneFromText(R"({"objects": [], "render": {"fog": 3}})", "Broken");
    EXPECT_NE(err.find("at /render/fog:"), std::string::npos) << err;
    // A section read in full whose scene then fails further on does not apply either.
    EXPECT_NE(
        t.engine().LoadSceneFromText(
            R"({"objects": [], "render": {"fog": true, "fogEnd": 5}, "renderTestFails": true})", "Half"),
        "");
    // The failed scene asked for fog as well, so this line can't tell the two apart. The fogEnd
    // check can: 120 if nothing was applied, 5 if the section was.
    EXPECT_TRUE(rs.fog);
    EXPECT_FLOAT_EQ(rs.fogEnd, 120.0f);
    EXPECT_FLOAT_EQ(rs.skybox->GetFloat("_Rotation"), 40.0f);

    // The next scene without a section starts from the defaults, with a sky of its own.
    t.Load(R"({"objects": []})", "Plain");
    EXPECT_FALSE(rs.fog) << "not the section of the scene that failed to load either";
    EXPECT_NE(rs.skybox, foggySky);
    EXPECT_FLOAT_EQ(rs.skybox->GetFloat("_Rotation"), 0.0f);
    // The value alone doesn't prove that the property is there, so its presence on the default sky
    // is checked separately.
    EXPECT_TRUE(rs.skybox->HasProperty("_Rotation"));

    // The screen size outlives scenes; nonsense is refused.
    EXPECT_EQ(rs.screenSize(), glm::ivec2(1280, 720));
    rs.SetScreenSize(800, 600);
    // One bad dimension rejects the whole call. The width of 800 checked at the end shows that the
    // earlier size was kept, since the height is 600 in both calls.
    rs.SetScreenSize(0, 600);
    EXPECT_TRUE(log.Contains("refused"));
    t.Load(R"({"objects": []})", "Plain");
    EXPECT_EQ(rs.screenSize(), glm::ivec2(800, 600));
}

}  // namespace
