// Layout, hit-testing and click delivery for the UI widgets.
#include "core/UISystem.h"

#include <algorithm>
#include <cmath>

#include "core/CallList.h"
#include "core/Engine.h"
#include "core/IAdNetworkSdk.h"
#include "core/Json.h"
#include "core/Render.h"
#include "core/Transform.h"

// Turns the canvas trees into a list of screen rectangles in draw order, and answers from it what
// a point hits and whether a widget can be clicked. LayOut walks down from each root canvas,
// starting with the area the banner leaves free; CollectTargets keeps what catches the pointer,
// and a search from the end of that list finds the topmost. PointerDown remembers the pressed
// widget per pointer until PointerUp, and both pointer input and Click end in Activate. No layout
// is stored between calls, so moved or hidden objects count at the next query.
const char* ToString(ClickResult result) {
    switch (result) {
        case ClickResult::Clicked:
            return "clicked";
        case ClickResult::Missing:
            return "the widget is missing or destroyed";
        case ClickResult::Hidden:
            return "the widget is not shown";
        case ClickResult::NotPressable:
            return "the widget is not pressable";
        case ClickResult::Covered:
            return "the widget is covered by another one";
        case ClickResult::UnderBanner:
            return "the widget lies under the ad banner";
    }
    return "unknown";
}

namespace {

bool HasCanvas(const GameObject& go) {
    return go.GetComponent<Canvas>() != nullptr;
}

// The highest object on the way up that carries a canvas: the screen-sized root of its UI tree.
const GameObject* RootCanvasObject(const GameObject& go) {
    const GameObject* root = nullptr;
    for (const Transform* t = go.transform(); t; t = t->parent())
        if (HasCanvas(*t->gameObject())) root = t->gameObject();
    return root;
}

// Interactable is not asked here: an enabled but non-interactable button still catches the pointer
// and shields what lies beneath it.
bool CatchesPointer(const GameObject& go) {
    for (auto& c : go.components()) {
        if (!c->IsAlive()) continue;
        if (auto* g = dynamic_cast<const Graphic*>(c.get()); g && g->raycastTarget && g->isActiveAndEnabled())
            return true;
        if (auto* s = dynamic_cast<const Selectable*>(c.get()); s && s->isActiveAndEnabled()) return true;
    }
    return false;
}

bool CanvasesEnabled(const GameObject& go) {
    for (const Transform* t = go.transform(); t; t = t->parent())
        for (Canvas* c : t->gameObject()->GetComponents<Canvas>())
            if (!c->enabled()) return false;
    return true;
}

// Rectangles that do not overlap give a min beyond the max (x 0 to 10 with 20 to 30 gives min 20,
// max 10), so callers test the result with Empty().
UIRect Intersect(const UIRect& a, const UIRect& b) {
    return {glm::max(a.min, b.min), glm::min(a.max, b.max)};
}

// Differs from the mouse's -1, so a ClickAt leaves a press held by the mouse in pressed_ alone.
constexpr int kClickPointer = -2;
}  // namespace

UISystem::UISystem(Engine& engine) : engine_(engine) {}

glm::vec2 UISystem::ScreenSize() const {
    return glm::vec2(RenderSettings::Of(engine_).screenSize());
}

UIRect UISystem::BannerBandFor(glm::vec2 screen) {
    // The smart banner's heights: 32 on short screens, 50 on most phones held sideways,
    // 90 from 720 pixels up.
    const float h = screen.y < 400.0f ? 32.0f : screen.y < 720.0f ? 50.0f : 90.0f;
    return {{0.0f, screen.y - h}, screen};
}

std::optional<UIRect> UISystem::BannerBand() const {
    bool shown = false;
    // An assumption, true or false, overrides the ad network; without either source there is no
    // band.
    if (assumedBanner_) {
        shown = *assumedBanner_;
    } else if (const auto* ads = engine_.GetService<IAdNetworkSdk>()) {
        shown = ads->BannerVisible();
    }
    if (!shown) return std::nullopt;
    return BannerBandFor(ScreenSize());
}

UIRect UISystem::SafeArea() const {
    UIRect area{{0.0f, 0.0f}, ScreenSize()};
    if (const auto band = BannerBand()) area.max.y = std::min(area.max.y, band->min.y);
    return area;
}

