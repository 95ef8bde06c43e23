// Device input from SDL2 events: keyboard, mouse, touch, game controllers and the
// phone's back key, turned into the same per-frame snapshot that scripted input gives.
#pragma once
#include <SDL.h>

#include <cstdint>
#include <map>
#include <optional>

#include "core/IInput.h"
#include "platform/input/ScriptedInput.h"

// Feed every SDL event to HandleEvent, then call Sample() once at the start of the frame.
// Positions are in window coordinates with the origin bottom-left, so the window size
// must be known (it follows SDL_WINDOWEVENT_SIZE_CHANGED). "Mouse X"/"Mouse Y" are the
// mouse movement since the last sample times 0.1, with "Mouse Y" positive upward. A
// game controller's left stick drives "Horizontal"/"Vertical" and its A button "Jump".
class SdlInput : public IInput {
public:
    static constexpr float MouseAxisScale = 0.1f;
    // Stick values inside this fraction of full travel read 0: worn sticks rest off centre,
    // and a raw axis of any non-zero value walks the character at full speed.
    static constexpr float StickDeadZone = 0.25f;

    SdlInput(int windowWidth, int windowHeight);
    ~SdlInput() override;
    SdlInput(const SdlInput&) = delete;
    SdlInput& operator=(const SdlInput&) = delete;

    void HandleEvent(const SDL_Event& event);
    void SetWindowSize(int width, int height);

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

    // The tilt as steering (-1 left .. 1 right). A desktop has no tilt sensor: the mouse's
    // place across the window stands in for it, centred straight, 0 while it is outside.
    std::optional<float> TiltSteer() const;

private:
    glm::vec2 FromWindow(float x, float y) const;
    glm::vec2 FromNormalised(float x, float y) const;
    int FingerSlot(int64_t sdlFingerId);

    ScriptedInput state_;
    int width_;
    int height_;
    float mouseDx_ = 0.0f;
    float mouseDy_ = 0.0f;
    // SDL finger ids are large and arbitrary; the game sees small ids, the lowest free one.
    std::map<int64_t, int> fingerSlots_;
    std::map<SDL_JoystickID, SDL_GameController*> controllers_;
};
