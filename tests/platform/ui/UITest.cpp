// UI widgets and the UI service: which clicks reach which button, layout of widget
// rectangles, held values of sliders, fill amounts and group alpha, and change events.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "core/FieldCodec.h"
#include "core/Render.h"
#include "core/UI.h"
#include "core/UISystem.h"
#include "support/TestEngine.h"

namespace {

// What the widgets' scene bindings call.
class UITestProbe : public Behaviour {
public:
    // Loads small JSON scenes into a test engine, feeds them pointer, touch or direct calls, and
    // compares what the widgets report. The scenes bind widget events to named operations on a
    // probe component. The registration below ties those names to the probe's methods, which count
    // the calls or store the values received. Input that a test sets takes effect when the next
    // frame runs, so a press and its release are given a frame each. Other tests ask the UI
    // service directly for rectangles, clickability and visibility.
    int hits = 0;
    // Lists rather than last values, so a test notices a missing, a repeated or a misordered
    // event.
    std::vector<int> args;
    std::vector<float> levels;
    std::vector<bool> flags;
    void Hit() { ++hits; }
    void HitWith(int n) { args.push_back(n); }
    void Level(float v) { levels.push_back(v); }
    void Flag(bool on) { flags.push_back(on); }
};
// The strings are what the scenes write under "op", so renaming one here breaks the bindings in
// the scene text. HitWith receives the fixed "arg" of its binding, while Level and Flag receive
// the widget's new value.
GAME_REGISTER_COMPONENT(UITestProbe) {
    t.Op("Hit", &UITestProbe::Hit)
        .Op("HitWith", &UITestProbe::HitWith)
        .Op("Level", &UITestProbe::Level)
        .Op("Flag", &UITestProbe::Flag);
}

// The screen is 1280x720; every widget of interest sits on its centre.
constexpr glm::vec2 kCentre{640.0f, 360.0f};

// Play is 200x100 at the centre and carries two bindings, one without an argument and one with a
// fixed 7. Label lies under it as a child, Cover is a later and larger sibling of its panel, and
// Blocker sits in a second canvas. Both covers start inactive, so a case turns on just the one it
// needs.
const char* kClickScene = R"({"objects": [
  {"name": "Probe", "components": [{"type": "UITestProbe"}]},
  {"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
    {"name": "Panel", "components": [{"type": "UIGroup"}], "children": [
      {"name": "Play", "components": [
         {"type": "RectPlacement", "size": [200, 100]},
         {"type": "Image", "sprite": "white"},
         {"type": "Button", "onClick": [
            {"target": "/Probe", "type": "UITestProbe", "op": "Hit"},
            {"target": "/Probe", "type": "UITestProbe", "op": "HitWith", "arg": 7}]}],
       "children": [{"name": "Label", "components": [{"type": "Text", "text": "Play"}]}]}]},
    {"name": "Cover", "active": false, "components": [
       {"type": "RectPlacement", "size": [400, 200]}, {"type": "Image"}]}]},
  {"name": "Overlay", "components": [{"type": "Canvas"}], "children": [
    {"name": "Blocker", "active": false, "components": [{"type": "Image"}]}]}
]})";

// The setup changes the loaded scene before any input arrives. The expected result serves twice:
// as the service's own answer, and to decide whether the bindings and the listener may run at all.
struct ClickCase {
    const char* name;
    std::function<void(TestEngine&)> setup;
    ClickResult expected;
};

