// Offscreen frames read back as pixels: the sky and a box where the camera looks, UI
// widgets drawn where the UI system places them, fills, text, and PNG screenshots.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/IAdNetworkSdk.h"
#include "core/Render.h"
#include "core/RuntimeNotices.h"
#include "core/Settings.h"
#include "core/TypeRegistry.h"
#include "core/UISystem.h"
#include "platform/render/AdOverlay.h"
#include "platform/render/OffscreenRenderer.h"
#include "support/SharedOffscreen.h"
#include "support/TestEngine.h"

namespace {

// A null result means no offscreen device, which the UI fixture tests for in its SetUp; the plain
// tests begin with REQUIRE_OFFSCREEN before they draw. The renderer is shared between tests, so a
// test must call Render for its own engine before it reads pixels.
OffscreenRenderer* Offscreen() {
    return SharedOffscreen();
}

// Channels run from 0 to 255 and are held as int, so thresholds such as normal.g - 40 are plain
// arithmetic and a failed check prints numbers.
struct Rgb {
    int r, g, b;
};

// Image rows are stored top first while screen points count y from the bottom, hence the flip. In
// a 320x180 image the point (160, 90) is stored row 89, so its bytes start at (89 * 320 + 160) * 4
// = 114560. The point must lie inside the image: y equal to the height would ask for row -1.
Rgb PixelAt(const Texture& image, int x, int yFromBottom) {
    const size_t i = (static_cast<size_t>(image.height - 1 - yFromBottom) * static_cast<size_t>(image.width) +
                      static_cast<size_t>(x)) *
                     4;
    return {image.rgba[i], image.rgba[i + 1], image.rgba[i + 2]};
}

// How many pixels of a rectangle (screen pixels, origin bottom-left) match a test.
template <class Pred>
int CountIn(const Texture& image, const UIRect& r, Pred pred) {
    // Edges are cut down to whole pixels and the max edge is left out, so {60, 40} to {150, 90}
    // visits 90 * 50 = 4500 pixels. An empty rectangle counts 0. The rectangle must stay within
    // the image, since PixelAt does no clipping.
    int n = 0;
    for (int y = static_cast<int>(r.min.y); y < static_cast<int>(r.max.y); ++y)
        for (int x = static_cast<int>(r.min.x); x < static_cast<int>(r.max.x); ++x)
            if (pred(PixelAt(image, x, y))) ++n;
    return n;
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

    // The middle pixel lies on the camera's axis, where the box is. The limits are loose because
    // lighting scales the authored 0.9 red and 0.1 green and blue; what matters is that red
    // clearly dominates.
    const Rgb centre = PixelAt(image, 160, 90);
    EXPECT_GT(centre.r, 120);
    EXPECT_LT(centre.g, 60);
    EXPECT_LT(centre.b, 60);
    // The box spans about 19 degrees of a 60 degree view: its edges lie near a third of the height.
    for (auto [x, y] : {std::pair{160, 170}, {10, 170}, {310, 170}}) {
        // The box's front face is 5 m away and reaches 1 m up, so it ends about 31 pixels above
        // the middle row 90, near row 121. Row 170 is well clear of it, even straight above the
        // box at x = 160.
        const Rgb sky = PixelAt(image, x, y);
        EXPECT_GT(sky.b, sky.r) << "sky at " << x << "," << y;
        EXPECT_GT(sky.b, 120) << "sky at " << x << "," << y;
    }
    // Left and right of the box at its height: sky, not box.
    const Rgb left = PixelAt(image, 40, 90);
    // x = 40 is 120 pixels left of the middle, and the box reaches only about 31 pixels to each
    // side.
    EXPECT_GT(left.b, left.r);
}

// The render scale draws the 3D view smaller and stretches it over the whole picture; offscreen
// pictures keep full scale when it says auto, and a text it cannot read draws at full scale.
TEST(OffscreenRender, TheRenderScaleShrinksTheViewNotThePicture) {
    REQUIRE_OFFSCREEN();
    // The setting is given as text, as a player's settings would hold it, and drawnAt is the scale
    // the renderer should report after drawing.
    struct Case {
        const char* setting;
        float drawnAt;
    };
    for (const Case& c : {Case{"auto", 1.0f}, Case{"0.5", 0.5f}, Case{"0.25", 0.25f}, Case{"half", 1.0f}}) {
        TestEngine t;
        RenderSettings::Of(t.engine()).SetScreenSize(320, 180);
        Settings::Of(t.engine()).Set<SettingId::RenderScale>(c.setting);
        t.Load(kBoxScene);
        t.Frames(1);
        Offscreen()->Render(t.engine());
        // lastScale tells of the latest Render on the shared renderer, so it is read before
        // anything else is drawn.
        EXPECT_FLOAT_EQ(Offscreen()->renderer().lastScale(), c.drawnAt) << c.setting;
        const Texture image = Offscreen()->ReadPixels();
        ASSERT_EQ(image.width, 320) << c.setting;
        ASSERT_EQ(image.height, 180) << c.setting;
        const Rgb centre = PixelAt(image, 160, 90);
        EXPECT_GT(centre.r, 120) << c.setting;
        EXPECT_LT(centre.g, 60) << c.setting;
        // A point near the top left corner, together with the centre, shows that the smaller view
        // was stretched over the picture: a view left at its reduced size could not put both the
        // box and the sky where they belong.
        const Rgb sky = PixelAt(image, 10, 170);
        EXPECT_GT(sky.b, sky.r) << c.setting;
    }
}

// No frame is run between the two pictures, so the rotation is the one thing that changes and any
// difference comes from it.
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
    // Stepping by 4 compares the red byte of each pixel, and a change of 8 or less is ignored as
    // too slight to count.
    size_t differing = 0;
    for (size_t i = 0; i < before.rgba.size(); i += 4)
        if (std::abs(before.rgba[i] - after.rgba[i]) > 8) ++differing;
    // The byte count over 4 is the pixel count, 160 * 90 = 14400, and a twentieth of that is 720:
    // more than five percent of the picture must change.
    EXPECT_GT(differing, before.rgba.size() / 4 / 20) << "a turned sky shows its clouds elsewhere";
}

