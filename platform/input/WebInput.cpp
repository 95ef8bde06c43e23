// Browser input: HTML5 events in, per-frame snapshot out.
#include "platform/input/WebInput.h"

#include <emscripten.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <cstring>
#include <optional>

namespace {
constexpr const char* kCanvas = "#canvas";

std::optional<Key> KeyFromCode(const char* code) {
    struct Entry {
        const char* code;
        Key key;
    };
    static const Entry kKeys[] = {
        {"Digit1", Key::Alpha1},
        {"Digit2", Key::Alpha2},
        {"Digit3", Key::Alpha3},
        {"Digit4", Key::Alpha4},
        {"Digit5", Key::Alpha5},
        {"Digit6", Key::Alpha6},
        {"KeyC", Key::C},
        {"Space", Key::Space},
        {"Escape", Key::Escape},
        {"KeyW", Key::W},
        {"KeyA", Key::A},
        {"KeyS", Key::S},
        {"KeyD", Key::D},
        {"ArrowUp", Key::Up},
        {"ArrowDown", Key::Down},
        {"ArrowLeft", Key::Left},
        {"ArrowRight", Key::Right},
        {"Enter", Key::Return},
        {"NumpadEnter", Key::Return},
        {"ShiftLeft", Key::LeftShift},
    };
    for (const Entry& e : kKeys)
        if (std::strcmp(e.code, code) == 0) return e.key;
    return std::nullopt;
}

EM_BOOL OnMouse(int type, const EmscriptenMouseEvent* e, void* self) {
    auto* input = static_cast<WebInput*>(self);
    const auto x = static_cast<float>(e->targetX);
    const auto y = static_cast<float>(e->targetY);
    if (type == EMSCRIPTEN_EVENT_MOUSEMOVE) {
        input->PointerMoved(x, y, static_cast<float>(e->movementX), static_cast<float>(e->movementY));
        return EM_FALSE;
    }
    if (e->button != 0) return EM_FALSE;
    input->PointerButton(x, y, type == EMSCRIPTEN_EVENT_MOUSEDOWN);
    return EM_TRUE;
}

EM_BOOL OnTouch(int type, const EmscriptenTouchEvent* e, void* self) {
    auto* input = static_cast<WebInput*>(self);
    const bool lifted = type == EMSCRIPTEN_EVENT_TOUCHEND || type == EMSCRIPTEN_EVENT_TOUCHCANCEL;
    for (int i = 0; i < e->numTouches; ++i) {
        const EmscriptenTouchPoint& t = e->touches[i];
        if (!t.isChanged) continue;
        input->TouchAt(t.identifier, static_cast<float>(t.targetX), static_cast<float>(t.targetY), lifted);
    }
    return EM_TRUE;  // no scrolling, zooming or emulated mouse clicks on the game
}

EM_BOOL OnKey(int type, const EmscriptenKeyboardEvent* e, void* self) {
    if (!KeyFromCode(e->code)) return EM_FALSE;  // the browser keeps every key the game has no use for
    static_cast<WebInput*>(self)->KeyCode(e->code, type == EMSCRIPTEN_EVENT_KEYDOWN);
    return EM_TRUE;
}

EM_BOOL OnBlur(int, const EmscriptenFocusEvent*, void* self) {
    static_cast<WebInput*>(self)->ReleaseAll();
    return EM_FALSE;
}
}  // namespace

// The back button or gesture: one history entry of our own stands in front of the page, so
// going back lands on the page itself, which reports it and puts the entry back.
// clang-format off
EM_JS(void, game_web_watch_back, (WebInput * input), {
    history.pushState({game : true}, "");
    Module.gameBackHandler = () => {
        _game_web_back(input);
        history.pushState({game : true}, "");
    };
    window.addEventListener("popstate", Module.gameBackHandler);
});
// clang-format on

// clang-format off
EM_JS(void, game_web_unwatch_back, (), {
    if (Module.gameBackHandler) window.removeEventListener("popstate", Module.gameBackHandler);
    Module.gameBackHandler = null;
});
// clang-format on

extern "C" EMSCRIPTEN_KEEPALIVE void game_web_back(WebInput* input) {
    input->Back();
}

// The device's orientation: every reading goes to the game with the screen's angle, which
// says which edge of the phone the player holds as "up". Browsers that hand the readings out
// only with the player's leave ask for it on the first tap (they refuse to ask otherwise);
// a refusal leaves the wheel standing in for tilt.
// clang-format off
EM_JS(void, game_web_watch_tilt, (WebInput * input), {
    const screenAngle = () => {
        if (screen.orientation && typeof screen.orientation.angle === "number") return screen.orientation.angle;
        return typeof window.orientation === "number" ? (window.orientation + 360) % 360 : 0;
    };
    Module.gameTiltHandler = (e) => {
        if (typeof e.beta !== "number" || typeof e.gamma !== "number") {
            _game_web_orientation_lost(input);
            return;
        }
        _game_web_orientation(input, e.beta, e.gamma, screenAngle());
    };
    const listen = () => window.addEventListener("deviceorientation", Module.gameTiltHandler);
    const needsLeave = typeof DeviceOrientationEvent !== "undefined" &&
                       typeof DeviceOrientationEvent.requestPermission === "function";
    if (!needsLeave) {
        listen();
        return;
    }
    Module.gameTiltAsk = () => {
        window.removeEventListener("touchend", Module.gameTiltAsk, true);
        window.removeEventListener("click", Module.gameTiltAsk, true);
        Module.gameTiltAsk = null;
        DeviceOrientationEvent.requestPermission()
            .then((answer) => { if (answer === "granted") listen(); })
            .catch(() => {});
    };
    window.addEventListener("touchend", Module.gameTiltAsk, true);
    window.addEventListener("click", Module.gameTiltAsk, true);
});
// clang-format on

