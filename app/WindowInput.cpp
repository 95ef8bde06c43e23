// Window input: coordinates mapped onto the UI screen, on-screen driving merged in.
#include "app/WindowInput.h"

#include <algorithm>
#include <cmath>

#include "app/WindowRunner.h"

namespace {
constexpr int kReferenceWidth = 1280;
constexpr int kReferenceHeight = 720;
}  // namespace

glm::ivec2 UiScreenFor(glm::ivec2 window) {
    if (window.x <= 0 || window.y <= 0) return {kReferenceWidth, kReferenceHeight};
    const float scale = std::min(static_cast<float>(window.x) / kReferenceWidth,
                                 static_cast<float>(window.y) / kReferenceHeight);
    return {std::max(1, static_cast<int>(std::lround(static_cast<float>(window.x) / scale))),
            std::max(1, static_cast<int>(std::lround(static_cast<float>(window.y) / scale)))};
}

WindowInput::WindowInput() : device_(1280, 720) {}

void WindowInput::SetScreen(glm::ivec2 windowUnits, glm::ivec2 screen) {
    if (windowUnits.x <= 0 || windowUnits.y <= 0) return;
    scale_ = glm::vec2(screen) / glm::vec2(windowUnits);
    device_.SetWindowSize(screen.x, screen.y);
#ifdef __EMSCRIPTEN__
    device_.SetScale(scale_);  // the page's events arrive in CSS pixels and are mapped there
#endif
}

#ifndef __EMSCRIPTEN__

void WindowInput::HandleEvent(const SDL_Event& event) {
    // Positions arrive in window units; the UI lays out on its own screen, so they are
    // mapped before the device sees them. Relative motion stays raw for "Mouse X/Y".
    SDL_Event e = event;
    switch (e.type) {
        case SDL_MOUSEMOTION:
            e.motion.x = static_cast<Sint32>(std::lround(e.motion.x * scale_.x));
            e.motion.y = static_cast<Sint32>(std::lround(e.motion.y * scale_.y));
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            e.button.x = static_cast<Sint32>(std::lround(e.button.x * scale_.x));
            e.button.y = static_cast<Sint32>(std::lround(e.button.y * scale_.y));
            break;
        case SDL_WINDOWEVENT:
            // The runner sets the screen size itself on a resize.
            if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) return;
            break;
        default:
            break;
    }
    device_.HandleEvent(e);
}
#endif

float WindowInput::GetAxisRaw(std::string_view name) const {
    if (name == "Horizontal" && driving_.steering) return driving_.steer;
    if (name == "Vertical" && driving_.throttling) return driving_.vertical;
    return device_.GetAxisRaw(name);
}

bool WindowInput::GetKey(Key key) const {
    if (key == Key::Space && driving_.brake) return true;
    if (key == Key::LeftShift && driving_.boost) return true;
    return device_.GetKey(key);
}
