// The UI widgets' own rules (placement, held values, change events) and their registration.
#include "core/UI.h"

#include <algorithm>
#include <cmath>

#include "core/FieldCodec.h"
#include "core/GameObject.h"
#include "core/Render.h"
#include "core/TextTable.h"
#include "core/Transform.h"

// Layout runs from the top down: the returned rectangle and childScale are what the object's
// children get as parent and scale. Without a placement the parent's rectangle is scaled about its
// centre, so a parent spanning 0..200 and a local scale of 0.5 give 50..150.
UIRect RectPlacement::Place(const GameObject& go, const UIRect& parent, glm::vec2 scale,
                            glm::vec2& childScale) {
    // Sign dropped: a mirrored object must not flip its children's offsets, and min must stay
    // below max in the fallback below.
    const glm::vec2 own = glm::abs(glm::vec2(go.transform()->localScale()));
    childScale = scale * own;
    if (const RectPlacement* p = go.GetComponent<RectPlacement>()) return p->RectIn(parent, scale);
    const glm::vec2 c = parent.center(), half = parent.size() * 0.5f * own;
    return {c - half, c + half};
}

// With the default anchors and pivot, a parent spanning 0..800, an offset of 10, a size of 100 and
// scale 2 put the pivot at 420 and the edges at 320 and 520.
UIRect RectPlacement::RectIn(const UIRect& parent, glm::vec2 scale) const {
    const glm::vec2 parentSize = parent.size();
    const glm::vec2 anchorLow = parent.min + parentSize * anchorMin;
    const glm::vec2 anchorHigh = parent.min + parentSize * anchorMax;
    const glm::vec2 pivotPoint = anchorLow + (anchorHigh - anchorLow) * pivot + anchoredPosition * scale;
    glm::vec2 own(1.0f);
    if (const Transform* t = transform()) own = glm::vec2(t->localScale());
    // The anchor span comes from the parent's rectangle, already in screen pixels, so only size
    // takes the inherited scale. The object's own scale applies to both.
    const glm::vec2 pixels = ((anchorHigh - anchorLow) + size * scale) * own;
    UIRect r;
    r.min = pivotPoint - pixels * pivot;
    r.max = r.min + pixels;
    // A negative scale mirrors the widget; its rectangle stays the same area.
    if (r.min.x > r.max.x) std::swap(r.min.x, r.max.x);
    if (r.min.y > r.max.y) std::swap(r.min.y, r.max.y);
    return r;
}

// The table's entry overwrites any text loaded from the scene. Assigning key afterwards does not
// by itself change text.
void Text::Awake() {
    if (!key.empty()) text = TextTable::Of(engine()).Get(key);
}

void Image::SetFillAmount(float amount) {
    // NaN is tested first because clamp's comparisons are all false for it and would let it
    // through.
    fillAmount_ = std::isnan(amount) ? 0.0f : std::clamp(amount, 0.0f, 1.0f);
}

// The bounds are sorted first, so a slider may run backwards (minValue above maxValue).
float Slider::Hold(float v) const {
    const float lo = std::min(minValue, maxValue);
    const float hi = std::max(minValue, maxValue);
    if (std::isnan(v)) v = lo;
    v = std::clamp(v, lo, hi);
    // Rounding can step outside fractional bounds: in 0.5..3.5, 3.5 rounds to 4 and is brought
    // back to 3.
    if (wholeNumbers) v = std::clamp(std::round(v), std::ceil(lo), std::floor(hi));
    return v;
}

// Held values are compared, so pushing 5 into a 0..1 slider already at 1 fires nothing. The value
// is stored before the call, so listeners read the new one.
void Slider::SetValue(float v) {
    const float before = value();
    value_ = Hold(v);
    const float after = value();
    if (after != before) onValueChanged.Invoke(Json(after));
}

float Slider::normalizedValue() const {
    // Avoids dividing by zero on an empty range. A reversed range works: 8 in 10..0 gives -2 / -10
    // = 0.2.
    if (maxValue == minValue) return 0.0f;
    return std::clamp((value() - minValue) / (maxValue - minValue), 0.0f, 1.0f);
}

// Goes through SetValue, so rounding and notification apply: 0.26 on a whole-number 0..10 slider
// becomes 2.6, then 3, and reads back as 0.3.
void Slider::SetNormalizedValue(float t) {
    SetValue(minValue + (maxValue - minValue) * std::clamp(std::isnan(t) ? 0.0f : t, 0.0f, 1.0f));
}

void Toggle::SetIsOn(bool on) {
    // Also ends the recursion when a listener sets the same state again.
    if (on == isOn) return;
    isOn = on;
    onValueChanged.Invoke(Json(on));
}

void UIGroup::SetAlpha(float alpha) {
    alpha_ = std::isnan(alpha) ? 0.0f : std::clamp(alpha, 0.0f, 1.0f);
}

