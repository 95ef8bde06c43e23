// UI layout into triangles without a GPU: how much of a rectangle a fill covers, where
// the minimap's view goes, the fade overlay, and UTF-8 text decoding.
#include <gtest/gtest.h>

#include <cmath>

#include "core/Animator.h"
#include "core/Render.h"
#include "core/UISystem.h"
#include "platform/render/FontAtlas.h"
#include "platform/render/UiDrawList.h"
#include "support/TestEngine.h"

namespace {

// The area the list's triangles cover (they never overlap within one fill).
float Area(const UiDrawList& list) {
    // Sums over whole triangles, so the result doesn't depend on how a fill splits its rectangle.
    // A list with no indices gives 0.
    float a = 0.0f;
    const auto& v = list.vertices();
    const auto& idx = list.indices();
    // Testing i + 2 against the size, instead of taking 2 from an unsigned size, keeps an empty
    // index list from wrapping round to a huge bound.
    for (size_t i = 0; i + 2 < idx.size(); i += 3) {
        const glm::vec2 p = v[idx[i]].position, q = v[idx[i + 1]].position, r = v[idx[i + 2]].position;
        // The cross product of two edges is twice the triangle's signed area. The absolute value
        // makes the winding irrelevant.
        a += std::fabs((q.x - p.x) * (r.y - p.y) - (r.x - p.x) * (q.y - p.y)) * 0.5f;
    }
    return a;
}

// Compares the covered area with the amount, clamped to 0..1, times the whole rectangle. The 200
// by 100 rectangle has area 20000, so 0.3 must cover 6000, within 2. An amount of 1.7 must cover
// all 20000, and -0.5 must cover nothing.
TEST(UiDrawListFill, EachMethodCoversItsAmountOfTheRectangle) {
    struct Case {
        ImageFillMethod method;
        UIRect rect;
        std::vector<float> amounts;
    };
    // A radial fill sweeps an angle, so its area follows the amount exactly on a square at
    // every eighth of a turn (each eighth sweeps to a corner or an edge's middle).
    const Case cases[] = {
        {ImageFillMethod::Horizontal,
         {{10, 20}, {210, 120}},
         {0.0f, 0.1f, 0.3f, 0.5f, 0.99f, 1.0f, 1.7f, -0.5f}},
        {ImageFillMethod::Vertical,
         {{10, 20}, {210, 120}},
         {0.0f, 0.1f, 0.3f, 0.5f, 0.99f, 1.0f, 1.7f, -0.5f}},
        {ImageFillMethod::Radial360,
         {{10, 20}, {110, 120}},
         {0.0f, 0.125f, 0.25f, 0.375f, 0.5f, 0.625f, 0.75f, 0.875f, 1.0f, 1.7f, -0.5f}},
    };
    for (const Case& c : cases) {
        const float full = c.rect.size().x * c.rect.size().y;
        for (float amount : c.amounts) {
            UiDrawList list;
            list.AddFilled(c.rect, glm::vec4(1), nullptr, {0, 1}, {1, 0}, c.method, amount);
            const float expected = std::clamp(amount, 0.0f, 1.0f) * full;
            EXPECT_NEAR(Area(list), expected, full * 1e-4f)
                << "method " << static_cast<int>(c.method) << " at " << amount;
        }
    }
}

// The area alone could not tell a clockwise fill from the opposite one, since both cover 2500 of
// the 10000. The bounds on the vertices settle it: y grows upwards here, so the top-right quadrant
// has x and y of 50 or more.
TEST(UiDrawListFill, RadialFillsRunClockwiseFromTheTop) {
    const UIRect r{{0, 0}, {100, 100}};
    UiDrawList list;
    list.AddFilled(r, glm::vec4(1), nullptr, {0, 1}, {1, 0}, ImageFillMethod::Radial360, 0.25f);
    // A quarter turn from straight up: the top-right quadrant, nothing left of the centre line.
    for (const UiVertex& v : list.vertices()) {
        EXPECT_GE(v.position.x, 50.0f - 1e-3f);
        EXPECT_GE(v.position.y, 50.0f - 1e-3f);
    }
    EXPECT_NEAR(Area(list), 2500.0f, 0.5f);
}

// The sprite spans u from 0 to 0.5, so showing half of it must stop at u 0.25. A fill that
// squeezed the whole sprite into the shorter shape would still reach 0.5.
TEST(UiDrawListFill, UvsFollowTheShownPart) {
    UiDrawList list;
    list.AddFilled({{0, 0}, {100, 10}}, glm::vec4(1), nullptr, {0.0f, 1.0f}, {0.5f, 0.0f},
                   ImageFillMethod::Horizontal, 0.5f);
    float maxU = 0.0f;
    for (const UiVertex& v : list.vertices()) maxU = std::max(maxU, v.uv.x);
    EXPECT_FLOAT_EQ(maxU, 0.25f) << "half of a sprite that spans half the texture";
}

// Map has no RectPlacement and takes the default spot, while Placed brings its own size. The
// canvas is 1280 by 720 (the roll test below finds its middle at 640, 360), so edges at 1260 and
// 700 leave a margin of 20 at the right and the top.
TEST(UiDrawListLayout, AMinimapWithoutItsOwnRectangleTakesTheTopRightCorner) {
    TestEngine t;
    t.Load(R"({"objects": [{"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
        {"name": "Map", "components": [{"type": "Minimap"}]},
        {"name": "Placed", "components": [{"type": "RectPlacement", "size": [100, 80]}, {"type": "Minimap"}]}]}]})");
    UiDrawList list;
    list.Build(t.engine(), nullptr, nullptr);
    std::vector<UIRect> maps;
    for (const UiDrawCommand& c : list.commands())
        if (c.minimap) maps.push_back(c.rect);
    // Must hold before the indexing below. The commands follow the order of the children, so the
    // first map belongs to Map and the second to Placed.
    ASSERT_EQ(maps.size(), 2u);
    EXPECT_LT(maps[0].size().x, 640.0f) << "not the whole screen";
    EXPECT_NEAR(maps[0].max.x, 1260.0f, 1.0f);
    EXPECT_NEAR(maps[0].max.y, 700.0f, 1.0f);
    // Takes the expected rectangle from the UI system's own layout, so the map has to match it
    // exactly, with no tolerance.
    const UIRect placed = *t.engine().GetService<UISystem>()->RectOf(*t.Obj("/Canvas/Placed"));
    EXPECT_EQ(maps[1].min, placed.min);
    EXPECT_EQ(maps[1].max, placed.max);
}