TEST(OffscreenRender, ABareCarDrawsAsABodyWithACabinOnFourWheels) {
    REQUIRE_OFFSCREEN();
    TestEngine t;
    RenderSettings::Of(t.engine()).SetScreenSize(320, 180);
    // Seen from its left side, level with the wheels, hanging in the air after one physics step.
    t.Load(R"({"render": {"ambient": [0.5, 0.5, 0.5]}, "objects": [
      {"name": "Camera", "tag": "MainCamera", "position": [-9, 0.8, 0], "rotation": [0, 90, 0],
       "components": [{"type": "Camera", "fieldOfView": 40}]},
      {"name": "Sun", "rotation": [40, 60, 0], "components": [{"type": "Light", "lightType": "Directional"}]},
      {"name": "Car", "position": [0, 0.8, 0], "components": [
        {"type": "BoxCollider", "size": [1.8, 0.6, 4]}, {"type": "Rigidbody", "isKinematic": true},
        {"type": "VehicleController", "useInput": false, "wheels": [
          {"position": [-0.8, -0.2, 1.4], "front": true}, {"position": [0.8, -0.2, 1.4], "front": true},
          {"position": [-0.8, -0.2, -1.4]}, {"position": [0.8, -0.2, -1.4]}]}]}]})");
    t.Frames(1);
    Offscreen()->Render(t.engine());
    const Texture image = Offscreen()->ReadPixels();
    // The two colour tests cannot both hold for one pixel, since a body needs red above 90 and a
    // tyre red below 40. The body's shaded parts may fall between them and count as neither.
    auto isBody = [](const Rgb& c) { return c.r > 90 && c.g < 60 && c.b < 60; };
    auto isTyre = [](const Rgb& c) { return c.r < 40 && c.g < 40 && c.b < 40; };
    const UIRect screen{{0, 0}, {320, 180}};
    EXPECT_GT(CountIn(image, screen, isBody), 1000) << "a red body";
    // Two wheels show from the side, left and right of the middle, under the body.
    const UIRect rearWheel{{60, 40}, {150, 90}}, frontWheel{{170, 40}, {260, 90}};
    // The near wheels sit 1.4 m either side of the car's middle and about 8.2 m from the camera.
    // At 40 degrees over 180 rows that is some 42 pixels from column 160, so they show near
    // columns 118 and 202. The two rectangles mirror each other about column 160 and share one
    // limit, so the check does not depend on which axle is on which side.
    EXPECT_GT(CountIn(image, rearWheel, isTyre), 200);
    EXPECT_GT(CountIn(image, frontWheel, isTyre), 200);
}

