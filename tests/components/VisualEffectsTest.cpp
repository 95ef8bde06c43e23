// The visual effects at chosen times: the triangle wave, the police pattern, the swing,
// the slide-in from each edge, the sky and the scrolling texture.
#include <gtest/gtest.h>

#include "components/EffectColors.h"
#include "components/PoliceLights.h"
#include "components/UI_SlideIn.h"
#include "core/MathUtil.h"
#include "core/Render.h"
#include "core/Transform.h"
#include "core/UI.h"
#include "support/TestEngine.h"

namespace {
TEST(VisualEffectsTest, FlasherFollowsTheTriangleWave) {
    // The wave rises from 0 to 1 and falls back, with a period of 2: 1.5 gives 0.5 and 2.0 gives 0
    // again.
    for (auto [v, p] : {std::pair{0.0f, 0.0f}, {0.5f, 0.5f}, {1.0f, 1.0f}, {1.5f, 0.5f}, {2.0f, 0.0f}})
        EXPECT_FLOAT_EQ(MathUtil::PingPong(v, 1.0f), p) << v;
    TestEngine t;
    // The two colours are chosen so that each channel shows something different: red follows the
    // wave, alpha runs against it, and blue is 1 in both and must not move.
    t.Load(R"({"objects": [{"name": "F", "components": [{"type": "SpriteRenderer", "sprite": "white"},
      {"type": "MeshRenderer"}, {"type": "UIGroup"},
      {"type": "flasher", "speed": 1, "col1": [0, 0, 1, 1], "col2": [1, 1, 1, 0]}]}]})");
    auto* sprite = t.Get<SpriteRenderer>("/F");
    // Each starts at the far end from the extreme it looks for, so the first frames already pull
    // it the right way.
    float lowestAlpha = 1.0f, highestRed = 0.0f;
    // 120 frames are 2 s, one full wave at speed 1, so both the top and the bottom are passed.
    for (int frame = 0; frame < 120; ++frame) {
        t.Frames(1);
        // Within one frame of the wave at the clock's time (the update may see the time before the step).
        const float p = MathUtil::PingPong(static_cast<float>(t.engine().Clock().time()), 1.0f);
        const glm::vec4 c = sprite->material()->color;
        // One frame moves the wave by 1/60, about 0.017, so a tolerance of 0.02 allows for a lag
        // of one frame but not two.
        ASSERT_NEAR(c.r, p, 0.02f) << frame;
        ASSERT_NEAR(c.b, 1.0f, 1e-6f);
        ASSERT_NEAR(c.a, 1.0f - p, 0.02f);
        // The mesh does not take its green from col2: it peaks at 0.92156863, not at 1. The
        // group's alpha is squeezed into 0.4 to 1, so halfway up the wave it is 0.7.
        ASSERT_NEAR(t.Get<MeshRenderer>("/F")->material()->color.g, 0.92156863f * p, 0.02f);
        ASSERT_NEAR(t.Get<UIGroup>("/F")->alpha(), 0.4f + 0.6f * p, 0.02f);
        lowestAlpha = std::min(lowestAlpha, t.Get<UIGroup>("/F")->alpha());
        highestRed = std::max(highestRed, c.r);
    }
    EXPECT_GE(lowestAlpha, 0.4f) << "a UI group never drops below 0.4";
    EXPECT_NEAR(highestRed, 1.0f, 0.02f) << "col2 near t = 1";
}

TEST(VisualEffectsTest, PoliceLightsCycleTwelveStepsAndFreezeAtTimeZero) {
    using F = PoliceLights::Flash;
    const F expected[12] = {F::Red,  F::Dark, F::Red,  F::Dark, F::Blue, F::Dark,
                            F::Blue, F::Dark, F::Keep, F::Keep, F::Keep, F::Keep};
    // Steps count from 1 and the table from 0, hence the step - 1.
    for (int step = 1; step <= 12; ++step) EXPECT_EQ(PoliceLights::FlashOf(step), expected[step - 1]) << step;

    TestEngine t;
    t.Load(R"({"objects": [{"name": "Bar", "children": [
      {"name": "R", "components": [{"type": "Light"}]}, {"name": "B", "components": [{"type": "Light"}]},
      {"name": "Siren", "components": [{"type": "AudioSource", "playOnAwake": false}]}],
      "components": [{"type": "PoliceLights", "RedLights": ["/Bar/R"], "BlueLights": ["/Bar/B"],
        "policeAudioSource": "/Bar/Siren", "policeAudioClips": ["synth:siren"]}]}]})");
    auto* bar = t.Get<PoliceLights>("/Bar");
    auto* red = t.Get<Light>("/Bar/R");
    auto* blue = t.Get<Light>("/Bar/B");
    // The first frame shows step 1. With three frames to a step, frame 4 is on step 2 and frame 13
    // on step 5, the first blue one.
    t.Frames(1);
    EXPECT_EQ(bar->lightNum, 1);
    EXPECT_TRUE(red->enabled());
    EXPECT_FALSE(blue->enabled());
    // time 20 at 60 fps: each step lasts three frames.
    t.Frames(3);
    EXPECT_EQ(bar->lightNum, 2);
    EXPECT_FALSE(red->enabled());
    t.Frames(9);
    EXPECT_EQ(bar->lightNum, 5);
    EXPECT_TRUE(blue->enabled());
    EXPECT_FALSE(red->enabled());
    auto* siren = t.Get<AudioSource>("/Bar/Siren");
    EXPECT_TRUE(siren->isPlaying());

    bar->activeLight = false;
    t.Frames(1);
    EXPECT_FALSE(red->enabled());
    EXPECT_FALSE(blue->enabled());
    // The siren is muted while the lights are off, and switching them on again only has to lift
    // the mute.
    EXPECT_TRUE(siren->mute);
    const int stoppedAt = bar->lightNum;
    bar->activeLight = true;
    t.Frames(1);
    EXPECT_FALSE(siren->mute);
    // At least, not equal: the frame just run may be the one that moves on to the next step.
    EXPECT_GE(bar->lightNum, stoppedAt) << "resumes where it stopped";

    TestEngine u;
    u.Load(R"({"objects": [{"name": "Bar", "children": [{"name": "R", "components": [{"type": "Light"}]}],
      "components": [{"type": "PoliceLights", "time": 0, "RedLights": ["/Bar/R"]}]}]})");
    u.Seconds(2);
    EXPECT_EQ(u.Get<PoliceLights>("/Bar")->lightNum, 1) << "time 0: frozen on the first (red) step";
    EXPECT_TRUE(u.Get<Light>("/Bar/R")->enabled());
}

