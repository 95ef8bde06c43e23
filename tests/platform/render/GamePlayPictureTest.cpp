// Pictures of the shipped gameplay scene, offscreen: the ground reads as lit daylight
// (neither dark nor washed out), and the car casts a shadow on the side away from the sun.
#include <gtest/gtest.h>

#include <cmath>
#include <glm/geometric.hpp>

#include "core/LiveList.h"
#include "core/Render.h"
#include "core/Transform.h"
#include "core/UI.h"
#include "platform/physics/VehicleController.h"
#include "platform/render/OffscreenRenderer.h"
#include "platform/render/SceneLighting.h"
#include "support/TestEngine.h"

namespace {

constexpr int kWidth = 640, kHeight = 360;

float Luminance(const Texture& image, int x, int yFromBottom) {
    const size_t i = (static_cast<size_t>(image.height - 1 - yFromBottom) * static_cast<size_t>(image.width) +
                      static_cast<size_t>(x)) *
                     4;
    return (0.2126f * image.rgba[i] + 0.7152f * image.rgba[i + 1] + 0.0722f * image.rgba[i + 2]) / 255.0f;
}

// The mean brightness of a small square of the picture around a screen point.
float PatchLuminance(const Texture& image, glm::vec2 at) {
    float sum = 0.0f;
    int n = 0;
    for (int dy = -3; dy <= 3; ++dy)
        for (int dx = -3; dx <= 3; ++dx) {
            const int x = static_cast<int>(at.x) + dx, y = static_cast<int>(at.y) + dy;
            if (x < 0 || y < 0 || x >= image.width || y >= image.height) continue;
            sum += Luminance(image, x, y);
            ++n;
        }
    return n ? sum / static_cast<float>(n) : -1.0f;
}

class GamePlayPicture : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        offscreen_ = OffscreenRenderer::Create(error);
        if (!offscreen_) GTEST_SKIP() << "no EGL device to render offscreen: " << error;
        t_.prefs().SetInt("Level_Number", 1);
        RenderSettings::Of(t_.engine()).SetScreenSize(kWidth, kHeight);
        ASSERT_EQ(t_.engine().LoadSceneNow("GamePlay"), "");
        // The car settles on its wheels and the chase camera behind it.
        t_.Frames(90);
        // The 3D view alone: the HUD is not what these pictures judge.
        for (Canvas* c : t_.engine().FindObjectsOfType<Canvas>()) c->SetEnabled(false);
        offscreen_->Render(t_.engine());
        image_ = offscreen_->ReadPixels();
        camera_ = Camera::MainOf(t_.engine());
        ASSERT_NE(camera_, nullptr);
    }

    TestEngine t_;
    std::unique_ptr<OffscreenRenderer> offscreen_;
    Texture image_;
    Camera* camera_ = nullptr;
};

TEST_F(GamePlayPicture, TheGroundBelowTheHorizonIsBrightDaylight) {
    ASSERT_EQ(image_.width, kWidth);
    // Below the horizon: rows whose view ray points down.
    const float horizon =
        camera_
            ->WorldToScreenPoint(camera_->transform()->position() +
                                 glm::normalize(glm::vec3(camera_->forward().x, 0.0f, camera_->forward().z)) *
                                     1000.0f)
            .y;
    const int top = std::clamp(static_cast<int>(horizon), 0, kHeight);
    ASSERT_GT(top, kHeight / 4) << "the camera sees little ground";
    double sum = 0.0;
    int dark = 0, n = 0;
    for (int y = 0; y < top; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const float l = Luminance(image_, x, y);
            sum += l;
            dark += l < 0.1f;
            ++n;
        }
    const double mean = sum / n, darkShare = static_cast<double>(dark) / n;
    EXPECT_GT(mean, 0.25);
    EXPECT_LT(mean, 0.75);
    EXPECT_LT(darkShare, 0.25);
    RecordProperty("mean_luminance", std::to_string(mean));
    RecordProperty("dark_share", std::to_string(darkShare));
}

TEST_F(GamePlayPicture, TheCarShadowsTheGroundOnTheSideAwayFromTheSun) {
    VehicleController* car = nullptr;
    for (VehicleController* c : LiveList<VehicleController>::Of(t_.engine())) car = c;
    ASSERT_NE(car, nullptr);
    // The scene's sun, or the sky's when it has no light of its own.
    glm::vec3 toSun = SceneLighting::DefaultSunDirection();
    for (Light* l : LiveList<Light>::Of(t_.engine()))
        if (l->type == LightType::Directional) toSun = -glm::normalize(l->transform()->forward());
    const glm::vec3 flat = glm::normalize(glm::vec3(toSun.x, 0.0f, toSun.z));
    const glm::vec3 base = car->transform()->position() * glm::vec3(1, 0, 1) +
                           glm::vec3(0.0f, car->transform()->position().y - 0.5f, 0.0f);
    // Just beside the car away from the sun, and out in the open on its sunny side.
    const glm::vec3 shaded = base - flat * 1.8f;
    const glm::vec3 open = base + flat * 5.0f;
    const glm::vec3 a = camera_->WorldToScreenPoint(shaded), b = camera_->WorldToScreenPoint(open);
    ASSERT_GT(a.z, 0.0f);
    ASSERT_GT(b.z, 0.0f);
    const float inShadow = PatchLuminance(image_, a), inSun = PatchLuminance(image_, b);
    ASSERT_GE(inShadow, 0.0f) << "the shaded ground is off the picture";
    ASSERT_GE(inSun, 0.0f) << "the open ground is off the picture";
    RecordProperty("shadow_over_open", std::to_string(inShadow / inSun));
    EXPECT_LT(inShadow, inSun * 0.65f) << "shadow " << inShadow << ", open ground " << inSun;
}

}  // namespace