TEST(OffscreenRender, SpritesDrawInTheirSortingOrderWhateverTheirDistance) {
    REQUIRE_OFFSCREEN();
    struct Case {
        int nearOrder, farOrder;
        bool farOnTop;
    };
    // The green sprite is at 3 m and the red one at 6 m, both over the centre. Orders 0 and 1 put
    // the far red one on top against its depth, 1 and 0 put the near one on top, and equal orders
    // leave the nearer one in front.
    for (const Case c : {Case{0, 1, true}, Case{1, 0, false}, Case{0, 0, false}}) {
        TestEngine t;
        RenderSettings::Of(t.engine()).SetScreenSize(160, 90);
        t.Load(R"({"objects": [
          {"name": "Camera", "tag": "MainCamera", "components": [{"type": "Camera", "orthographic": true}]},
          {"name": "Near", "position": [0, 0, 3], "components": [{"type": "SpriteRenderer", "sortingOrder": )" +
               std::to_string(c.nearOrder) + R"(, "sprite": {"color": [0, 1, 0, 1], "size": [200, 200]}}]},
          {"name": "Far", "position": [0, 0, 6], "components": [{"type": "SpriteRenderer", "sortingOrder": )" +
               std::to_string(c.farOrder) +
               R"(, "sprite": {"color": [1, 0, 0, 1], "size": [200, 200]}}]}]})");
        Offscreen()->Render(t.engine());
        // (80, 45) is the middle of the 160x90 picture, where both sprites overlap, so its colour
        // tells which one was drawn on top.
        const Rgb centre = PixelAt(Offscreen()->ReadPixels(), 80, 45);
        if (c.farOnTop) {
            EXPECT_GT(centre.r, 200) << c.nearOrder << " vs " << c.farOrder;
        } else {
            EXPECT_GT(centre.g, 200) << c.nearOrder << " vs " << c.farOrder;
        }
    }
}

TEST(OffscreenRender, ARigShowsItsBonesAsCapsulesFromJointToJoint) {
    REQUIRE_OFFSCREEN();
    TestEngine t;
    RenderSettings::Of(t.engine()).SetScreenSize(160, 160);
    // A rig of two bones going up from the hips, seen from the front; the mesh itself is a
    // small sphere that would show only without bones.
    t.Load(R"({"render": {"ambient": [1, 1, 1]}, "objects": [
      {"name": "Camera", "tag": "MainCamera", "position": [0, 1, -5], "components": [{"type": "Camera", "fieldOfView": 40}]},
      {"name": "Rider", "components": [{"type": "SkinnedMeshRenderer", "mesh": "Sphere", "rootBone": "/Rider/Hips",
          "material": {"color": [0, 0, 1, 1]}}],
       "children": [{"name": "Hips", "position": [0, 0, 0], "children": [
         {"name": "Spine", "position": [0, 1, 0], "children": [{"name": "Head", "position": [0, 1, 0]}]}]}]}]})");
    Offscreen()->Render(t.engine());
    const Texture image = Offscreen()->ReadPixels();
    // The rig's material is pure blue under full white ambient light, so blue stands out while red
    // and green stay low.
    auto isBone = [](const Rgb& c) { return c.b > 150 && c.r < 60 && c.g < 60; };
    // 40 degrees over 5 m: 3.64 m across 160 pixels, so the 2 m of bones span about 88 pixels
    // upward from the hips (1 m below the centre) and are a few pixels wide.
    const UIRect column{{74, 36}, {86, 120}}, beside{{100, 0}, {160, 160}};
    // The hips are 1 m below the centre, 160 / 3.64 = 44 pixels, which puts them at row 36, the
    // column's lower edge. The column holds 12 * 84 = 1008 pixels, and 300 of them means bones
    // about 4 pixels wide over its whole height; a small sphere at one spot would leave most rows
    // empty.
    EXPECT_GT(CountIn(image, column, isBone), 300);
    // This region starts 20 pixels right of the middle, so a bone drawn too thick or lying
    // sideways towards the right would show up in it.
    EXPECT_EQ(CountIn(image, beside, isBone), 0);
}

// ---------------------------------------------------------------- UI

class RenderTestProbe : public Behaviour {
public:
    // Counts up over the whole test and is not reset, so a click that must miss is checked by the
    // number staying the same.
    int hits = 0;
    void Hit() { ++hits; }
};
// Registration lets scene JSON name this component by its type and its operation by text. The
// strings in kButtonScene's probe and onClick binding must match the ones used here.
GAME_REGISTER_COMPONENT(RenderTestProbe) {
    t.Op("Hit", &RenderTestProbe::Hit);
}

// Green at half strength over black is about 128 and fails this test, so blended edge pixels do
// not count as covered.
bool IsGreen(const Rgb& c) {
    return c.g > 150 && c.r < 80 && c.b < 80;
}

// A canvas over a black screen (no camera), a green button off-centre and a probe it calls.
const char* kButtonScene = R"({"objects": [
  {"name": "Probe", "components": [{"type": "RenderTestProbe"}]},
  {"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
    {"name": "Go", "components": [
       {"type": "RectPlacement", "anchoredPosition": [-200, 100], "size": [160, 80]},
       {"type": "Image", "color": [0, 1, 0, 1]},
       {"type": "Button", "onClick": [{"target": "/Probe", "type": "RenderTestProbe", "op": "Hit"}]}]}]}
]})";

