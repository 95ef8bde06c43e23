// The window's input: device events with positions on the UI's screen (the window scaled
// to the 1280 x 720 reference), plus what the vehicle's on-screen controls ask for. The
// device is SDL's on the desktop and the page's own in the browser build.
#pragma once
#include <memory>

#include "core/IInput.h"
#ifdef __EMSCRIPTEN__
#include "platform/input/WebInput.h"
using WindowDevice = WebInput;
#else
#include <SDL.h>

#include "platform/input/SdlInput.h"
using WindowDevice = SdlInput;
#endif

class WindowInput : public IInput {
public:
    WindowInput();

    // The window's size in SDL's window units and the UI screen's size it maps onto.
    void SetScreen(glm::ivec2 windowUnits, glm::ivec2 screen);
#ifndef __EMSCRIPTEN__
    void HandleEvent(const SDL_Event& event);
#endif

    // The on-screen driving controls of this frame: steering and throttle while a
    // control is held (they take over from the keys), brake and boost buttons.
    struct Driving {
        bool steering = false;
        float steer = 0.0f;
        bool throttling = false;
        float vertical = 0.0f;
        bool brake = false;
        bool boost = false;
    };
    void SetDriving(const Driving& d) {
        driving_ = d;
    }
    // The devices alone, without the on-screen controls.
    const WindowDevice& device() const {
        return device_;
    }

    void Sample() override {
        device_.Sample();
    }
    float GetAxisRaw(std::string_view name) const override;
    bool GetButton(std::string_view name) const override {
        return device_.GetButton(name);
    }
    bool GetButtonDown(std::string_view name) const override {
        return device_.GetButtonDown(name);
    }
    bool GetKey(Key key) const override;
    bool GetKeyDown(Key key) const override {
        return device_.GetKeyDown(key);
    }
    const std::vector<Touch>& Touches() const override {
        return device_.Touches();
    }
    glm::vec2 PointerPosition() const override {
        return device_.PointerPosition();
    }
    bool PointerDown() const override {
        return device_.PointerDown();
    }
    bool PointerHeld() const override {
        return device_.PointerHeld();
    }
    bool PointerUp() const override {
        return device_.PointerUp();
    }

private:
    WindowDevice device_;
    glm::vec2 scale_{1.0f};  // screen units per window unit
    Driving driving_;
};
