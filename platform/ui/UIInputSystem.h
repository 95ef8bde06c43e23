// Feeds the pointer and the touches of the input service to the UI system once a frame.
#pragma once

class Engine;
class IInput;
class UISystem;

class UIInputSystem {
public:
    // Binds the feed as the frame's UI input system.
    static void Install(Engine& engine);
    // One frame's feed. While any finger touches the screen the pointer is left out,
    // since desktop platforms also report a touch as a mouse press.
    static void Feed(const IInput& input, UISystem& ui);
};
