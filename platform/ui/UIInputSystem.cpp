// The UI's input feed: presses, drags and releases of the pointer and of each finger.
#include "platform/ui/UIInputSystem.h"

#include "core/Engine.h"
#include "core/IInput.h"
#include "core/UISystem.h"

namespace {
constexpr int kMousePointer = -1;
}

void UIInputSystem::Install(Engine& engine) {
    Engine* raw = &engine;
    engine.BindSystem(FrameSystem::UIInput, [raw] {
        IInput* input = raw->Input();
        UISystem* ui = raw->GetService<UISystem>();
        if (input && ui) Feed(*input, *ui);
    });
}

void UIInputSystem::Feed(const IInput& input, UISystem& ui) {
    const auto& touches = input.Touches();
    if (!touches.empty()) {
        for (const Touch& t : touches) {
            switch (t.phase) {
                case Touch::Phase::Began:
                    ui.PointerDown(t.fingerId, t.position);
                    break;
                case Touch::Phase::Moved:
                case Touch::Phase::Stationary:
                    ui.PointerMove(t.fingerId, t.position);
                    break;
                case Touch::Phase::Ended:
                    ui.PointerUp(t.fingerId, t.position);
                    break;
            }
        }
        return;
    }
    const glm::vec2 p = input.PointerPosition();
    // A press and a release inside one frame arrive together: down first, then up.
    if (input.PointerDown()) {
        ui.PointerDown(kMousePointer, p);
    } else if (input.PointerHeld()) {
        ui.PointerMove(kMousePointer, p);
    }
    if (input.PointerUp()) ui.PointerUp(kMousePointer, p);
}
