// Scripted input: the state a script sets, turned into one snapshot per frame.
#include "platform/input/ScriptedInput.h"

#include <algorithm>

namespace {

constexpr std::string_view kJump = "Jump";

size_t KeyIndex(Key key) {
    return static_cast<size_t>(key);
}

// keys_ has exactly Count slots, so Count itself and anything above it must be turned away before
// indexing.
bool ValidKey(Key key) {
    return KeyIndex(key) < KeyIndex(Key::Count);
}

}  // namespace

// Only a real change of state leaves an edge, so setting the same state again adds nothing. The
// edges stay latched until Sample, even if the state flips back.
void ScriptedInput::Switch::Set(bool on) {
    if (on && !live) pressedSinceSample = true;
    if (!on && live) releasedSinceSample = true;
    live = on;
}

// Clearing the latches makes each edge last one frame. Set(true), Set(false), Sample() gives down
// and up with held false; the next Sample() clears both.
void ScriptedInput::Switch::Sample() {
    down = pressedSinceSample;
    up = releasedSinceSample;
    held = live;
    pressedSinceSample = false;
    releasedSinceSample = false;
}

void ScriptedInput::SetAxis(std::string_view name, float value) {
    auto it = liveAxes_.find(name);
    if (it == liveAxes_.end()) {
        liveAxes_.emplace(std::string(name), value);
    } else {
        it->second = value;
    }
}

void ScriptedInput::SetKey(Key key, bool down) {
    if (ValidKey(key)) keys_[KeyIndex(key)].Set(down);
}

void ScriptedInput::SetButton(std::string_view name, bool down) {
    auto it = buttons_.find(name);
    // The map compares string_view keys directly, so a string is built only the first time a name
    // is seen.
    if (it == buttons_.end()) it = buttons_.emplace(std::string(name), Switch{}).first;
    it->second.Set(down);
}

void ScriptedInput::SetTouch(int fingerId, glm::vec2 position) {
    auto it =
        std::find_if(fingers_.begin(), fingers_.end(), [&](const Finger& f) { return f.id == fingerId; });
    // A new finger starts live and unreported, which makes the next Sample report it as Began.
    if (it == fingers_.end()) {
        Finger finger;
        finger.id = fingerId;
        finger.position = position;
        finger.reportedPosition = position;
        fingers_.push_back(finger);
        return;
    }
    it->position = position;
    // A finger set again after its release but before the next Sample carries on as the same
    // touch, with no Ended in between.
    it->live = true;
}

void ScriptedInput::ReleaseTouch(int fingerId) {
    for (Finger& f : fingers_) {
        // The finger stays in the list so that Sample can still report its end; an unknown id
        // changes nothing.
        if (f.id == fingerId) f.live = false;
    }
}

void ScriptedInput::SetPointerPosition(glm::vec2 position) {
    livePointerPosition_ = position;
}

void ScriptedInput::SetPointerPressed(bool pressed) {
    pointer_.Set(pressed);
}

// Two keys for one direction count once and opposite directions cancel: D with Right gives 1, D
// with A gives 0. It reads the snapshot, so Sample must refresh keys_ before calling it.
float ScriptedInput::HeldKeyAxis(Key positive, Key altPositive, Key negative, Key altNegative) const {
    float value = 0.0f;
    if (GetKey(positive) || GetKey(altPositive)) value += 1.0f;
    if (GetKey(negative) || GetKey(altNegative)) value -= 1.0f;
    return value;
}

void ScriptedInput::Sample() {
    for (Switch& key : keys_) key.Sample();
    for (auto& [name, button] : buttons_) button.Sample();
    pointer_.Sample();
    pointerPosition_ = livePointerPosition_;
    // Copying the whole map keeps this frame's answers fixed when a script sets an axis after the
    // sample.
    axes_ = liveAxes_;

    auto combine = [this](std::string_view name, float fromKeys) {
        auto it = axes_.find(name);
        const float explicitValue = it == axes_.end() ? 0.0f : it->second;
        // With A held, an explicit 0.3 on "Horizontal" gives 0.3, while an explicit 0 falls back
        // to the keys and gives -1.
        return std::clamp(explicitValue != 0.0f ? explicitValue : fromKeys, -1.0f, 1.0f);
    };
    horizontal_ = combine("Horizontal", HeldKeyAxis(Key::D, Key::Right, Key::A, Key::Left));
    vertical_ = combine("Vertical", HeldKeyAxis(Key::W, Key::Up, Key::S, Key::Down));

    // "Jump" has two sources; it goes down only when neither held it the frame before.
    const Switch& space = keys_[KeyIndex(Key::Space)];
    auto jumpButton = buttons_.find(kJump);
    const bool buttonHeld = jumpButton != buttons_.end() && jumpButton->second.held;
    const bool buttonDown = jumpButton != buttons_.end() && jumpButton->second.down;
    // Saved before jumpHeld_ is overwritten. Pressing Space while the button is already held
    // therefore gives no second down.
    const bool wasHeld = jumpHeld_;
    jumpHeld_ = buttonHeld || space.held;
    // Built from the edges rather than the held state, so a tap that starts and ends between two
    // samples still counts as a jump.
    jumpDown_ = (buttonDown || space.down) && !wasHeld;

    // A finger is reported Began once, Moved or Stationary while down, Ended once after
    // it lifts; one that touched and lifted between samples still gets its Began first.
    touches_.clear();
    for (Finger& f : fingers_) {
        Touch touch;
        touch.fingerId = f.id;
        touch.position = f.position;
        // Tested before `live`, so a finger that has already lifted reads Began now and Ended on
        // the next Sample.
        if (!f.reported) {
            touch.phase = Touch::Phase::Began;
            f.reported = true;
        } else if (!f.live) {
            touch.phase = Touch::Phase::Ended;
            f.ended = true;
            // Ended still carries the movement made since the last report.
            touch.deltaPosition = f.position - f.reportedPosition;
        } else {
            touch.deltaPosition = f.position - f.reportedPosition;
            touch.phase =
                touch.deltaPosition != glm::vec2(0.0f) ? Touch::Phase::Moved : Touch::Phase::Stationary;
        }
        f.reportedPosition = f.position;
        touches_.push_back(touch);
    }
    // Removal waits until the loop is done, because erasing inside it would invalidate its
    // iterators.
    std::erase_if(fingers_, [](const Finger& f) { return f.ended; });
}

float ScriptedInput::GetAxisRaw(std::string_view name) const {
    // These two return the value combined with the keys and clamped; other axes come back exactly
    // as set, or 0 if never set.
    if (name == "Horizontal") return horizontal_;
    if (name == "Vertical") return vertical_;
    auto it = axes_.find(name);
    return it == axes_.end() ? 0.0f : it->second;
}

bool ScriptedInput::GetButton(std::string_view name) const {
    // "Jump" is answered from the merged state, so Space alone makes it true even if no such
    // button was ever set.
    if (name == kJump) return jumpHeld_;
    auto it = buttons_.find(name);
    return it != buttons_.end() && it->second.held;
}

bool ScriptedInput::GetButtonDown(std::string_view name) const {
    if (name == kJump) return jumpDown_;
    auto it = buttons_.find(name);
    return it != buttons_.end() && it->second.down;
}

bool ScriptedInput::GetKey(Key key) const {
    return ValidKey(key) && keys_[KeyIndex(key)].held;
}

bool ScriptedInput::GetKeyDown(Key key) const {
    return ValidKey(key) && keys_[KeyIndex(key)].down;
}