// The Image has alpha 0 of its own and the controller gives its states no more than a name and a
// length, so the darkness measured here has to come from how far the Fade state has played.
TEST(UiDrawListLayout, TheFadeOverlayDarkensMostAtTheMiddleOfItsFadeState) {
    TestEngine t;
    t.Load(R"({"objects": [{"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
        {"name": "Fade", "components": [{"type": "Image", "color": [0, 0, 0, 0]},
          {"type": "Animator", "controller": {"parameters": {"IsFade": false}, "default": "Clear",
            "states": [{"name": "Clear"}, {"name": "Fade", "length": 1.0}],
            "transitions": [{"from": "Clear", "to": "Fade", "when": {"IsFade": true}},
                            {"from": "Fade", "to": "Clear", "exitTime": 1.0}]}}]}]}]})");
    // Builds a new list on each call, so it reads the state of the current frame. An empty list
    // counts as alpha 0, because a fully clear image may draw nothing. The front vertex is the
    // overlay's, as the canvas holds no other image.
    auto overlayAlpha = [&] {
        UiDrawList list;
        list.Build(t.engine(), nullptr, nullptr);
        return list.vertices().empty() ? 0.0f : list.vertices().front().color.a;
    };
    t.Frames(2);
    EXPECT_EQ(overlayAlpha(), 0.0f) << "clear while not fading";
    t.Get<Animator>("/Canvas/Fade")->SetBool("IsFade", true);
    t.Frames(2);
    const float early = overlayAlpha();
    // The Fade state lasts one second, so 0.45 s on top of the two frames lands near its middle,
    // well before the exit time of 1.0 sends it back to Clear.
    t.Seconds(0.45);
    const float middle = overlayAlpha();
    EXPECT_GT(early, 0.0f);
    EXPECT_LT(early, 0.3f);
    EXPECT_GT(middle, 0.8f);
}

// The rectangles (each four vertices) a source object drew, in order.
std::vector<UIRect> RectsOf(const UiDrawList& list, const GameObject* source) {
    std::vector<UIRect> out;
    for (const UiDrawCommand& c : list.commands()) {
        if (c.source != source) continue;
        // Each rectangle is two triangles, six indices in the command's range. The test on i + 5
        // keeps all six inside that range.
        for (uint32_t i = c.first; i + 5 < c.first + c.count; i += 6) {
            // Starts inside out, so the first vertex sets both corners. The result is the box
            // around the shape, which for a quarter turn is the turned rectangle itself.
            UIRect r{glm::vec2(1e9f), glm::vec2(-1e9f)};
            for (uint32_t k = 0; k < 6; ++k) {
                r.min = glm::min(r.min, list.vertices()[list.indices()[i + k]].position);
                r.max = glm::max(r.max, list.vertices()[list.indices()[i + k]].position);
            }
            out.push_back(r);
        }
    }
    return out;
}

