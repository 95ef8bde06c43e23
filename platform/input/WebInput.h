// Device input in the browser: the canvas's touches and mouse, the page's keys and the
// browser's back navigation (the phone's back key) and the device's orientation (tilt), turned
// into the same per-frame snapshot that scripted input gives. Events come from the page between
// frames.
#pragma once
#include <functional>
#include <glm/vec2.hpp>
#include <map>
#include <optional>

#include "core/IInput.h"
#include "platform/input/ScriptedInput.h"
#include "platform/input/TiltSource.h"

class WebInput : public IInput {
public:
    static constexpr float MouseAxisScale = 0.1f;

    // The screen the game lays out on, in its units (positions are reported on it).
    WebInput(int screenWidth, int screenHeight);
    ~WebInput() override;
    WebInput(const WebInput&) = delete;
    WebInput& operator=(const WebInput&) = delete;

    void SetWindowSize(int screenWidth, int screenHeight);
    // Screen units per CSS pixel of the canvas.
    void SetScale(glm::vec2 unitsPerCssPixel) { scale_ = unitsPerCssPixel; }
    // Asked first about every press of a finger or the mouse (screen units, origin bottom-left);
    // true keeps that press, and its release (asked about again with released set), from the
    // game: a tap on a banner ad is the ad's.
    using TapFilter = std::function<bool(glm::vec2 screenPoint, bool released)>;
    void SetTapFilter(TapFilter filter) { tapFilter_ = std::move(filter); }

    // ---- what the callbacks deliver (CSS pixels from the canvas's top-left) ----
    void PointerMoved(float x, float y, float dx, float dy);
    void PointerButton(float x, float y, bool down);
    void TouchAt(long identifier, float x, float y, bool lifted);
    void KeyCode(const char* code, bool down);
    void Back();
    // The device's orientation (degrees, as the page's deviceorientation event gives them) and
    // the screen's angle; a reading without angles means the device has no such sensor.
    void Orientation(float beta, float gamma, float screenAngle) {
        tilt_.SetOrientation(beta, gamma, screenAngle);
    }
    void OrientationLost() { tilt_.Clear(); }
    // Lets go of everything, as when the page loses the keyboard or the tab hides.
    void ReleaseAll();

    void Sample() override;
    float GetAxisRaw(std::string_view name) const override { return state_.GetAxisRaw(name); }
    bool GetButton(std::string_view name) const override { return state_.GetButton(name); }
    bool GetButtonDown(std::string_view name) const override { return state_.GetButtonDown(name); }
    bool GetKey(Key key) const override { return state_.GetKey(key); }
    bool GetKeyDown(Key key) const override { return state_.GetKeyDown(key); }
    const std::vector<Touch>& Touches() const override { return state_.Touches(); }
    glm::vec2 PointerPosition() const override { return state_.PointerPosition(); }
    bool PointerDown() const override { return state_.PointerDown(); }
    bool PointerHeld() const override { return state_.PointerHeld(); }
    bool PointerUp() const override { return state_.PointerUp(); }
    bool touchSupported() const override { return state_.touchSupported(); }

    // The phone's tilt as steering (-1 left .. 1 right); none where the browser gives no
    // orientation (a desktop, a refused permission), and the on-screen wheel stands in.
    std::optional<float> TiltSteer() const { return tilt_.Steer(); }

private:
    glm::vec2 FromCss(float x, float y) const;
    int FingerSlot(long identifier);

    ScriptedInput state_;
    int width_;
    int height_;
    glm::vec2 scale_{1.0f};
    float mouseDx_ = 0.0f;
    float mouseDy_ = 0.0f;
    bool backPending_ = false;
    TapFilter tapFilter_;
    TiltSource tilt_;
    bool pressKept_ = false;            // the mouse's press went to the filter
    std::map<long, bool> fingersKept_;  // fingers whose touch went to the filter
    // Browser touch ids are arbitrary; the game sees small ids, the lowest free one.
    std::map<long, int> fingerSlots_;
};
