// The orbit camera's spin, drag handling and placement.
#include "actors/RG_RotateAround.h"

#include "core/Engine.h"
#include "core/FieldCodec.h"
#include "core/IInput.h"
#include "core/MathUtil.h"
#include "core/Rigidbody.h"
#include "core/Transform.h"

// Keeps the camera's yaw and pitch as plain degrees and rebuilds its pose from them. GUI events
// and the finger count decide whether a drag is on; LateUpdate then adds pointer movement to the
// angles or lets the yaw spin, limits the pitch and places the camera. The drag flag is static, so
// a drag begun or ended in one instance holds for the others too. After a long swipe a repeating
// StartCounting ends the drag a little later.
bool RG_RotateAround::isDrag = false;
bool RG_RotateAround::isMousePressed = false;

bool RG_RotateAround::OnTouchDevice() const {
    const IInput* input = engine().Input();
    return input && input->touchSupported();
}

// Gives the first finger on a touch device and the pointer elsewhere, with z at 0. Without an
// input service or a finger the result is the origin.
glm::vec3 RG_RotateAround::PointerPosition() const {
    const IInput* input = engine().Input();
    if (!input) return glm::vec3(0.0f);
    if (OnTouchDevice()) {
        if (input->Touches().empty()) return glm::vec3(0.0f);
        return glm::vec3(input->Touches().front().position, 0.0f);
    }
    return glm::vec3(input->PointerPosition(), 0.0f);
}

// Can be const although it ends the drag, because isDrag is static. OnTouchDevice is true only
// with an input service, so input is not null where the touches are counted.
void RG_RotateAround::EndDragOnSecondFinger() const {
    const IInput* input = engine().Input();
    if (OnTouchDevice() && input->Touches().size() >= 2) isDrag = false;
}

void RG_RotateAround::Start() {
    isDrag = false;
    // The orbit starts from the angles the object already has: Euler y becomes the yaw x, and
    // Euler x the pitch y.
    const glm::vec3 angles = transform()->eulerAngles();
    x = angles.y;
    y = angles.x;
    if (auto* body = GetComponent<Rigidbody>()) body->freezeRotation = true;
    PlaceOnOrbit();
}

void RG_RotateAround::Update() {
    EndDragOnSecondFinger();
}

void RG_RotateAround::OnGUI() {
    EndDragOnSecondFinger();
    switch (engine().CurrentGuiEvent().type) {
        case GuiEventType::MouseDown:
            mouseDownPosition = PointerPosition();
            isMousePressed = true;
            break;
        case GuiEventType::MouseDrag:
            // A new drag takes over from a coasting one, whose next tick would otherwise clear
            // isDrag in the middle of it.
            CancelInvoke("StartCounting");
            counter = 0.0f;
            isDrag = true;
            break;
        case GuiEventType::MouseUp:
            isMousePressed = false;
            mouseUpPosition = PointerPosition();
            xMouseMoved = std::abs(mouseUpPosition.x - mouseDownPosition.x);
            yMouseMoved = std::abs(mouseUpPosition.y - mouseDownPosition.y);
            // Both axes must reach 5: a release 40 across and 3 down ends the drag at once, while
            // 6 across and 8 down lets it coast.
            if (xMouseMoved >= kDragThreshold && yMouseMoved >= kDragThreshold) {
                // A real swipe coasts on for a moment before the spin takes over again.
                InvokeRepeating("StartCounting", kCountingRate, kCountingRate);
            } else {
                isDrag = false;
            }
            break;
        case GuiEventType::Repaint:
            break;
    }
}

// Adds one frame time per call, so the drag ends on the first call at 50 frames a second (0.02)
// and on the third at 250 (0.004, 0.008, 0.012). It keeps repeating until the next MouseDrag
// cancels it and zeroes the counter.
void RG_RotateAround::StartCounting() {
    counter += engine().Clock().deltaTime();
    if (counter > 0.01f) isDrag = false;
}

void RG_RotateAround::LateUpdate() {
    if (!target) return;
    const IInput* input = engine().Input();
    if (isDrag) {
        if (OnTouchDevice()) {
            if (!input->Touches().empty()) {
                // This is movement already made since the last frame, so deltaTime is no factor
                // here, unlike in the spin below.
                const glm::vec2 moved = input->Touches().front().deltaPosition;
                x += moved.x * xSpeed * kTouchFactor;
                y -= moved.y * ySpeed * kTouchFactor;
            }
        } else if (input) {
            x += input->GetAxisRaw("Mouse X") * xSpeed * kMouseFactor;
            y -= input->GetAxisRaw("Mouse Y") * ySpeed * kMouseFactor;
        }
    } else {
        // With the default xSpeed, 250 * 0.02 is 5, so a rotationSpeed of 10 turns the camera 50
        // degrees a second.
        x += rotationSpeed * engine().Clock().deltaTime() * xSpeed * kMouseFactor;
    }
    y = ClampAngle(y, yMinLimit, yMaxLimit);
    PlaceOnOrbit();
}

// Takes off one turn at most before limiting: between -20 and 80, 370 gives 10, while 800 gives
// 440 and is cut to 80.
float RG_RotateAround::ClampAngle(float angle, float min, float max) {
    if (angle < -360.0f) angle += 360.0f;
    if (angle > 360.0f) angle -= 360.0f;
    return MathUtil::Clamp(angle, min, max);
}

void RG_RotateAround::PlaceOnOrbit() {
    if (!target) return;
    rotation = MathUtil::QuatFromEuler(glm::vec3(y, x, 0.0f));
    // The offset points straight back in the camera's own space, so turning it by the rotation
    // keeps the target on the view axis at the same distance from every angle.
    position = rotation * glm::vec3(0.0f, 0.0f, -distance) + target->position();
    transform()->SetRotation(rotation);
    transform()->SetPosition(position);
}

GAME_REGISTER_COMPONENT(RG_RotateAround) {
    t.Field("target", &RG_RotateAround::target)
        .Field("distance", &RG_RotateAround::distance)
        .Field("xSpeed", &RG_RotateAround::xSpeed)
        .Field("ySpeed", &RG_RotateAround::ySpeed)
        .Field("yMinLimit", &RG_RotateAround::yMinLimit)
        .Field("yMaxLimit", &RG_RotateAround::yMaxLimit)
        .Field("rotationSpeed", &RG_RotateAround::rotationSpeed)
        .Field("x", &RG_RotateAround::x)
        .Field("y", &RG_RotateAround::y)
        .Field("xx", &RG_RotateAround::xx)
        .Field("yy", &RG_RotateAround::yy)
        .Field("position", &RG_RotateAround::position)
        .Field("rotation", &RG_RotateAround::rotation)
        .Static("isDrag", &RG_RotateAround::isDrag)
        .Static("isMousePressed", &RG_RotateAround::isMousePressed)
        .Field("counter", &RG_RotateAround::counter)
        .Field("mouseUpPosition", &RG_RotateAround::mouseUpPosition)
        .Field("mouseDownPosition", &RG_RotateAround::mouseDownPosition)
        .Field("xMouseMoved", &RG_RotateAround::xMouseMoved)
        .Field("yMouseMoved", &RG_RotateAround::yMouseMoved)
        .Op("StartCounting", &RG_RotateAround::StartCounting);
}
GAME_STATIC_RESET([] {
    RG_RotateAround::isDrag = false;
    RG_RotateAround::isMousePressed = false;
});
