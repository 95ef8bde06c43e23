// SDL2 input: events in, per-frame snapshot out.
#include "platform/input/SdlInput.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

#include "core/Log.h"

namespace {

// Collects SDL events into state_ and publishes them once a frame. HandleEvent writes keys, the
// left mouse button, touches, stick axes and the A button to state_ as they come, with positions
// turned to a bottom-left origin by the current window size. Mouse movement is summed apart in
// mouseDx_ and mouseDy_; Sample hands over the sums, clears them and then samples state_, so a
// frame's events have to be fed in before it. Two maps last between events: finger ids with their
// slots, and the open controllers by joystick instance id.
std::optional<Key> KeyFromSdl(SDL_Keycode code) {
    switch (code) {
        case SDLK_1:
            return Key::Alpha1;
        case SDLK_2:
            return Key::Alpha2;
        case SDLK_3:
            return Key::Alpha3;
        case SDLK_4:
            return Key::Alpha4;
        case SDLK_5:
            return Key::Alpha5;
        case SDLK_6:
            return Key::Alpha6;
        case SDLK_c:
            return Key::C;
        case SDLK_SPACE:
            return Key::Space;
        case SDLK_ESCAPE:
            return Key::Escape;
        case SDLK_AC_BACK:
            return Key::Escape;  // the phone's back key
        case SDLK_w:
            return Key::W;
        case SDLK_a:
            return Key::A;
        case SDLK_s:
            return Key::S;
        case SDLK_d:
            return Key::D;
        case SDLK_UP:
            return Key::Up;
        case SDLK_DOWN:
            return Key::Down;
        case SDLK_LEFT:
            return Key::Left;
        case SDLK_RIGHT:
            return Key::Right;
        case SDLK_RETURN:
            return Key::Return;
        case SDLK_KP_ENTER:
            return Key::Return;
        case SDLK_LSHIFT:
            return Key::LeftShift;
        default:
            return std::nullopt;
    }
}

float StickValue(Sint16 raw) {
    // Sint16 reaches -32768, a little past -1 after the division, so the clamp trims it.
    const float value = std::clamp(static_cast<float>(raw) / 32767.0f, -1.0f, 1.0f);
    // The value is cut, not rescaled: raw 8191 (0.24998) reads 0 while raw 8192 (0.25001) passes
    // as it is.
    return std::fabs(value) < SdlInput::StickDeadZone ? 0.0f : value;
}

}  // namespace

SdlInput::SdlInput(int windowWidth, int windowHeight) : width_(windowWidth), height_(windowHeight) {}

SdlInput::~SdlInput() {
    // Once the controller subsystem has shut down SDL has closed them itself.
    if (SDL_WasInit(SDL_INIT_GAMECONTROLLER) == 0) return;
    for (auto& [id, controller] : controllers_) SDL_GameControllerClose(controller);
}

void SdlInput::SetWindowSize(int width, int height) {
    width_ = width;
    height_ = height;
}

std::optional<float> SdlInput::TiltSteer() const {
    const float w = static_cast<float>(width_), x = state_.PointerPosition().x;
    // Covers a window of no width before the division below; the edges themselves count as
    // outside.
    if (w <= 0.0f || x <= 0.0f || x >= w) return 0.0f;
    // Full lock comes at 40% of the width from the centre: in a 1000 wide window x = 300 gives
    // -0.5, and x from 900 up to the edge gives 1.
    return std::clamp((x - w * 0.5f) / (w * 0.4f), -1.0f, 1.0f);
}

glm::vec2 SdlInput::FromWindow(float x, float y) const {
    return {x, static_cast<float>(height_) - y};
}

glm::vec2 SdlInput::FromNormalised(float x, float y) const {
    // SDL gives finger positions as 0 to 1 from the top-left, so y 0.25 in an 800 high window
    // becomes 600.
    return {x * static_cast<float>(width_), (1.0f - y) * static_cast<float>(height_)};
}

int SdlInput::FingerSlot(int64_t sdlFingerId) {
    auto it = fingerSlots_.find(sdlFingerId);
    if (it != fingerSlots_.end()) return it->second;
    int slot = 0;
    // Tries 0, 1, 2 and so on until no finger holds the number: with 0 and 2 taken, the new finger
    // gets 1.
    while (std::any_of(fingerSlots_.begin(), fingerSlots_.end(),
                       [&](const auto& entry) { return entry.second == slot; }))
        ++slot;
    fingerSlots_.emplace(sdlFingerId, slot);
    return slot;
}