glm::vec2 UISystem::CanvasScale(const Canvas& canvas) const {
    const glm::vec2 ref = canvas.referenceResolution;
    if (ref.x <= 0.0f || ref.y <= 0.0f) return glm::vec2(1.0f);
    const glm::vec2 screen = ScreenSize();
    // The smaller ratio makes the whole reference area fit: 800x600 on a 1600x720 screen gives
    // min(2, 1.2) = 1.2 on both axes. The full screen is measured, not the safe area.
    return glm::vec2(std::min(screen.x / ref.x, screen.y / ref.y));
}

bool UISystem::InBanner(glm::vec2 point) const {
    const auto band = BannerBand();
    return band && band->Contains(point);
}

// Places the object by the same steps as LayOut, but along one branch and without clipping to
// RectMask windows, so the result can reach outside what is visible.
std::optional<UIRect> UISystem::RectOf(const GameObject& object) const {
    const GameObject* root = RootCanvasObject(object);
    if (!root) return std::nullopt;
    std::vector<const GameObject*> chain;
    // The root was found on this same path, so the climb meets it before running out of parents.
    // For the root itself the chain stays empty and the canvas rectangle is returned.
    for (const Transform* t = object.transform(); t->gameObject() != root; t = t->parent())
        chain.push_back(t->gameObject());
    UIRect rect = CanvasRect();
    glm::vec2 scale(1.0f);
    if (const Canvas* c = root->GetComponent<Canvas>()) scale = CanvasScale(*c);
    // Outermost first, since each rectangle is placed within its parent's; scale is handed on from
    // level to level.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
        rect = RectPlacement::Place(**it, rect, scale, scale);
    return rect;
}

bool UISystem::IsShown(const Behaviour& widget) const {
    if (!widget.IsAlive() || !widget.isActiveAndEnabled()) return false;
    const GameObject& go = *widget.gameObject();
    return RootCanvasObject(go) && CanvasesEnabled(go) && UIGroup::EffectiveAlpha(go) > 0.0f;
}

bool UISystem::IsPressable(const Selectable& widget) const {
    return widget.interactable && UIGroup::Interactable(*widget.gameObject());
}

std::vector<UISystem::Placed> UISystem::LayOut() const {
    std::vector<Canvas*> roots = engine_.FindObjectsOfType<Canvas>();
    // A canvas below another one is dropped here because the walk from its root reaches it anyway;
    // kept, its subtree would be listed twice.
    std::erase_if(roots, [](Canvas* c) {
        if (!c->isActiveAndEnabled()) return true;
        const Transform* p = c->transform()->parent();
        return p && RootCanvasObject(*p->gameObject());
    });
    // Hierarchy order breaks ties, so a later canvas draws over an earlier one.
    std::stable_sort(roots.begin(), roots.end(),
                     [](const Canvas* a, const Canvas* b) { return a->sortingOrder < b->sortingOrder; });

    std::vector<Placed> out;
    const UIRect root = CanvasRect();
    // Alpha, blocks and clip are passed by value, so what one object changes reaches its
    // descendants but not its siblings.
    auto visit = [&](auto&& self, GameObject& go, const UIRect& rect, glm::vec2 scale, float alpha,
                     bool blocks, UIRect clip) -> void {
        for (Canvas* c : go.GetComponents<Canvas>())
            if (!c->enabled()) return;
        for (UIGroup* g : go.GetComponents<UIGroup>()) {
            if (!g->enabled()) continue;
            alpha *= g->alpha();
            // Nothing under a group that lets the pointer through can catch it.
            blocks = blocks && g->blocksRaycasts;
        }
        if (alpha <= 0.0f) return;
        const UIRect shown = Intersect(rect, clip);
        // An object wholly outside the windows above it ends its branch. One with an empty
        // rectangle of its own goes on, as a sizeless container can still hold visible children.
        if (shown.Empty() && !rect.Empty()) return;
        out.push_back({&go, rect.Empty() ? rect : shown, alpha, blocks && CatchesPointer(go), scale});
        // Applied after the object itself is listed, so a mask clips its children and not itself.
        // Children are still placed within the unclipped rect, which keeps scrolling from resizing
        // them.
        for (RectMask* m : go.GetComponents<RectMask>())
            if (m->enabled()) clip = Intersect(clip, rect);
        for (Transform* child : go.transform()->children()) {
            GameObject& c = *child->gameObject();
            if (!c.activeInHierarchy()) continue;
            glm::vec2 childScale;
            const UIRect childRect = RectPlacement::Place(c, rect, scale, childScale);
            self(self, c, childRect, childScale, alpha, blocks, clip);
        }
    };
    const UIRect everywhere{glm::vec2(-1e9f), glm::vec2(1e9f)};
    for (Canvas* c : roots) visit(visit, *c->gameObject(), root, CanvasScale(*c), 1.0f, true, everywhere);
    return out;
}

