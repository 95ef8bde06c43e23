// The player's car's on-screen gauges and driving controls in the window: speed and
// boost, and the controls of the chosen control type (touch buttons, a steering wheel,
// or tilt from the device's tilt source), usable with the mouse or fingers.
#pragma once
#include <glm/vec2.hpp>
#include <optional>
#include <string>
#include <vector>

#include "app/WindowInput.h"
#include "core/UI.h"

class Engine;
class FontAtlas;
class UiDrawList;
class VehicleController;

class VehicleHud {
public:
    // The car the player drives: the first enabled one reading the player's input.
    static VehicleController* PlayerCar(Engine& engine);

    // Lays the HUD out on the screen into `list` and works out from the pointer and the
    // touches what the controls ask for. Nothing shows without a player car, or while the
    // game is paused.
    WindowInput::Driving Update(Engine& engine, const WindowInput& input, UiDrawList& list,
                                const FontAtlas* font);

    // Where the controls sit on a screen of this size (tests and the layout share them).
    struct Layout {
        UIRect left, right, gas, brake, boost, wheel, speed, boostBar, tilt;
    };
    static Layout LayoutFor(glm::vec2 screen);

    // Whether the controls show: a player's car drives, the game runs, the level keeps its
    // driving controls up (they go with the dialogs and cut-scenes), and no dialog or
    // loading screen covers the screen.
    static bool ControlsShown(Engine& engine);
    // The speed as the gauge reads it: whole km/h, "R" and the speed when going backwards.
    static std::string SpeedText(Engine& engine, float kmh);

private:
    // The on-screen wheel: grabbed and dragged sideways by the first finger on it.
    void SteerByWheel(const VehicleController& car, const std::vector<glm::vec2>& points, const Layout& l,
                      glm::vec2 screen, UiDrawList& list, WindowInput::Driving& d);

    float wheelGrabX_ = 0.0f;
    bool wheelHeld_ = false;
};