// Each test gets a fresh fixture and so a fresh engine, while the renderer is shared. A skip in
// SetUp keeps the test body from running, so the bodies may use Offscreen() without checking it.
class OffscreenUi : public ::testing::Test {
protected:
    void SetUp() override {
        if (!Offscreen()) GTEST_SKIP() << "no EGL device to render offscreen";
        RenderSettings::Of(t.engine()).SetScreenSize(640, 360);
    }
    // One frame runs before the picture, so pointer changes and posted notices made since the last
    // frame can take effect first. A test that must not let the game advance calls Render itself.
    Texture Draw() {
        t.Frames(1);
        Offscreen()->Render(t.engine());
        return Offscreen()->ReadPixels();
    }
    // The path must name an object that the UI system has a rectangle for, as the results are
    // dereferenced unchecked. The rectangle is in screen pixels from the bottom left, which is
    // what CountIn, PixelAt and ClickAt take.
    UIRect RectOf(const std::string& path) {
        return *t.engine().GetService<UISystem>()->RectOf(*t.Obj(path));
    }
    TestEngine t;
};

TEST_F(OffscreenUi, AButtonDrawsAtItsRectangleAndAClickThereReachesItsBinding) {
    t.Load(kButtonScene);
    const Texture image = Draw();
    const UIRect r = RectOf("/Canvas/Go");
    ASSERT_FALSE(r.Empty());
    const int area = static_cast<int>(r.size().x * r.size().y);
    // The product is formed before the division because these are integers: 95 / 100 alone would
    // be 0. An area of 12800 asks for more than 12160 green pixels, which leaves room for soft
    // edges.
    EXPECT_GT(CountIn(image, r, IsGreen), area * 95 / 100);
    // Nothing green around it: a band of 10 pixels on each side.
    const UIRect around{r.min - 10.0f, r.max + 10.0f};
    // The larger rectangle contains the button, so taking the button's own count away leaves the
    // green in the band around it.
    EXPECT_EQ(CountIn(image, around, IsGreen) - CountIn(image, r, IsGreen), 0);

    UISystem& ui = *t.engine().GetService<UISystem>();
    ui.ClickAt(r.center());
    EXPECT_EQ(t.Get<RenderTestProbe>("/Probe")->hits, 1);
    // The same binding is clicked again from 5 pixels beyond the top right corner, so the count
    // must stay at 1.
    ui.ClickAt(r.max + 5.0f);
    EXPECT_EQ(t.Get<RenderTestProbe>("/Probe")->hits, 1) << "a click beside the drawn button misses it";
}