// Bar has an Image and a Slider on one object, so the slider has to draw its own fill and knob.
// Built has a Handle child with an image, so its slider adds nothing.
TEST(UiDrawListLayout, ASliderOverItsOwnBarShowsAFillToItsValueAndAKnobThere) {
    TestEngine t;
    t.Load(R"({"objects": [{"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
        {"name": "Bar", "components": [{"type": "RectPlacement", "size": [400, 30]},
          {"type": "Image", "color": [0.2, 0.2, 0.3, 1]},
          {"type": "Slider", "minValue": -80, "maxValue": 0, "value": -20}]},
        {"name": "Built", "components": [{"type": "RectPlacement", "anchoredPosition": [0, 100], "size": [400, 30]},
          {"type": "Slider", "value": 0.5}],
          "children": [{"name": "Handle", "components": [{"type": "Image"}]}]}]}]})");
    UiDrawList list;
    list.Build(t.engine(), nullptr, nullptr);
    const UIRect bar = *t.engine().GetService<UISystem>()->RectOf(*t.Obj("/Canvas/Bar"));
    const std::vector<UIRect> drawn = RectsOf(list, t.Obj("/Canvas/Bar"));
    // The three are indexed by drawing order: the bar's image first, then the fill over it, then
    // the knob on top.
    ASSERT_EQ(drawn.size(), 3u) << "the bar, its fill and the knob";
    const UIRect fill = drawn[1], knob = drawn[2];
    // (-20 + 80) / 80 is 0.75, so the fill ends about 300 along the 400 wide bar. The tolerance of
    // 0.02 allows 8 units either way.
    EXPECT_NEAR((fill.max.x - bar.min.x) / bar.size().x, 0.75f, 0.02f) << "-20 of -80..0";
    EXPECT_GT(fill.min.y, bar.min.y) << "inside the bar";
    EXPECT_NEAR(knob.center().x, fill.max.x, 0.5f);
    EXPECT_GT(knob.size().y, bar.size().y) << "the knob stands out of the bar";
    // A slider made of images of its own draws only those.
    EXPECT_EQ(RectsOf(list, t.Obj("/Canvas/Built")).size(), 0u);
}

// The image is 20 wide and 60 tall before the roll of 90 degrees, so its box must come out 60 by
// 20. The centre staying at 640, 360 shows that it turns about its middle and not about a corner.
TEST(UiDrawListLayout, AnImageTurnsWithItsObjectsRoll) {
    TestEngine t;
    t.Load(R"({"objects": [{"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
        {"name": "Arrow", "rotation": [0, 0, 90], "components": [{"type": "RectPlacement", "size": [20, 60]},
          {"type": "Image"}]}]}]})");
    UiDrawList list;
    list.Build(t.engine(), nullptr, nullptr);
    const std::vector<UIRect> drawn = RectsOf(list, t.Obj("/Canvas/Arrow"));
    ASSERT_EQ(drawn.size(), 1u);
    // A quarter turn lays the tall image on its side about its middle.
    EXPECT_NEAR(drawn[0].size().x, 60.0f, 0.01f);
    EXPECT_NEAR(drawn[0].size().y, 20.0f, 0.01f);
    EXPECT_NEAR(drawn[0].center().x, 640.0f, 0.01f);
    EXPECT_NEAR(drawn[0].center().y, 360.0f, 0.01f);
}

struct DecodeCase {
    const char* name;
    std::string text;
    std::u32string expected;
};

// A broken sequence becomes one U+FFFD, and decoding goes on at the first byte that doesn't belong
// to it. In e2 28 a1 the 28 is no continuation byte, so it survives as "(", and the a1 left alone
// becomes a second U+FFFD.
TEST(FontAtlasDecode, ReadsUtf8AndReplacesBrokenSequences) {
    const DecodeCase cases[] = {
        {"ascii", "Go!", U"Go!"},
        {"latin1", "caf\xc3\xa9", U"caf\u00e9"},
        {"threeBytes", "\xe2\x82\xac", U"\u20ac"},
        {"fourBytes", "\xf0\x9f\x9a\x97", U"\U0001F697"},
        {"truncated", "a\xc3", U"a\uFFFD"},
        {"badContinuation", "\xe2\x28\xa1", U"\uFFFD(\uFFFD"},
        {"strayContinuation", "\x80x", U"\uFFFDx"},
    };
    for (const DecodeCase& c : cases) {
        const auto got = FontAtlas::Decode(c.text);
        EXPECT_EQ(std::u32string(got.begin(), got.end()), c.expected) << c.name;
    }
}

TEST(FontAtlasLoad, AMissingOrBrokenFontIsAnErrorNotACrash) {
    std::string error;
    EXPECT_EQ(FontAtlas::Load("/nonexistent/font.ttf", error), nullptr);
    EXPECT_NE(error.find("font.ttf: no such file"), std::string::npos) << error;
    // A writable array, because mkstemp puts the name it picked in place of the X characters.
    char path[] = "/tmp/font-test-XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    const char junk[] = "this is not a font file at all, just text";
    ASSERT_EQ(write(fd, junk, sizeof junk), static_cast<ssize_t>(sizeof junk));
    close(fd);
    // Cleared so that the message of the first failure can't pass for one from the second.
    error.clear();
    EXPECT_EQ(FontAtlas::Load(path, error), nullptr);
    EXPECT_FALSE(error.empty());
    unlink(path);
    error.clear();
    auto font = FontAtlas::Load(FontAtlas::kDefaultFontPath, error);
    ASSERT_NE(font, nullptr) << error;
    // A proportional font is expected: W must be wider than i, and a text's width must double when
    // the size goes from 20 to 40.
    EXPECT_GT(font->Measure("WW", 20.0f), font->Measure("ii", 20.0f));
    EXPECT_NEAR(font->Measure("abc", 40.0f), 2.0f * font->Measure("abc", 20.0f), 0.01f);
}

}  // namespace