void SdlInput::HandleEvent(const SDL_Event& event) {
    switch (event.type) {
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            if (auto key = KeyFromSdl(event.key.keysym.sym)) state_.SetKey(*key, event.type == SDL_KEYDOWN);
            break;
        case SDL_MOUSEMOTION:
            state_.SetPointerPosition(
                FromWindow(static_cast<float>(event.motion.x), static_cast<float>(event.motion.y)));
            // Summed because several motion events can arrive between two samples.
            mouseDx_ += static_cast<float>(event.motion.xrel);
            mouseDy_ += static_cast<float>(event.motion.yrel);
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            if (event.button.button != SDL_BUTTON_LEFT) break;
            state_.SetPointerPosition(
                FromWindow(static_cast<float>(event.button.x), static_cast<float>(event.button.y)));
            state_.SetPointerPressed(event.type == SDL_MOUSEBUTTONDOWN);
            break;
        case SDL_FINGERDOWN:
        case SDL_FINGERMOTION:
            state_.SetTouch(FingerSlot(event.tfinger.fingerId),
                            FromNormalised(event.tfinger.x, event.tfinger.y));
            break;
        case SDL_FINGERUP: {
            const int slot = FingerSlot(event.tfinger.fingerId);
            // The touch is moved to where the finger left before it is released, and erasing the
            // id afterwards frees the slot for the next finger.
            state_.SetTouch(slot, FromNormalised(event.tfinger.x, event.tfinger.y));
            state_.ReleaseTouch(slot);
            fingerSlots_.erase(event.tfinger.fingerId);
            break;
        }
        case SDL_CONTROLLERAXISMOTION:
            if (event.caxis.axis == SDL_CONTROLLER_AXIS_LEFTX) {
                state_.SetAxis("Horizontal", StickValue(event.caxis.value));
            } else if (event.caxis.axis == SDL_CONTROLLER_AXIS_LEFTY) {
                // SDL's stick y grows downward; forward on the stick is +Vertical.
                state_.SetAxis("Vertical", -StickValue(event.caxis.value));
            }
            break;
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP:
            if (event.cbutton.button == SDL_CONTROLLER_BUTTON_A) {
                state_.SetButton("Jump", event.type == SDL_CONTROLLERBUTTONDOWN);
            }
            break;
        case SDL_CONTROLLERDEVICEADDED: {
            SDL_GameController* controller = SDL_GameControllerOpen(event.cdevice.which);
            if (controller == nullptr) {
                Log::Error(std::string("Input: cannot open game controller: ") + SDL_GetError());
                break;
            }
            // An added event carries a device index, but removal names the instance id, so the map
            // is keyed by that.
            const SDL_JoystickID id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(controller));
            // Opening a controller that is already open returns the same handle with its reference
            // count raised; closing it here gives back the extra reference.
            if (!controllers_.emplace(id, controller).second) SDL_GameControllerClose(controller);
            break;
        }
        case SDL_CONTROLLERDEVICEREMOVED: {
            auto it = controllers_.find(event.cdevice.which);
            if (it != controllers_.end()) {
                SDL_GameControllerClose(it->second);
                controllers_.erase(it);
            }
            // A stick pulled out mid-turn must not keep steering.
            state_.SetAxis("Horizontal", 0.0f);
            state_.SetAxis("Vertical", 0.0f);
            state_.SetButton("Jump", false);
            break;
        }
        case SDL_WINDOWEVENT:
            if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
                SetWindowSize(event.window.data1, event.window.data2);
            break;
        default:
            break;
    }
}

void SdlInput::Sample() {
    state_.SetAxis("Mouse X", mouseDx_ * MouseAxisScale);
    // Window y grows downward, hence the minus: a move of 30 pixels up leaves mouseDy_ at -30 and
    // "Mouse Y" at 3.
    state_.SetAxis("Mouse Y", -mouseDy_ * MouseAxisScale);
    mouseDx_ = 0.0f;
    mouseDy_ = 0.0f;
    state_.Sample();
}