std::vector<UISystem::Target> UISystem::CollectTargets() const {
    std::vector<Target> out;
    for (const Placed& p : LayOut())
        if (p.catchesPointer) out.push_back({p.object, p.rect});
    return out;
}

GameObject* UISystem::TopmostAt(const std::vector<Target>& targets, glm::vec2 point) {
    for (auto it = targets.rbegin(); it != targets.rend(); ++it)
        if (it->rect.Contains(point)) return it->object;
    return nullptr;
}

GameObject* UISystem::TargetAt(glm::vec2 point) const {
    if (InBanner(point)) return nullptr;
    return TopmostAt(CollectTargets(), point);
}

namespace {
// Presses go to the nearest enabled selectable on the target or above it, as a
// label inside a button hands its click to the button.
Selectable* SelectableFor(GameObject* target) {
    // A disabled selectable is passed over and the climb goes on. A non-interactable one stops it:
    // that widget takes the press, and PointerUp then refuses it.
    for (Transform* t = target ? target->transform() : nullptr; t; t = t->parent())
        for (Selectable* s : t->gameObject()->GetComponents<Selectable>())
            if (s->isActiveAndEnabled()) return s;
    return nullptr;
}
}  // namespace

Selectable* UISystem::SelectableAt(glm::vec2 point) const {
    return SelectableFor(TargetAt(point));
}

void UISystem::PointerDown(int pointer, glm::vec2 point) {
    Selectable* s = SelectableAt(point);
    // Stored even when null, which replaces an older press of this pointer; a later move or
    // release then finds nothing to act on.
    pressed_[pointer] = s;
    if (auto* slider = dynamic_cast<Slider*>(s); slider && IsPressable(*slider)) Activate(*slider, point);
}

void UISystem::PointerMove(int pointer, glm::vec2 point) {
    auto it = pressed_.find(pointer);
    if (it == pressed_.end()) return;
    // No hit test here, so a slider keeps following a pointer that has left it. Shown and
    // pressable are asked again because either may have changed since the press.
    if (auto* slider = dynamic_cast<Slider*>(it->second.Get());
        slider && IsShown(*slider) && IsPressable(*slider))
        Activate(*slider, point);
}

void UISystem::PointerUp(int pointer, glm::vec2 point) {
    auto it = pressed_.find(pointer);
    if (it == pressed_.end()) return;
    Selectable* pressed = it->second.Get();
    // Erased before Activate, so code run by the click finds this press already finished and no
    // iterator is held across it.
    pressed_.erase(it);
    if (!pressed || SelectableAt(point) != pressed || !IsPressable(*pressed)) return;
    Activate(*pressed, point);
}

Selectable* UISystem::ClickAt(glm::vec2 point) {
    PointerDown(kClickPointer, point);
    // A copy, because PointerUp erases the map entry. Whether the click lands is also settled
    // before the release, since the click itself may hide the widget.
    Ref<Selectable> pressed = pressed_[kClickPointer];
    const bool reaches = pressed && SelectableAt(point) == pressed.Get() && IsPressable(*pressed);
    PointerUp(kClickPointer, point);
    return reaches ? pressed.Get() : nullptr;
}

