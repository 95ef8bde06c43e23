// Offscreen frames read back as pixels: the sky and a box where the camera looks, UI
// widgets drawn where the UI system places them, fills, text, and PNG screenshots.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/Render.h"
#include "core/UISystem.h"
#include "platform/render/OffscreenRenderer.h"
#include "support/TestEngine.h"

namespace {

// One offscreen context for the whole suite: contexts are slow to make on a software rasteriser.
OffscreenRenderer* Offscreen() {
    static std::string error;
    static std::unique_ptr<OffscreenRenderer> r = OffscreenRenderer::Create(error);
    return r.get();
}

#define REQUIRE_OFFSCREEN()                                                    \
    do {                                                                       \
        if (!Offscreen()) GTEST_SKIP() << "no EGL device to render offscreen"; \
    } while (0)

struct Rgb {
    int r, g, b;
};

Rgb PixelAt(const Texture& image, int x, int yFromBottom) {
    const size_t i = (static_cast<size_t>(image.height - 1 - yFromBottom) * static_cast<size_t>(image.width) +
                      static_cast<size_t>(x)) *
                     4;
    return {image.rgba[i], image.rgba[i + 1], image.rgba[i + 2]};
}

// A camera at the origin looking along +z, a red box 6 m ahead, the sun behind the camera.
const char* kBoxScene = R"({
  "render": {"skybox": {"_Rotation": 0}, "ambient": [0.4, 0.4, 0.4]},
  "objects": [
    {"name": "Camera", "tag": "MainCamera", "components": [{"type": "Camera", "fieldOfView": 60}]},
    {"name": "Sun", "rotation": [30, 0, 0], "components": [{"type": "Light", "lightType": "Directional"}]},
    {"name": "Box", "position": [0, 0, 6], "scale": [2, 2, 2],
     "components": [{"type": "MeshRenderer", "mesh": "Box", "material": {"color": [0.9, 0.1, 0.1, 1]}}]}
  ]})";

TEST(OffscreenRender, TheImageHasTheScreenSizeTheSkyAboveAndTheBoxAhead) {
    REQUIRE_OFFSCREEN();
    TestEngine t;
    RenderSettings::Of(t.engine()).SetScreenSize(320, 180);
    t.Load(kBoxScene);
    t.Frames(1);
    Offscreen()->Render(t.engine());
    const Texture image = Offscreen()->ReadPixels();
    ASSERT_EQ(image.width, 320);
    ASSERT_EQ(image.height, 180);

    const Rgb centre = PixelAt(image, 160, 90);
    EXPECT_GT(centre.r, 120);
    EXPECT_LT(centre.g, 60);
    EXPECT_LT(centre.b, 60);
    // The box spans about 19 degrees of a 60 degree view: its edges lie near a third of the height.
    for (auto [x, y] : {std::pair{160, 170}, {10, 170}, {310, 170}}) {
        const Rgb sky = PixelAt(image, x, y);
        EXPECT_GT(sky.b, sky.r) << "sky at " << x << "," << y;
        EXPECT_GT(sky.b, 120) << "sky at " << x << "," << y;
    }
    // Left and right of the box at its height: sky, not box.
    const Rgb left = PixelAt(image, 40, 90);
    EXPECT_GT(left.b, left.r);
}

TEST(OffscreenRender, TheSkyTurnsWithItsRotation) {
    REQUIRE_OFFSCREEN();
    TestEngine t;
    RenderSettings::Of(t.engine()).SetScreenSize(160, 90);
    t.Load(R"({"objects": [{"name": "Camera", "tag": "MainCamera", "rotation": [-5, 0, 0],
                            "components": [{"type": "Camera"}]}]})");
    Offscreen()->Render(t.engine());
    const Texture before = Offscreen()->ReadPixels();
    RenderSettings::Of(t.engine()).skybox->SetFloat("_Rotation", 25.0f);
    Offscreen()->Render(t.engine());
    const Texture after = Offscreen()->ReadPixels();
    ASSERT_EQ(before.rgba.size(), after.rgba.size());
    size_t differing = 0;
    for (size_t i = 0; i < before.rgba.size(); i += 4)
        if (std::abs(before.rgba[i] - after.rgba[i]) > 8) ++differing;
    EXPECT_GT(differing, before.rgba.size() / 4 / 20) << "a turned sky shows its clouds elsewhere";
}

}  // namespace