TEST(UIClicks, OnlyAShownPressableTopmostButtonRunsItsBindingsAndListeners) {
    auto obj = [](TestEngine& t, const char* path) { return t.Obj(path); };
    const ClickCase cases[] = {
        {"shown, pressable and on top (its label hands the click up)", [](TestEngine&) {},
         ClickResult::Clicked},
        {"its object hidden", [&](TestEngine& t) { obj(t, "/Canvas/Panel/Play")->SetActive(false); },
         ClickResult::Hidden},
        {"a parent hidden", [&](TestEngine& t) { obj(t, "/Canvas/Panel")->SetActive(false); },
         ClickResult::Hidden},
        {"the button component disabled (its image still shows)",
         [](TestEngine& t) { t.Get<Button>("/Canvas/Panel/Play")->SetEnabled(false); }, ClickResult::Hidden},
        {"the canvas disabled", [](TestEngine& t) { t.Get<Canvas>("/Canvas")->SetEnabled(false); },
         ClickResult::Hidden},
        {"the group faded to alpha 0", [](TestEngine& t) { t.Get<UIGroup>("/Canvas/Panel")->SetAlpha(0.0f); },
         ClickResult::Hidden},
        {"the group lets the pointer through",
         [](TestEngine& t) { t.Get<UIGroup>("/Canvas/Panel")->blocksRaycasts = false; }, ClickResult::Hidden},
        {"moved off the screen",
         [](TestEngine& t) {
             // Puts the button's centre at x = 5640 on a screen 1280 wide.
             t.Get<RectPlacement>("/Canvas/Panel/Play")->anchoredPosition = {5000, 0};
         },
         ClickResult::Hidden},
        {"not interactable", [](TestEngine& t) { t.Get<Button>("/Canvas/Panel/Play")->interactable = false; },
         ClickResult::NotPressable},
        {"the group not interactable",
         [](TestEngine& t) { t.Get<UIGroup>("/Canvas/Panel")->interactable = false; },
         ClickResult::NotPressable},
        {"covered by a later sibling", [&](TestEngine& t) { obj(t, "/Canvas/Cover")->SetActive(true); },
         ClickResult::Covered},
        {"a cover that does not catch the pointer",
         [&](TestEngine& t) {
             obj(t, "/Canvas/Cover")->SetActive(true);
             // The image is still active and on top; it just no longer takes the pointer, so the
             // click reaches the button beneath.
             t.Get<Image>("/Canvas/Cover")->raycastTarget = false;
         },
         ClickResult::Clicked},
        {"a faded-out cover lets clicks through",
         [&](TestEngine& t) {
             obj(t, "/Canvas/Cover")->SetActive(true);
             // The group is put on the cover itself, so the button's own group and alpha stay
             // untouched.
             obj(t, "/Canvas/Cover")->AddComponent<UIGroup>()->SetAlpha(0.0f);
         },
         ClickResult::Clicked},
        {"covered by a canvas sorted above",
         [&](TestEngine& t) { obj(t, "/Overlay/Blocker")->SetActive(true); }, ClickResult::Covered},
        {"a later canvas sorted below does not cover",
         [&](TestEngine& t) {
             obj(t, "/Overlay/Blocker")->SetActive(true);
             // Overlay comes later in the scene and covers Canvas while the sorting orders are
             // equal, as the case before shows. A lower order puts it underneath despite its place
             // in the file.
             t.Get<Canvas>("/Overlay")->sortingOrder = -1;
         },
         ClickResult::Clicked},
    };
    for (const ClickCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new engine for each case, because the setups disable, move and hide objects that the
        // next case needs intact.
        TestEngine t;
        t.Load(kClickScene);
        t.Frames(1);
        auto* probe = t.Get<UITestProbe>("/Probe");
        auto* play = t.Get<Button>("/Canvas/Panel/Play");
        int listened = 0;
        // Listeners added in code must fire together with the bindings from the scene, and must
        // stay silent when the click is refused.
        play->onClick.AddListener([&] { ++listened; });
        c.setup(t);
        UISystem& ui = *t.engine().GetService<UISystem>();
        const bool clicks = c.expected == ClickResult::Clicked;

        // A player's press and release on the button's centre, one frame apart.
        t.input().SetPointerPosition(kCentre);
        t.input().SetPointerPressed(true);
        // The press has to be seen by a frame of its own; releasing before it ran would leave no
        // press to complete.
        t.Frames(1);
        t.input().SetPointerPressed(false);
        t.Frames(1);
        EXPECT_EQ(probe->hits, clicks ? 1 : 0);
        // The 7 comes from the binding's "arg", which shows that a fixed argument reaches the
        // operation.
        EXPECT_EQ(probe->args, clicks ? std::vector<int>{7} : std::vector<int>{});
        EXPECT_EQ(listened, clicks ? 1 : 0);

        // The runner's way in goes through the same checks.
        EXPECT_EQ(ui.CanClick(play), c.expected) << ToString(ui.CanClick(play));
        // A button that cannot be clicked at the moment is left out, even though its binding is
        // still there.
        EXPECT_EQ(ui.ButtonsBoundTo("UITestProbe", "Hit"),
                  clicks ? std::vector<Button*>{play} : std::vector<Button*>{});
        EXPECT_EQ(ui.Click(play), c.expected);
        // Two for a clickable button: one from the pointer above and one from Click. A refused
        // Click must leave the count at zero.
        EXPECT_EQ(probe->hits, clicks ? 2 : 0);
        EXPECT_EQ(listened, clicks ? 2 : 0);
    }
}