TEST_F(OffscreenUi, PressedAndDisabledButtonsLookDifferent) {
    t.Load(kButtonScene);
    const UIRect r = RectOf("/Canvas/Go");
    const int x = static_cast<int>(r.center().x), y = static_cast<int>(r.center().y);
    const Rgb normal = PixelAt(Draw(), x, y);
    // Held down under the pointer.
    t.input().SetPointerPosition(r.center());
    t.input().SetPointerPressed(true);
    const Rgb pressed = PixelAt(Draw(), x, y);
    // The release gets a frame of its own before the button is disabled, so the third picture
    // shows the disabled look and not the pressed one.
    t.input().SetPointerPressed(false);
    t.Frames(1);
    t.Get<Button>("/Canvas/Go")->interactable = false;
    const Rgb disabled = PixelAt(Draw(), x, y);
    EXPECT_GT(normal.g, 240);
    EXPECT_LT(pressed.g, normal.g - 40);
    EXPECT_LT(disabled.g, normal.g - 40);
    // Both looks are darker than normal, so they are also compared with each other: a player must
    // be able to tell them apart.
    EXPECT_NE(pressed.g, disabled.g);
}

// shownHalf is a plain function pointer, so the lambdas given for it below cannot capture
// anything.
struct FillCase {
    const char* name;
    const char* method;
    // Which half of the rectangle the shown part covers.
    UIRect (*shownHalf)(const UIRect&);
};
// GoogleTest finds this overload through the argument's type and prints the case's name in place
// of its raw bytes.
void PrintTo(const FillCase& c, std::ostream* os) {
    *os << c.name;
}

class OffscreenFill : public OffscreenUi, public ::testing::WithParamInterface<FillCase> {};

TEST_P(OffscreenFill, AnImageAtHalfFillCoversHalfItsRectangle) {
    t.Load(std::string(R"({"objects": [{"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
        {"name": "Bar", "components": [{"type": "RectPlacement", "size": [200, 120]},
          {"type": "Image", "color": [0, 1, 0, 1], "fillMethod": ")") +
           GetParam().method + R"("}]}]}]})");
    t.Get<Image>("/Canvas/Bar")->SetFillAmount(0.5f);
    const Texture image = Draw();
    const UIRect r = RectOf("/Canvas/Bar");
    const float area = r.size().x * r.size().y;
    const int green = CountIn(image, r, IsGreen);
    // The total says how much is shown but not where: a bar filled from the wrong end would still
    // pass. The count within the expected half settles the place.
    EXPECT_NEAR(green, area * 0.5f, area * 0.03f);
    const UIRect half = GetParam().shownHalf(r);
    const float halfArea = half.size().x * half.size().y;
    EXPECT_GT(CountIn(image, half, IsGreen), halfArea * 0.95f) << "the shown part is the authored half";
}

