// The UI service: lays out widgets on the screen, finds what the pointer is over and
// delivers presses, drags and clicks to buttons, sliders and toggles. The platform's
// input feed (platform/UIInputSystem) calls it once a frame; runners click through it.
#pragma once
#include <glm/vec2.hpp>
#include <map>
#include <optional>
#include <string_view>
#include <vector>

#include "core/CallList.h"
#include "core/Json.h"
#include "core/Ref.h"
#include "core/TypeRegistry.h"
#include "core/UI.h"

class Engine;
class GameObject;

// Why a click on a given widget did (or would) not go through.
enum class ClickResult {
    Clicked,
    Missing,       // null or destroyed
    Hidden,        // not shown: hidden object, disabled widget or canvas, no canvas, faded out,
                   // under a group that lets the pointer through, or no part of it on the screen
    NotPressable,  // shown, but not interactable (itself or a group above it)
    Covered,       // another widget drawn on top takes the pointer wherever it could be pressed
    UnderBanner,   // it lies where the ad banner shows: a tap there is the banner's
};
const char* ToString(ClickResult result);

class UISystem {
public:
    explicit UISystem(Engine& engine);

    glm::vec2 ScreenSize() const;

    // The band along the top edge that a banner ad takes on a screen of this size: the
    // smart-banner height for that screen, full width.
    static UIRect BannerBandFor(glm::vec2 screen);
    // The band while a banner shows (the ad network says so, or a layout check asks for
    // it), else none. Taps in it go to the banner, never to a widget.
    std::optional<UIRect> BannerBand() const;
    // Layout checks lay screens out as if a banner showed (true) or not (false);
    // none follows the ad network again.
    void AssumeBanner(std::optional<bool> shown) { assumedBanner_ = shown; }
    // The part of the screen the UI lays out in: the screen less the banner band.
    UIRect SafeArea() const;
    // The root rectangle of a canvas and the scale its layout is drawn at (see
    // Canvas::referenceResolution). Hit-testing and drawing start every tree here.
    UIRect CanvasRect() const { return SafeArea(); }
    glm::vec2 CanvasScale(const Canvas& canvas) const;
    // The object's rectangle on the screen; none when it sits under no canvas.
    std::optional<UIRect> RectOf(const GameObject& object) const;
    // Shown: the widget and its canvas enabled, the object shown, the groups above it at
    // an alpha above 0. A widget at alpha 0 takes no clicks and stops none.
    bool IsShown(const Behaviour& widget) const;
    // Interactable, and every group above it interactable.
    bool IsPressable(const Selectable& widget) const;

    // Every shown UI object under the enabled canvases that shows at all (some of it inside
    // the windows above it), in draw order (the last on top),
    // with its rectangle, the alpha of the groups above it, and whether it catches the
    // pointer. Layout checks read the screen from this without drawing it.
    struct Placed {
        GameObject* object;
        UIRect rect;  // within the windows (RectMask) above it
        float alpha;
        bool catchesPointer;
        glm::vec2 scale;  // what its pixel sizes (fonts too) are drawn at
    };
    std::vector<Placed> LayOut() const;

    // The object whose widget is drawn topmost at a screen point among those that catch
    // the pointer (graphics with raycastTarget, buttons, sliders, toggles); null if none.
    GameObject* TargetAt(glm::vec2 point) const;
    // What a press at the point reaches: the nearest enabled button, slider or toggle on
    // the target or above it. Null when the target sits in none: the click stops there.
    Selectable* SelectableAt(glm::vec2 point) const;

    // Pointer input. A click lands when the release is over the widget that took the
    // press; a slider follows the pointer while held. pointer: -1 the mouse, else a finger.
    void PointerDown(int pointer, glm::vec2 point);
    void PointerMove(int pointer, glm::vec2 point);
    void PointerUp(int pointer, glm::vec2 point);
    // A press and release at one point; returns the widget that took the click, or null.
    Selectable* ClickAt(glm::vec2 point);

    // Clicks a widget the way a player would: it must be shown, pressable and on top at
    // some point of it (its centre first). A toggle flips; a slider takes the value there.
    ClickResult CanClick(const Selectable* widget) const;
    ClickResult Click(Selectable* widget);
    // Shown, pressable, topmost buttons with an onClick binding of that operation
    // (and that fixed argument, when one is given), in hierarchy order.
    std::vector<Button*> ButtonsBoundTo(std::string_view typeName, std::string_view op,
                                        const std::optional<Json>& arg = std::nullopt) const;

private:
    struct Target {
        GameObject* object;
        UIRect rect;
    };
    // Every object that catches the pointer, in draw order (the last is on top).
    std::vector<Target> CollectTargets() const;
    static GameObject* TopmostAt(const std::vector<Target>& targets, glm::vec2 point);
    std::optional<glm::vec2> PressPoint(const Selectable& widget) const;
    void Activate(Selectable& widget, glm::vec2 point);

    bool InBanner(glm::vec2 point) const;

    Engine& engine_;
    std::map<int, Ref<Selectable>> pressed_;
    std::optional<bool> assumedBanner_;
};