TEST(UIClicks, ButtonsAreFoundByTheirBoundOperationAndFixedArgument) {
    TestEngine t;
    t.Load(kClickScene);
    t.Frames(1);
    UISystem& ui = *t.engine().GetService<UISystem>();
    Button* play = t.Get<Button>("/Canvas/Panel/Play");
    EXPECT_EQ(ui.ButtonsBoundTo("UITestProbe", "HitWith", Json(7)), std::vector<Button*>{play});
    // Numbers are compared by value, so 7.0 finds the binding that the scene writes as 7.
    EXPECT_EQ(ui.ButtonsBoundTo("UITestProbe", "HitWith", Json(7.0)), std::vector<Button*>{play});
    EXPECT_TRUE(ui.ButtonsBoundTo("UITestProbe", "HitWith", Json(8)).empty());
    EXPECT_TRUE(ui.ButtonsBoundTo("UITestProbe", "Hit", Json(7)).empty())
        << "that binding has no fixed argument";
    // The probe has this operation, but no button in the scene is bound to it.
    EXPECT_TRUE(ui.ButtonsBoundTo("UITestProbe", "Level").empty());
    // A null button is answered with Missing, so a caller may pass on a failed lookup.
    EXPECT_EQ(ui.CanClick(nullptr), ClickResult::Missing);
}

TEST(UIClicks, AClickLandsOnlyWhenReleasedOverTheWidgetThatTookThePress) {
    TestEngine t;
    t.Load(kClickScene);
    t.Frames(1);
    auto* probe = t.Get<UITestProbe>("/Probe");
    t.input().SetPointerPosition(kCentre);
    t.input().SetPointerPressed(true);
    // Play takes the press in this frame; the release that follows happens at another place and
    // must not count as a click.
    t.Frames(1);
    t.input().SetPointerPosition({20.0f, 20.0f});  // dragged off before letting go
    t.input().SetPointerPressed(false);
    t.Frames(1);
    EXPECT_EQ(probe->hits, 0);

    // A tap with a finger clicks like the pointer does.
    t.input().SetTouch(0, kCentre);
    t.Frames(1);
    t.input().ReleaseTouch(0);
    t.Frames(1);
    EXPECT_EQ(probe->hits, 1);
}

TEST(UILayout, RectanglesFollowAnchorsPivotSizeAndParentScale) {
    // The placement text is pasted into the scene's JSON, so it must be a list of fields without
    // braces. Expected rectangles are in screen pixels with the origin at the bottom left and y
    // growing upwards.
    struct Case {
        const char* name;
        const char* placement;  // the RectPlacement fields of /Canvas/Parent/W
        float parentScale;
        UIRect expected;
    };
    // In the stretched case the size is added to the anchored span: 1280 - 20 and 720 - 20 leave a
    // margin of 10 on each side. Under the half-scale parent both offset and size shrink: 100
    // becomes 50 and 200x100 becomes 100x50, so the centre is at x = 690 and the rectangle runs
    // from (640, 335) to (740, 385).
    const Case cases[] = {
        {"centred, fixed size", R"("size": [200, 100])", 1.0f, {{540, 310}, {740, 410}}},
        {"stretched with a margin",
         R"("anchorMin": [0, 0], "anchorMax": [1, 1], "size": [-20, -20])",
         1.0f,
         {{10, 10}, {1270, 710}}},
        {"bottom-left corner",
         R"("anchorMin": [0, 0], "anchorMax": [0, 0], "pivot": [0, 0],
                                  "anchoredPosition": [10, 20], "size": [100, 50])",
         1.0f,
         {{10, 20}, {110, 70}}},
        {"top-right, pivot at its corner",
         R"("anchorMin": [1, 1], "anchorMax": [1, 1], "pivot": [1, 1],
                                             "size": [100, 50])",
         1.0f,
         {{1180, 670}, {1280, 720}}},
        {"offset under a half-scale parent",
         R"("anchoredPosition": [100, 0], "size": [200, 100])",
         0.5f,
         {{640 - 50 + 50, 360 - 25}, {640 + 50 + 50, 360 + 25}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestEngine t;
        t.Load(
            std::string(R"({"objects": [{"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
                   {"name": "Parent", "scale": [)") +
            std::to_string(c.parentScale) + "," + std::to_string(c.parentScale) +
            R"(, 1], "children": [{"name": "W", "components": [{"type": "RectPlacement", )" + c.placement +
            "}]}]}]}]}");
        // Asked straight after loading, with no frame run: the rectangle must not depend on an
        // earlier layout pass.
        const auto rect = t.engine().GetService<UISystem>()->RectOf(*t.Obj("/Canvas/Parent/W"));
        ASSERT_TRUE(rect.has_value());
        EXPECT_NEAR(rect->min.x, c.expected.min.x, 1e-3f);
        EXPECT_NEAR(rect->min.y, c.expected.min.y, 1e-3f);
        EXPECT_NEAR(rect->max.x, c.expected.max.x, 1e-3f);
        EXPECT_NEAR(rect->max.y, c.expected.max.y, 1e-3f);
    }
    TestEngine t;
    t.Load(R"({"objects": [{"name": "Loose", "components": [{"type": "RectPlacement"}]}]})");
    // An empty result keeps a widget without a canvas apart from one whose rectangle is merely
    // empty.
    EXPECT_FALSE(t.engine().GetService<UISystem>()->RectOf(*t.Obj("/Loose")).has_value())
        << "no canvas above it";
}

// Volume is 400 wide around the centre, so it spans x from 440 to 840. Its stored value of 50 lies
// past the maximum of 10 on purpose. Mute sits 200 above the centre, at y = 560, clear of the
// slider.
const char* kValueScene = R"({"objects": [
  {"name": "Probe", "components": [{"type": "UITestProbe"}]},
  {"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
    {"name": "Volume", "components": [
       {"type": "RectPlacement", "size": [400, 40]},
       {"type": "Slider", "minValue": 0, "maxValue": 10, "value": 50,
        "onValueChanged": [{"target": "/Probe", "type": "UITestProbe", "op": "Level"}]}]},
    {"name": "Mute", "components": [
       {"type": "RectPlacement", "anchoredPosition": [0, 200], "size": [40, 40]},
       {"type": "Toggle", "isOn": true,
        "onValueChanged": [{"target": "/Probe", "type": "UITestProbe", "op": "Flag"}]}]}]}
]})";