INSTANTIATE_TEST_SUITE_P(
    Methods, OffscreenFill,
    ::testing::Values(FillCase{"Horizontal", "Horizontal",
                               [](const UIRect& r) {
                                   // Stops one pixel short of the middle so that the row or column
                                   // where the fill ends, which may be blended, is not counted.
                                   return UIRect{r.min, {r.center().x - 1, r.max.y}};
                               }},
                      FillCase{"Vertical", "Vertical",
                               [](const UIRect& r) {
                                   // y grows upward, so the part from r.min to the centre is the
                                   // lower half: a vertical fill rises from the bottom.
                                   return UIRect{r.min, {r.max.x, r.center().y - 1}};
                               }},
                      // Clockwise from straight up: half a turn shows the right half.
                      FillCase{"Radial360", "Radial360",
                               [](const UIRect& r) {
                                   // Drawn in by 2 pixels from the cut and from the outer edges,
                                   // where a radial edge may blend.
                                   return UIRect{{r.center().x + 2, r.min.y + 2}, r.max - 2.0f};
                               }}),
    [](const auto& info) { return std::string(info.param.name); });

struct TextCase {
    const char* alignment;
    float expectedCentreX;  // of the lit pixels, as a fraction of the rectangle's width
};
void PrintTo(const TextCase& c, std::ostream* os) {
    *os << c.alignment;
}

class OffscreenText : public OffscreenUi, public ::testing::WithParamInterface<TextCase> {};

TEST_P(OffscreenText, TextDrawsInsideItsRectangleAsAligned) {
    t.Load(std::string(R"({"objects": [{"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
        {"name": "Label", "components": [{"type": "RectPlacement", "anchoredPosition": [100, -60], "size": [360, 60]},
          {"type": "Text", "text": "Go!", "fontSize": 40, "color": [1, 1, 1, 1], "alignment": ")") +
           GetParam().alignment + R"("}]}]}]})");
    const Texture image = Draw();
    const UIRect r = RectOf("/Canvas/Label");
    auto lit = [](const Rgb& c) { return c.r > 128; };
    const UIRect screen{{0, 0}, {640, 360}};
    // This count also divides the sum of x below, so both must visit the same pixels; the loop
    // therefore repeats CountIn's bounds and rounding.
    const int inside = CountIn(image, r, lit);
    EXPECT_GT(inside, 200) << "the glyphs show";
    EXPECT_EQ(CountIn(image, screen, lit), inside) << "nothing is drawn outside the rectangle";
    double sumX = 0;
    for (int y = static_cast<int>(r.min.y); y < static_cast<int>(r.max.y); ++y)
        for (int x = static_cast<int>(r.min.x); x < static_cast<int>(r.max.x); ++x)
            if (lit(PixelAt(image, x, y))) sumX += x;
    // Turns the mean x of the lit pixels into a fraction of the rectangle, 0 at its left edge and
    // 1 at its right. If the rectangle is 360 pixels wide, a mean 180 pixels in gives 0.5, and the
    // tolerance of 0.1 is 36 pixels.
    const double centre = (sumX / inside - r.min.x) / r.size().x;
    EXPECT_NEAR(centre, GetParam().expectedCentreX, 0.1);
}

// Left and Right mirror each other, as 0.08 and 0.92 add up to 1. The value is not 0 because it is
// the middle of the text, which lies half the text's width in from the edge. A different text or
// font size moves both.
INSTANTIATE_TEST_SUITE_P(Alignments, OffscreenText,
                         ::testing::Values(TextCase{"Left", 0.08f}, TextCase{"Center", 0.5f},
                                           TextCase{"Right", 0.92f}),
                         [](const auto& info) { return std::string(info.param.alignment); });