TEST(VisualEffectsTest, MovementControllerSwingsOnlyTheChosenAxis) {
    TestEngine t;
    // All three axes have an amplitude but only moveY is set, so x and z must keep their exact
    // values.
    t.Load(R"({"objects": [{"name": "M", "position": [2, 3, 4], "components": [{"type": "MovementController",
      "moveY": true, "amplitude": [5, 2, 5]}]}]})");
    for (int i = 0; i < 200; ++i) {
        t.Frames(1);
        const glm::vec3 p = t.Obj("/M")->transform()->position();
        EXPECT_EQ(p.x, 2.0f);
        EXPECT_EQ(p.z, 4.0f);
        // The angle grows by 1.2 radians per second and has already moved once when i is 0, hence
        // i + 1. The last frame reaches 4 radians, where y is about 1.49, so the swing is followed
        // above and below its centre at 3.
        const float counter = 1.2f * (i + 1) / 60.0f;
        ASSERT_NEAR(p.y, 3.0f + 2.0f * std::sin(counter), 1e-3f) << i;
    }
}

TEST(VisualEffectsTest, SlideInArrivesFromEachEdgeAndCloseMovesOnlyVerticalSlides) {
    struct Case {
        const char* type;
        glm::vec2 start;  // right after enabling, on a 1280 x 720 screen
    };
    // Each start is the resting place (10, 20) moved by a whole screen: 20 - 720 = -700 from
    // below, 20 + 720 = 740 from above, 10 - 1280 = -1270 and 10 + 1280 = 1290 from the sides.
    for (Case c : {Case{"FromBottom", {10, -700}}, Case{"FromTop", {10, 740}}, Case{"FromLeft", {-1270, 20}},
                   Case{"FromRight", {1290, 20}}}) {
        SCOPED_TRACE(c.type);
        TestEngine t;
        t.Load(std::string(R"({"objects": [{"name": "P", "components": [{"type": "RectPlacement",
          "anchoredPosition": [10, 20]}, {"type": "UI_SlideIn", "smooth": 0.5, "slideType": ")") +
               c.type + R"("}]}]})");
        auto* rect = t.Get<RectPlacement>("/P");
        // Checked before any frame runs, so the panel must already be off the screen when the load
        // returns.
        EXPECT_EQ(rect->anchoredPosition, c.start);
        t.Frames(1);
        // smooth 0.5: k = 0.5, half the remaining distance each frame.
        EXPECT_NEAR(glm::length(rect->anchoredPosition - glm::vec2(10, 20)),
                    glm::length(c.start - glm::vec2(10, 20)) / 2, 1e-3f);
        // Halving 720 or 1280 units sixty times leaves far less than the 0.001 allowed.
        t.Frames(60);
        EXPECT_NEAR(rect->anchoredPosition.x, 10.0f, 1e-3f);
        EXPECT_NEAR(rect->anchoredPosition.y, 20.0f, 1e-3f);
        t.Get<UI_SlideIn>("/P")->CloseWindow();
        t.Frames(60);
        // The type is a plain character pointer, so one side is made a string to compare the text
        // and not the addresses. Both vertical kinds close towards y = 900, even the one that came
        // from below.
        const bool vertical = c.type == std::string("FromBottom") || c.type == std::string("FromTop");
        EXPECT_NEAR(rect->anchoredPosition.y, vertical ? 900.0f : 20.0f, 1e-2f);
    }
}

TEST(VisualEffectsTest, SkyTurnsEitherWayAndTexturesScrollPerPhysicsStep) {
    TestEngine t;
    t.Load(R"({"render": {"skybox": {"_Rotation": 0}}, "objects": [
      {"name": "Sky", "components": [{"type": "SkyRotation", "offsetSpeed": -10}]},
      {"name": "Road", "components": [{"type": "MeshRenderer"}, {"type": "OffsetMaterial"}]},
      {"name": "Glow", "components": [{"type": "MeshRenderer"}, {"type": "Emission"}]}]})");
    t.Seconds(2.0);
    // Ten degrees a second backwards for 2 s gives -20. One frame turns about 0.17 degrees, so the
    // tolerance covers a frame either way.
    EXPECT_NEAR(RenderSettings::Of(t.engine()).skybox->GetFloat("_Rotation"), -20.0f, 0.3f);
    const float offset = t.Get<MeshRenderer>("/Road")->material()->mainTextureOffset.y;
    // The scroll counts physics steps, not frames: the 120 frames in 2 s would give 1.2 and not
    // 1.0.
    EXPECT_NEAR(offset, 0.01f * 100, 0.02f) << "100 physics steps of 0.02 s in 2 s";
    const glm::vec4 glow = t.Get<MeshRenderer>("/Glow")->material()->GetColor("_EmissionColor");
    EXPECT_TRUE(glow.g < 0.1f || glow.g > 0.9f) << "sampled near whole seconds: nearly black or nearly green";
}
}  // namespace
