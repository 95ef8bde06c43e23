// The UI widgets: canvases, rectangle placement, texts, images, buttons, sliders,
// toggles and UI groups. They hold state only; UISystem hit-tests them, a renderer draws them.
#pragma once
#include <glm/vec2.hpp>
#include <glm/vec4.hpp>
#include <memory>
#include <string>

#include "core/CallList.h"
#include "core/Component.h"
#include "core/Texture.h"
#include "core/TypeRegistry.h"

class Camera;

// A rectangle on the screen in pixels, origin bottom-left (as touches and the pointer report).
struct UIRect {
    glm::vec2 min{0.0f};
    glm::vec2 max{0.0f};
    glm::vec2 size() const { return max - min; }
    glm::vec2 center() const { return (min + max) * 0.5f; }
    bool Contains(glm::vec2 p) const { return p.x >= min.x && p.x <= max.x && p.y >= min.y && p.y <= max.y; }
    bool Empty() const { return !(max.x > min.x && max.y > min.y); }
};

// The root of a UI tree: its rectangle is the whole screen. Widgets draw and take
// clicks only under an enabled canvas; canvases with a higher sortingOrder draw on
// top, and among equal ones the later in the hierarchy does.
class Canvas : public Behaviour {
public:
    int sortingOrder = 0;
    Ref<Camera> worldCamera;  // the camera the canvas is shown through; screen-space either way
    // The screen the layout was made for. When set, pixel sizes and offsets scale by
    // min(width / w, height / h), so a layout made at 16:9 still fits a 4:3 screen and
    // keeps its size on a wider one; (0, 0) keeps pixels as they are.
    glm::vec2 referenceResolution{0.0f};
};

// Where a widget sits inside its parent's rectangle. The anchors are fractions of the
// parent's rectangle; the pivot is the point (a fraction of this rectangle) that is
// placed at anchoredPosition from the anchor point. `size` is added to the span of the
// anchors, so with anchorMin == anchorMax it is the widget's size in pixels. The
// object's local scale scales the rectangle about its pivot, and everything under it.
// A UI object without a placement fills its parent's rectangle.
class RectPlacement : public Component {
public:
    glm::vec2 anchoredPosition{0.0f};
    glm::vec2 size{100.0f, 100.0f};
    glm::vec2 anchorMin{0.5f};
    glm::vec2 anchorMax{0.5f};
    glm::vec2 pivot{0.5f};

    // The rectangle inside a parent rectangle; `scale` is what the objects above
    // (below the canvas) multiply their children's pixel offsets and sizes by.
    UIRect RectIn(const UIRect& parent, glm::vec2 scale = glm::vec2(1.0f)) const;

    // Where any UI object sits under its parent's rectangle (its placement, or its parent's
    // rectangle scaled by its own local scale), and the scale it hands down to its children.
    // Hit-testing and drawing both lay widgets out with this one rule.
    static UIRect Place(const GameObject& object, const UIRect& parent, glm::vec2 scale,
                        glm::vec2& childScale);
};

// A widget that draws something: a colour and whether it catches the pointer.
class Graphic : public Behaviour {
public:
    glm::vec4 color{1.0f};
    // A click on it goes to the button, slider or toggle it sits in (or is stopped here).
    bool raycastTarget = true;
};

enum class TextAlignment { Left, Center, Right };

class Text : public Graphic {
public:
    Text() { color = glm::vec4(0.196f, 0.196f, 0.196f, 1.0f); }
    std::string text;
    int fontSize = 14;
    TextAlignment alignment = TextAlignment::Left;
    // A key of the text table: when set, the text is the table's, in the player's language.
    std::string key;

    void Awake() override;
};

// How much of an image shows when its fill amount is below 1.
enum class ImageFillMethod { Horizontal, Vertical, Radial360 };

class Image : public Graphic {
public:
    std::shared_ptr<Sprite> sprite;  // none: a flat rectangle of `color`
    ImageFillMethod fillMethod = ImageFillMethod::Horizontal;

    // Meters and bars: the shown part, held within 0..1.
    float fillAmount() const { return fillAmount_; }
    void SetFillAmount(float amount);

private:
    float fillAmount_ = 1.0f;
};

// What buttons, sliders and toggles share: whether the player may press them.
class Selectable : public Behaviour {
public:
    // Not pressable: the widget still shows and still stops clicks, but does nothing.
    bool interactable = true;
};

class Button : public Selectable {
public:
    // Scene-bound calls first, then listeners added in code.
    CallList onClick;
};

class Slider : public Selectable {
public:
    float minValue = 0.0f;
    float maxValue = 1.0f;
    bool wholeNumbers = false;
    // Fires with the new value (a number) whenever SetValue changes it.
    CallList onValueChanged;

    // Always within minValue..maxValue (rounded when wholeNumbers), whatever was stored.
    float value() const { return Hold(value_); }
    void SetValue(float value);
    void SetValueWithoutNotify(float value) { value_ = Hold(value); }
    // 0 at minValue, 1 at maxValue.
    float normalizedValue() const;
    void SetNormalizedValue(float t);

private:
    float Hold(float v) const;
    // Scene data may give the value before the range; it is stored as given and held on reading.
    void LoadValue(float v) { value_ = v; }
    friend struct SliderFields;
    float value_ = 0.0f;
};

class Toggle : public Selectable {
public:
    bool isOn = true;
    // Fires with the new state (true/false) whenever SetIsOn changes it.
    CallList onValueChanged;
    void SetIsOn(bool on);
};

// Shows what is under its object only inside the object's rectangle: a scrolling strip
// shows whole cards in its window and the rest neither draws nor takes the pointer.
class RectMask : public Behaviour {};

// A container whose alpha fades every widget under it; nested groups multiply.
// A group at alpha 0 hides what is under it: those widgets take no clicks and let
// clicks through to whatever lies beneath. `interactable` false makes the buttons
// under it not pressable; `blocksRaycasts` false lets the pointer through them.
class UIGroup : public Behaviour {
public:
    bool interactable = true;
    bool blocksRaycasts = true;

    float alpha() const { return alpha_; }
    void SetAlpha(float alpha);  // held within 0..1

    // The product of the enabled groups on the object and above it.
    static float EffectiveAlpha(const GameObject& object);
    // Whether every enabled group on the object and above it allows presses / the pointer.
    static bool Interactable(const GameObject& object);
    static bool BlocksRaycasts(const GameObject& object);

private:
    float alpha_ = 1.0f;
};
