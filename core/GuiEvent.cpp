// Builds the GUI pass's pointer events from the input snapshot.
#include "core/GuiEvent.h"

#include "core/IInput.h"

// Turns one input snapshot into an ordered list of GUI events, taking either the first touch or
// the pointer, never both. The pointer path compares against the position stored by its previous
// call, so it should run once per frame.
void GuiEventSource::Collect(const IInput* input, std::vector<GuiEvent>& out) {
    out.clear();
    if (input) {
        if (input->touchSupported()) {
            FromFirstTouch(*input, out);
        } else {
            FromPointer(*input, out);
        }
    }
    // Added even without input, then at position (0, 0), so the list is never empty.
    out.push_back({GuiEventType::Repaint, input ? input->PointerPosition() : glm::vec2(0.0f)});
}

void GuiEventSource::FromPointer(const IInput& input, std::vector<GuiEvent>& out) {
    const glm::vec2 p = input.PointerPosition();
    if (input.PointerDown()) out.push_back({GuiEventType::MouseDown, p});
    // A press and release between two samples reads as down and up in one frame: no drag then.
    if (input.PointerHeld() && !input.PointerDown() && p != lastPointer_)
        out.push_back({GuiEventType::MouseDrag, p});
    if (input.PointerUp()) out.push_back({GuiEventType::MouseUp, p});
    // Stored even when nothing is held, so a later drag is measured from the latest position. Held
    // at (10, 5) and then at (12, 5) gives one drag at (12, 5).
    lastPointer_ = p;
}

void GuiEventSource::FromFirstTouch(const IInput& input, std::vector<GuiEvent>& out) {
    const auto& touches = input.Touches();
    if (touches.empty()) return;
    const Touch& t = touches.front();
    switch (t.phase) {
        case Touch::Phase::Began:
            out.push_back({GuiEventType::MouseDown, t.position});
            break;
        case Touch::Phase::Moved:
            out.push_back({GuiEventType::MouseDrag, t.position});
            break;
        case Touch::Phase::Ended:
            out.push_back({GuiEventType::MouseUp, t.position});
            break;
        case Touch::Phase::Stationary:
            break;
    }
}