void UISystem::Activate(Selectable& widget, glm::vec2 point) {
    if (auto* button = dynamic_cast<Button*>(&widget)) {
        button->onClick.Invoke();
    } else if (auto* toggle = dynamic_cast<Toggle*>(&widget)) {
        toggle->SetIsOn(!toggle->isOn);
    } else if (auto* slider = dynamic_cast<Slider*>(&widget)) {
        // The value is the share of the width: for a slider from x 100, 200 wide, a point at 150
        // gives 0.25. A drag past the end to 350 passes 1.25 on. The width test avoids a division
        // by zero.
        const auto rect = RectOf(*slider->gameObject());
        if (rect && rect->size().x > 0.0f)
            slider->SetNormalizedValue((point.x - rect->min.x) / rect->size().x);
    }
}

std::optional<glm::vec2> UISystem::PressPoint(const Selectable& widget) const {
    const auto rect = RectOf(*widget.gameObject());
    if (!rect) return std::nullopt;
    const UIRect onScreen = Intersect(*rect, {{0.0f, 0.0f}, ScreenSize()});
    if (onScreen.Empty()) return std::nullopt;
    const auto targets = CollectTargets();
    // The centre first, then around it: a badge over one corner leaves the rest pressable.
    static constexpr glm::vec2 kSpots[] = {{0.5f, 0.5f},   {0.25f, 0.25f}, {0.75f, 0.25f},
                                           {0.25f, 0.75f}, {0.75f, 0.75f}, {0.5f, 0.1f},
                                           {0.5f, 0.9f},   {0.1f, 0.5f},   {0.9f, 0.5f}};
    for (glm::vec2 spot : kSpots) {
        const glm::vec2 p = onScreen.min + onScreen.size() * spot;
        // With the band from y 630, a button from 600 to 700 has its centre at 650 in the band,
        // but the spots at a quarter of its height, 625, can still be pressed.
        if (InBanner(p)) continue;
        if (SelectableFor(TopmostAt(targets, p)) == &widget) return p;
    }
    return std::nullopt;
}

// The order of the tests picks the reason reported: a widget both non-interactable and covered
// gives NotPressable.
ClickResult UISystem::CanClick(const Selectable* widget) const {
    if (!widget || !widget->IsAlive()) return ClickResult::Missing;
    const GameObject& go = *widget->gameObject();
    if (!IsShown(*widget) || !UIGroup::BlocksRaycasts(go)) return ClickResult::Hidden;
    const auto rect = RectOf(go);
    if (!rect || Intersect(*rect, {{0.0f, 0.0f}, ScreenSize()}).Empty()) return ClickResult::Hidden;
    // Scrolled out of a window above it, it shows nowhere either.
    for (const Transform* t = go.transform()->parent(); t; t = t->parent())
        for (RectMask* m : t->gameObject()->GetComponents<RectMask>())
            if (m->enabled())
                if (const auto window = RectOf(*t->gameObject()); window && Intersect(*rect, *window).Empty())
                    return ClickResult::Hidden;
    if (!IsPressable(*widget)) return ClickResult::NotPressable;
    if (PressPoint(*widget)) return ClickResult::Clicked;
    const auto band = BannerBand();
    // Touching the band is enough for UnderBanner, even if another widget covers the rest.
    return band && !Intersect(*rect, *band).Empty() ? ClickResult::UnderBanner : ClickResult::Covered;
}

ClickResult UISystem::Click(Selectable* widget) {
    const ClickResult result = CanClick(widget);
    if (result != ClickResult::Clicked) return result;
    // Activates directly, without an entry in pressed_, so a toggle flips once and held pointers
    // are undisturbed.
    if (const auto point = PressPoint(*widget)) Activate(*widget, *point);
    return result;
}

std::vector<Button*> UISystem::ButtonsBoundTo(std::string_view typeName, std::string_view op,
                                              const std::optional<Json>& arg) const {
    std::vector<Button*> out;
    for (Button* b : engine_.FindObjectsOfType<Button>()) {
        const bool bound =
            std::any_of(b->onClick.bindings.begin(), b->onClick.bindings.end(), [&](const CallBinding& cb) {
                if (cb.typeName != typeName || cb.operation != op) return false;
                return !arg || (cb.hasArgument && cb.argument == *arg);
            });
        // The binding is tested first because CanClick may lay out every canvas again for each
        // button.
        if (bound && CanClick(b) == ClickResult::Clicked) out.push_back(b);
    }
    return out;
}
