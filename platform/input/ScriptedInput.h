// Input driven by code instead of devices: headless runs, the scenario runner and
// tests set keys, axes, touches and the pointer, and each Sample() takes the frame's snapshot.
#pragma once
#include <array>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "core/IInput.h"

// Everything set here shows from the next Sample() on and stays until changed, the
// way a held key or a resting stick would. Edges (key down, pointer up, touch
// phases) are worked out in Sample(), so a press and release between two samples
// still reads as down (and, for the pointer, up) in that one frame.
//
// "Horizontal" and "Vertical" follow the held keys A/D/Left/Right and W/S/Up/Down;
// an explicitly set value of the same axis wins whenever it is non-zero, and the
// result is clamped to -1..1. "Jump" is held while its button or Space is held.
class ScriptedInput : public IInput {
public:
    void SetAxis(std::string_view name, float value);
    void SetKey(Key key, bool down);
    void SetButton(std::string_view name, bool down);
    // A finger touches down at, or moves to, position (pixels, origin bottom-left).
    void SetTouch(int fingerId, glm::vec2 position);
    // The finger lifts: it reads Ended for one frame, then is gone.
    void ReleaseTouch(int fingerId);
    void SetPointerPosition(glm::vec2 position);
    // A click is SetPointerPressed(true), a Sample(), then SetPointerPressed(false).
    void SetPointerPressed(bool pressed);
    // Plays a touch device: the GUI pass then reads the first touch as the pointer.
    void SetTouchSupported(bool touch) { touchSupported_ = touch; }

    void Sample() override;
    float GetAxisRaw(std::string_view name) const override;
    bool GetButton(std::string_view name) const override;
    bool GetButtonDown(std::string_view name) const override;
    bool GetKey(Key key) const override;
    bool GetKeyDown(Key key) const override;
    const std::vector<Touch>& Touches() const override { return touches_; }
    glm::vec2 PointerPosition() const override { return pointerPosition_; }
    bool PointerDown() const override { return pointer_.down; }
    bool PointerHeld() const override { return pointer_.held; }
    bool PointerUp() const override { return pointer_.up; }
    bool touchSupported() const override { return touchSupported_; }

private:
    // A two-state control: live is what the script last set, the rest is the snapshot.
    struct Switch {
        bool live = false;
        bool pressedSinceSample = false;
        bool releasedSinceSample = false;
        bool held = false;
        bool down = false;
        bool up = false;
        void Set(bool on);
        void Sample();
    };
    struct Finger {
        int id = 0;
        glm::vec2 position{0.0f};
        glm::vec2 reportedPosition{0.0f};
        bool live = true;
        bool reported = false;
        bool ended = false;
    };

    float HeldKeyAxis(Key positive, Key altPositive, Key negative, Key altNegative) const;

    std::map<std::string, float, std::less<>> liveAxes_;
    std::map<std::string, float, std::less<>> axes_;
    float horizontal_ = 0.0f;
    float vertical_ = 0.0f;

    std::array<Switch, static_cast<size_t>(Key::Count)> keys_{};
    std::map<std::string, Switch, std::less<>> buttons_;
    bool jumpHeld_ = false;
    bool jumpDown_ = false;

    std::vector<Finger> fingers_;
    std::vector<Touch> touches_;

    Switch pointer_;
    glm::vec2 livePointerPosition_{0.0f};
    glm::vec2 pointerPosition_{0.0f};
    bool touchSupported_ = false;
};
