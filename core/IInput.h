// Player input as the game reads it: raw named axes and buttons, keys held
// and keys that went down this frame, touches and the pointer.
#pragma once
#include <glm/vec2.hpp>
#include <string_view>
#include <vector>

enum class Key {
    Alpha1,
    Alpha2,
    Alpha3,
    Alpha4,
    Alpha5,
    Alpha6,
    C,
    Space,
    Escape,  // Escape is also the phone's back key
    W,
    A,
    S,
    D,
    Up,
    Down,
    Left,
    Right,
    Return,
    LeftShift,
    Count
};

struct Touch {
    int fingerId = 0;
    glm::vec2 position{0.0f};       // pixels, origin bottom-left
    glm::vec2 deltaPosition{0.0f};  // moved since the last frame's snapshot, pixels
    enum class Phase { Began, Moved, Stationary, Ended } phase = Phase::Began;
};

class IInput {
public:
    virtual ~IInput() = default;
    // Called at the start of every frame: takes this frame's snapshot.
    virtual void Sample() = 0;
    // "Horizontal", "Vertical", "Mouse X", "Mouse Y"; unknown names read 0.
    virtual float GetAxisRaw(std::string_view name) const = 0;
    // "Jump"; unknown names read false.
    virtual bool GetButton(std::string_view name) const = 0;
    virtual bool GetButtonDown(std::string_view name) const = 0;
    virtual bool GetKey(Key key) const = 0;
    virtual bool GetKeyDown(Key key) const = 0;
    virtual const std::vector<Touch>& Touches() const = 0;
    virtual glm::vec2 PointerPosition() const = 0;
    virtual bool PointerDown() const = 0;  // went down this frame
    virtual bool PointerHeld() const = 0;
    virtual bool PointerUp() const = 0;  // released this frame (a click lands here)
    // A touch screen is the pointer: the GUI pass reads the first touch instead of the mouse.
    virtual bool touchSupported() const { return false; }
};
