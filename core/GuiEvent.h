// The input events of the immediate-mode GUI pass: the pointer going down,
// dragging and coming up (on a touch device, the first touch), then a repaint.
#pragma once
#include <glm/vec2.hpp>
#include <vector>

class IInput;

enum class GuiEventType { MouseDown, MouseDrag, MouseUp, Repaint };

struct GuiEvent {
    GuiEventType type = GuiEventType::Repaint;
    glm::vec2 mousePosition{0.0f};  // pixels, origin bottom-left
};

// Turns each frame's input snapshot into that frame's events, in the order they
// happened. A drag is reported on every frame the held pointer (or finger) moved.
class GuiEventSource {
public:
    // Replaces `out` with this frame's events; the last one is always a repaint.
    void Collect(const IInput* input, std::vector<GuiEvent>& out);

private:
    void FromPointer(const IInput& input, std::vector<GuiEvent>& out);
    void FromFirstTouch(const IInput& input, std::vector<GuiEvent>& out);
    glm::vec2 lastPointer_{0.0f};
};