// clang-format off
EM_JS(void, game_web_unwatch_tilt, (), {
    if (Module.gameTiltHandler) window.removeEventListener("deviceorientation", Module.gameTiltHandler);
    if (Module.gameTiltAsk) {
        window.removeEventListener("touchend", Module.gameTiltAsk, true);
        window.removeEventListener("click", Module.gameTiltAsk, true);
    }
    Module.gameTiltHandler = null;
    Module.gameTiltAsk = null;
});
// clang-format on

extern "C" EMSCRIPTEN_KEEPALIVE void game_web_orientation(WebInput* input, float beta, float gamma,
                                                          float screenAngle) {
    input->Orientation(beta, gamma, screenAngle);
}

extern "C" EMSCRIPTEN_KEEPALIVE void game_web_orientation_lost(WebInput* input) {
    input->OrientationLost();
}

WebInput::WebInput(int screenWidth, int screenHeight) : width_(screenWidth), height_(screenHeight) {
    emscripten_set_mousedown_callback(kCanvas, this, EM_TRUE, OnMouse);
    emscripten_set_mouseup_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, EM_TRUE, OnMouse);
    emscripten_set_mousemove_callback(kCanvas, this, EM_TRUE, OnMouse);
    emscripten_set_touchstart_callback(kCanvas, this, EM_TRUE, OnTouch);
    emscripten_set_touchmove_callback(kCanvas, this, EM_TRUE, OnTouch);
    emscripten_set_touchend_callback(kCanvas, this, EM_TRUE, OnTouch);
    emscripten_set_touchcancel_callback(kCanvas, this, EM_TRUE, OnTouch);
    emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, EM_TRUE, OnKey);
    emscripten_set_keyup_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, EM_TRUE, OnKey);
    emscripten_set_blur_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, EM_TRUE, OnBlur);
    game_web_watch_back(this);
    game_web_watch_tilt(this);
}

WebInput::~WebInput() {
    emscripten_html5_remove_all_event_listeners();
    game_web_unwatch_back();
    game_web_unwatch_tilt();
}

void WebInput::SetWindowSize(int screenWidth, int screenHeight) {
    width_ = screenWidth;
    height_ = screenHeight;
}

glm::vec2 WebInput::FromCss(float x, float y) const {
    return {x * scale_.x, static_cast<float>(height_) - y * scale_.y};
}

int WebInput::FingerSlot(long identifier) {
    auto it = fingerSlots_.find(identifier);
    if (it != fingerSlots_.end()) return it->second;
    int slot = 0;
    while (std::any_of(fingerSlots_.begin(), fingerSlots_.end(),
                       [&](const auto& entry) { return entry.second == slot; }))
        ++slot;
    fingerSlots_.emplace(identifier, slot);
    return slot;
}

void WebInput::PointerMoved(float x, float y, float dx, float dy) {
    state_.SetPointerPosition(FromCss(x, y));
    mouseDx_ += dx;
    mouseDy_ += dy;
}

void WebInput::PointerButton(float x, float y, bool down) {
    if (down && tapFilter_ && tapFilter_(FromCss(x, y), false)) {
        pressKept_ = true;
        return;
    }
    if (!down && pressKept_) {
        pressKept_ = false;
        tapFilter_(FromCss(x, y), true);
        return;
    }
    state_.SetPointerPosition(FromCss(x, y));
    state_.SetPointerPressed(down);
}

void WebInput::TouchAt(long identifier, float x, float y, bool lifted) {
    // A touch screen is the pointer from the first touch on (the GUI pass reads touches).
    state_.SetTouchSupported(true);
    if (fingersKept_.count(identifier)) {
        if (lifted) {
            fingersKept_.erase(identifier);
            tapFilter_(FromCss(x, y), true);
        }
        return;
    }
    // Only a finger that comes down is asked about; one the game already follows stays its own.
    const bool followed = fingerSlots_.count(identifier) > 0;
    if (!followed && !lifted && tapFilter_ && tapFilter_(FromCss(x, y), false)) {
        fingersKept_[identifier] = true;
        return;
    }
    const int slot = FingerSlot(identifier);
    state_.SetTouch(slot, FromCss(x, y));
    if (lifted) {
        state_.ReleaseTouch(slot);
        fingerSlots_.erase(identifier);
    }
}

void WebInput::KeyCode(const char* code, bool down) {
    if (auto key = KeyFromCode(code)) state_.SetKey(*key, down);
}

void WebInput::Back() {
    // Pressed now and let go at the next sample, so it reads as one press of the back key.
    state_.SetKey(Key::Escape, true);
    backPending_ = true;
}

void WebInput::ReleaseAll() {
    for (int k = 0; k < static_cast<int>(Key::Count); ++k) state_.SetKey(static_cast<Key>(k), false);
    state_.SetPointerPressed(false);
    for (const auto& [id, slot] : fingerSlots_) state_.ReleaseTouch(slot);
    fingerSlots_.clear();
}

void WebInput::Sample() {
    state_.SetAxis("Mouse X", mouseDx_ * MouseAxisScale);
    state_.SetAxis("Mouse Y", -mouseDy_ * MouseAxisScale);
    mouseDx_ = 0.0f;
    mouseDy_ = 0.0f;
    state_.Sample();
    if (backPending_) {
        state_.SetKey(Key::Escape, false);
        backPending_ = false;
    }
}