namespace {
// Visits the enabled groups on an object and its parents until the visitor says stop.
template <class F>
void ForEachGroup(const GameObject& object, F&& visit) {
    // Nearest object first. The return leaves both loops, so a visitor's false ends the whole
    // walk.
    for (const Transform* t = object.transform(); t; t = t->parent())
        for (UIGroup* g : t->gameObject()->GetComponents<UIGroup>())
            if (g->enabled() && !visit(*g)) return;
}
}  // namespace

// The visitor never stops, so every enabled group counts: 0.5 inside 0.5 gives 0.25, and no group
// gives 1.
float UIGroup::EffectiveAlpha(const GameObject& object) {
    float alpha = 1.0f;
    ForEachGroup(object, [&](const UIGroup& g) {
        alpha *= g.alpha();
        return true;
    });
    return alpha;
}

bool UIGroup::Interactable(const GameObject& object) {
    bool allowed = true;
    // The assignment is also the visitor's answer: the first group that forbids presses ends the
    // walk, and no parent can allow them again.
    ForEachGroup(object, [&](const UIGroup& g) { return allowed = g.interactable; });
    return allowed;
}

// Reads the flag alone; a group's alpha has no effect on this answer.
bool UIGroup::BlocksRaycasts(const GameObject& object) {
    bool blocks = true;
    ForEachGroup(object, [&](const UIGroup& g) { return blocks = g.blocksRaycasts; });
    return blocks;
}

// ---- registration

GAME_REGISTER_ENUM(TextAlignment, {{"Left", 0}, {"Center", 1}, {"Right", 2}});
// The numbers must match the enumerators' order in core/UI.h.
GAME_REGISTER_ENUM(ImageFillMethod, {{"Horizontal", 0}, {"Vertical", 1}, {"Radial360", 2}});

GAME_REGISTER_COMPONENT(Canvas) {
    t.Field("sortingOrder", &Canvas::sortingOrder)
        .Field("worldCamera", &Canvas::worldCamera)
        .Field("referenceResolution", &Canvas::referenceResolution);
}

GAME_REGISTER_COMPONENT(RectPlacement) {
    t.Field("anchoredPosition", &RectPlacement::anchoredPosition)
        .Field("size", &RectPlacement::size)
        .Field("anchorMin", &RectPlacement::anchorMin)
        .Field("anchorMax", &RectPlacement::anchorMax)
        .Field("pivot", &RectPlacement::pivot);
}

// Graphic and Selectable are placeable on their own too (a bare click catcher, a
// pressable area); their fields are shared with the widgets built on them.
GAME_REGISTER_COMPONENT(Graphic) {
    t.Field("color", &Graphic::color).Field("raycastTarget", &Graphic::raycastTarget);
}

GAME_REGISTER_COMPONENT(Text) {
    t.Base<Graphic>()
        .Field("text", &Text::text)
        .Field("fontSize", &Text::fontSize)
        .Field("alignment", &Text::alignment)
        .Field("key", &Text::key);
}

GAME_REGISTER_COMPONENT(Image) {
    t.Base<Graphic>()
        .Field("sprite", &Image::sprite)
        .Field("fillMethod", &Image::fillMethod)
        .Property("fillAmount", &Image::fillAmount, &Image::SetFillAmount);
}

GAME_REGISTER_COMPONENT(Selectable) {
    t.Field("interactable", &Selectable::interactable);
}

GAME_REGISTER_COMPONENT(Button) {
    t.Base<Selectable>().Field("onClick", &Button::onClick);
}

// Slider befriends this struct because LoadValue is private and the function the macro generates
// could not name it. Loading through SetValue instead would cut a value of 5 to 1 if it arrived
// before a maxValue of 10, and would fire onValueChanged.
struct SliderFields {
    static void Describe(TypeBuilder<Slider>& t) {
        t.Base<Selectable>()
            .Field("minValue", &Slider::minValue)
            .Field("maxValue", &Slider::maxValue)
            .Field("wholeNumbers", &Slider::wholeNumbers)
            .Property("value", &Slider::value, &Slider::LoadValue)
            .Field("onValueChanged", &Slider::onValueChanged);
    }
};
GAME_REGISTER_COMPONENT(Slider) {
    SliderFields::Describe(t);
}

// isOn is a plain field, so loading it does not fire onValueChanged.
GAME_REGISTER_COMPONENT(Toggle) {
    t.Base<Selectable>().Field("isOn", &Toggle::isOn).Field("onValueChanged", &Toggle::onValueChanged);
}

// No fields to describe, but registering still lets the type be found by name and created.
GAME_REGISTER_COMPONENT(RectMask) {}

GAME_REGISTER_COMPONENT(UIGroup) {
    t.Field("interactable", &UIGroup::interactable)
        .Field("blocksRaycasts", &UIGroup::blocksRaycasts)
        .Property("alpha", &UIGroup::alpha, &UIGroup::SetAlpha);
}