TEST(UIValues, ASliderHoldsItsValueInRangeAndReportsEachChange) {
    TestEngine t;
    t.Load(kValueScene);
    t.Frames(1);
    auto* slider = t.Get<Slider>("/Canvas/Volume");
    auto* probe = t.Get<UITestProbe>("/Probe");
    EXPECT_FLOAT_EQ(slider->value(), 10.0f) << "a stored value past the range reads as its end";

    struct Step {
        float set;
        bool wholeNumbers;
        float held;
    };
    // The six steps hold 0, 3.5, 3.5, 10, 3 and 0, starting from 10. The repeated 3.5 changes
    // nothing, so five events are expected. NaN falls back to the minimum.
    const Step steps[] = {{-5.0f, false, 0.0f}, {3.5f, false, 3.5f},
                          {3.5f, false, 3.5f},  {20.0f, false, 10.0f},
                          {3.4f, true, 3.0f},   {std::numeric_limits<float>::quiet_NaN(), false, 0.0f}};
    std::vector<float> expectedEvents;
    float last = slider->value();
    for (const Step& s : steps) {
        // Set before the value, so that the rounding rule is already in force: 3.4 is then held as
        // 3.
        slider->wholeNumbers = s.wholeNumbers;
        slider->SetValue(s.set);
        EXPECT_FLOAT_EQ(slider->value(), s.held) << s.set;
        // The comparison uses the held value, not the one passed in, because an event must carry
        // what the slider really took.
        if (s.held != last) expectedEvents.push_back(s.held);  // no event when nothing changed
        last = s.held;
    }
    EXPECT_EQ(probe->levels, expectedEvents);

    // Dragging follows the pointer across the slider's width: a quarter of the way is 2.5.
    probe->levels.clear();
    slider->wholeNumbers = false;
    // x = 540 is 100 past the left edge at 440: 100 / 400 of the range 0 to 10 gives 2.5.
    t.input().SetPointerPosition({640.0f - 200.0f + 100.0f, 360.0f});
    t.input().SetPointerPressed(true);
    t.Frames(1);
    EXPECT_FLOAT_EQ(slider->value(), 2.5f);
    // x = 890 is 50 beyond the right edge. The slider keeps following a drag that has left its
    // rectangle and stops at its maximum.
    t.input().SetPointerPosition({640.0f + 200.0f + 50.0f, 360.0f});  // past the end
    t.Frames(1);
    t.input().SetPointerPressed(false);
    t.Frames(1);
    EXPECT_FLOAT_EQ(slider->value(), 10.0f);
    // Exactly two events: letting go at the same place reports nothing further.
    EXPECT_EQ(probe->levels, (std::vector<float>{2.5f, 10.0f}));
}