TEST_F(OffscreenUi, AGroupAtHalfAlphaBlendsItsWidgets) {
    t.Load(R"({"objects": [{"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
        {"name": "Group", "components": [{"type": "UIGroup"}], "children": [
          {"name": "Box", "components": [{"type": "RectPlacement", "size": [100, 100]},
            {"type": "Image", "color": [0, 1, 0, 1]}]}]}]}]})");
    t.Get<UIGroup>("/Canvas/Group")->SetAlpha(0.5f);
    const Texture image = Draw();
    const Rgb c = PixelAt(image, 320, 180);
    // Full green at half alpha over the black screen is 255 * 0.5, about 128. The alpha is set on
    // the group while the image keeps its own at 1, so the dimming has to come from the parent.
    EXPECT_NEAR(c.g, 128, 12);
}

TEST_F(OffscreenUi, AdsDrawOverTheGameWhileTheNetworkShowsThem) {
    t.Load(kButtonScene);
    auto* ads = t.engine().GetService<IAdNetworkSdk>();
    ASSERT_NE(ads, nullptr);
    const UIRect button = RectOf("/Canvas/Go");
    // The layout is worked out for the fixture's screen size, so the two must be changed together
    // or the rectangles miss what is drawn.
    const AdOverlay::Layout layout = AdOverlay::LayoutFor({640, 360});
    auto isBanner = [](const Rgb& c) { return c.r > 220 && c.g > 220 && c.b > 200; };
    EXPECT_EQ(CountIn(Draw(), layout.banner, isBanner), 0) << "no banner before one is shown";

    auto banner = ads->CreateBanner("banner-unit", AdSize::SmartBanner, AdPosition::Bottom);
    banner->LoadAd({});
    banner->Show();
    // Loading is given a second of engine time before the banner's visibility is checked.
    t.Seconds(1.0);
    ASSERT_TRUE(ads->BannerVisible());
    const Texture withBanner = Draw();
    EXPECT_GT(CountIn(withBanner, layout.banner, isBanner),
              static_cast<int>(layout.banner.size().x * layout.banner.size().y * 0.8f));
    EXPECT_GE(layout.banner.min.y, 300.0f) << "the banner runs along the top edge";
    EXPECT_GT(CountIn(withBanner, button, IsGreen), 0) << "the game still shows above the banner";

    auto ad = ads->CreateInterstitial("interstitial-unit");
    ad->LoadAd({});
    t.Seconds(1.0);
    ASSERT_TRUE(ad->IsLoaded());
    ad->Show();
    ASSERT_TRUE(ads->Covering());
    // Renders without running another frame, so the picture shows the very state in which
    // Covering() was just found true.
    Offscreen()->Render(t.engine());
    const Texture covered = Offscreen()->ReadPixels();
    EXPECT_EQ(CountIn(covered, button, IsGreen), 0) << "a full-screen ad hides the game";
    auto isCloseButton = [](const Rgb& c) { return c.r > 200 && c.g > 200 && c.b > 200; };
    const UIRect close = layout.close;
    // Half the area is enough, which leaves room for a dark mark on the light button.
    EXPECT_GT(CountIn(covered, close, isCloseButton), static_cast<int>(close.size().x * close.size().y / 2));
}

TEST_F(OffscreenUi, RuntimeNoticesShowAlongTheTop) {
    t.Load(kButtonScene);
    // Blue is left out, so both white and yellowish text count, while the scene's pure green
    // button, with no red, does not.
    auto lit = [](const Rgb& c) { return c.r > 150 && c.g > 130; };
    const UIRect strip{{0, 320}, {640, 360}};
    EXPECT_EQ(CountIn(Draw(), strip, lit), 0);
    RuntimeNotices::Of(t.engine()).Post("Progress cannot be saved");
    // Draw runs a frame after the post and then renders. The same strip held no lit pixels before,
    // so what is counted now comes from the notice.
    EXPECT_GT(CountIn(Draw(), strip, lit), 100) << "the notice's text shows in its strip";
}

}  // namespace