TEST(UIValues, AToggleFlipsOnClickAndReportsOnlyChanges) {
    TestEngine t;
    t.Load(kValueScene);
    t.Frames(1);
    auto* toggle = t.Get<Toggle>("/Canvas/Mute");
    auto* probe = t.Get<UITestProbe>("/Probe");
    // The point is the toggle's centre, 360 + 200 = 560. ClickAt returns the widget that took the
    // click, and the flip has happened by then, without a frame in between.
    EXPECT_EQ(t.engine().GetService<UISystem>()->ClickAt({640.0f, 560.0f}), toggle);
    EXPECT_FALSE(toggle->isOn);
    // The click has already switched it off, so this call reports nothing. The two recorded flags
    // come from the click and from the call below.
    toggle->SetIsOn(false);
    toggle->SetIsOn(true);
    EXPECT_EQ(probe->flags, (std::vector<bool>{false, true}));
}

TEST(UIValues, FillAmountAndGroupAlphaStayWithinZeroToOne) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Each pair is the value set and the value held; NaN has to become 0, because a plain clamp
    // could let it through.
    const std::pair<float, float> cases[] = {{-0.5f, 0.0f}, {0.0f, 0.0f}, {0.4f, 0.4f},
                                             {1.0f, 1.0f},  {3.0f, 1.0f}, {nan, 0.0f}};
    TestEngine t;
    t.Load(R"({"objects": [{"name": "Bar", "components": [
        {"type": "Image", "fillAmount": 2}, {"type": "UIGroup", "alpha": -1}]}]})");
    auto* image = t.Get<Image>("/Bar");
    auto* group = t.Get<UIGroup>("/Bar");
    EXPECT_FLOAT_EQ(image->fillAmount(), 1.0f) << "scene values are held too";
    EXPECT_FLOAT_EQ(group->alpha(), 0.0f);
    // Runners writing through reflection go through the same accessors.
    Cursor fill = TypeRegistry::Find("Image")->FindField("fillAmount")->cursor(image);
    // The cursor returns an error text, which is empty when the write succeeded.
    EXPECT_EQ(fill.set(Json(0.5)), "");
    EXPECT_FLOAT_EQ(image->fillAmount(), 0.5f);
    EXPECT_NE(fill.set(Json("full")).find("expected a number"), std::string::npos);
    // A value of the wrong type is refused as a whole, so the earlier 0.5 stays.
    EXPECT_FLOAT_EQ(image->fillAmount(), 0.5f);
    for (auto [set, held] : cases) {
        image->SetFillAmount(set);
        group->SetAlpha(set);
        EXPECT_FLOAT_EQ(image->fillAmount(), held) << set;
        EXPECT_FLOAT_EQ(group->alpha(), held) << set;
    }
}

TEST(UIValues, AGroupsAlphaReachesEverythingUnderItAndNestedGroupsMultiply) {
    TestEngine t;
    t.Load(R"({"objects": [{"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
        {"name": "Outer", "components": [{"type": "UIGroup", "alpha": 0.5}], "children": [
          {"name": "Inner", "components": [{"type": "UIGroup", "alpha": 0.5}], "children": [
            {"name": "Icon", "components": [{"type": "Image"}]}]}]}]}]})");
    GameObject& icon = *t.Obj("/Canvas/Outer/Inner/Icon");
    // Both groups above the icon count: 0.5 * 0.5 = 0.25.
    EXPECT_FLOAT_EQ(UIGroup::EffectiveAlpha(icon), 0.25f);
    t.Get<UIGroup>("/Canvas/Outer/Inner")->SetEnabled(false);
    EXPECT_FLOAT_EQ(UIGroup::EffectiveAlpha(icon), 0.5f) << "a disabled group fades nothing";
    t.Get<UIGroup>("/Canvas/Outer")->SetAlpha(0.0f);
    // The icon and its image are unchanged and active; a zero alpha two levels up is enough to
    // make it count as not shown.
    EXPECT_FALSE(t.engine().GetService<UISystem>()->IsShown(*icon.GetComponent<Image>()));
}

}  // namespace
