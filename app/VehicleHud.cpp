// On-screen driving controls and gauges.
#include "app/VehicleHud.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string_view>

#include "core/Engine.h"
#include "core/IInput.h"
#include "core/Render.h"
#include "core/TextTable.h"
#include "core/UISystem.h"
#include "level/gameManager.h"
#include "platform/physics/VehicleController.h"
#include "platform/render/FontAtlas.h"
#include "platform/render/UiDrawList.h"

namespace {
constexpr float kPi = 3.14159265358979f;
const glm::vec4 kButton{0.1f, 0.1f, 0.12f, 0.55f};
const glm::vec4 kButtonHeld{0.35f, 0.55f, 0.9f, 0.75f};
const glm::vec4 kLabel{1.0f, 1.0f, 1.0f, 0.95f};

UIRect Box(float x, float y, float w, float h) {
    return {{x, y}, {x + w, y + h}};
}

bool AnyIn(const std::vector<glm::vec2>& points, const UIRect& r) {
    return std::any_of(points.begin(), points.end(), [&](glm::vec2 p) { return r.Contains(p); });
}

// The level's own boost meter, with the hits beside it at the top left, shows the charge; a
// second bar of ours would say it twice. Scenes without one get the bar under the speed.
bool LevelShowsBoost() {
    const gameManager* gm = gameManager::instance.Get();
    return gm && gm->RccNos && gm->RccNos->isActiveAndEnabled();
}

void DrawButton(UiDrawList& list, const FontAtlas* font, const UIRect& r, std::string_view label, bool held) {
    list.AddRect(r, held ? kButtonHeld : kButton, nullptr);
    if (font) list.AddText(*font, label, r, 26.0f, TextAlignment::Center, kLabel);
}
}  // namespace

VehicleController* VehicleHud::PlayerCar(Engine& engine) {
    for (VehicleController* car : engine.FindObjectsOfType<VehicleController>())
        if (car->isActiveAndEnabled() && car->useInput) return car;
    return nullptr;
}

bool VehicleHud::ControlsShown(Engine& engine) {
    if (!PlayerCar(engine) || engine.Clock().timeScale() <= 0.0f) return false;
    if (gameManager* gm = gameManager::instance.Get()) {
        if (gm->Rcc_Hud && !gm->Rcc_Hud->activeInHierarchy()) return false;
        if (gm->hud && !gm->hud->activeInHierarchy()) return false;
    }
    // A dialog or the loading screen: an opaque panel over a fifth of the screen or more.
    if (const UISystem* ui = engine.GetService<UISystem>()) {
        const glm::vec2 screen = ui->ScreenSize();
        for (const UISystem::Placed& p : ui->LayOut()) {
            const Image* img = p.object->GetComponent<Image>();
            if (!img || !img->isActiveAndEnabled() || img->color.a * p.alpha < 0.5f) continue;
            if (p.rect.size().x * p.rect.size().y >= screen.x * screen.y * 0.2f) return false;
        }
    }
    return true;
}

std::string VehicleHud::SpeedText(Engine& engine, float kmh) {
    const TextTable& texts = TextTable::Of(engine);
    const long whole = std::lround(std::fabs(kmh));
    std::string text = texts.Format("hud.speed", {{"v", std::to_string(whole)}});
    // Backwards reads as such: a gear letter, never a positive speed.
    if (kmh < -0.5f) text = texts.Get("hud.reverse") + "  " + text;
    return text;
}

VehicleHud::Layout VehicleHud::LayoutFor(glm::vec2 s) {
    Layout l;
    l.left = Box(30, 30, 120, 120);
    l.right = Box(170, 30, 120, 120);
    l.wheel = Box(40, 30, 220, 220);
    l.brake = Box(s.x - 290, 30, 120, 120);
    l.gas = Box(s.x - 150, 30, 120, 160);
    l.boost = Box(s.x - 150, 210, 120, 80);
    l.speed = Box(s.x * 0.5f - 90, 20, 180, 50);
    l.boostBar = Box(s.x * 0.5f - 90, 76, 180, 14);
    // Above the speed, clear of the level's countdown and messages along the top.
    l.tilt = Box(s.x * 0.5f - 150, 100, 300, 12);
    return l;
}

void VehicleHud::SteerByWheel(const VehicleController& car, const std::vector<glm::vec2>& points,
                              const Layout& l, glm::vec2 screen, UiDrawList& list, WindowInput::Driving& d) {
    // Grab the wheel and drag sideways; letting go springs it back.
    const auto grab = std::find_if(points.begin(), points.end(), [&](glm::vec2 p) {
        return wheelHeld_ ? p.x < screen.x * 0.5f : l.wheel.Contains(p);
    });
    if (grab != points.end()) {
        if (!wheelHeld_) wheelGrabX_ = grab->x;
        wheelHeld_ = true;
        d.steering = true;
        d.steer = std::clamp((grab->x - wheelGrabX_) / (l.wheel.size().x * 0.5f), -1.0f, 1.0f);
    } else {
        wheelHeld_ = false;
    }
    const glm::vec2 c = l.wheel.center();
    // The wheel shows the car's steering, from the keys as much as from the finger.
    const float radius = l.wheel.size().x * 0.5f,
                turn = (d.steering ? d.steer : car.input.steer) * kPi * 0.5f;
    std::vector<glm::vec2> rim;
    for (int i = 0; i < 24; ++i) {
        const float a = 2.0f * kPi * static_cast<float>(i) / 24.0f;
        rim.push_back(c + radius * glm::vec2(std::sin(a), std::cos(a)));
    }
    list.AddPolygon(rim, wheelHeld_ ? kButtonHeld : kButton);
    // The spoke shows how far the wheel is turned.
    const glm::vec2 dir(std::sin(turn), std::cos(turn)), side(dir.y, -dir.x);
    list.AddPolygon(
        {c - side * 8.0f, c + side * 8.0f, c + side * 8.0f + dir * radius, c - side * 8.0f + dir * radius},
        kLabel);
}

WindowInput::Driving VehicleHud::Update(Engine& engine, const WindowInput& input, UiDrawList& list,
                                        const FontAtlas* font) {
    list.Clear();
    WindowInput::Driving d;
    VehicleController* car = PlayerCar(engine);
    if (!car || !ControlsShown(engine)) {
        wheelHeld_ = false;
        return d;
    }
    const glm::vec2 screen(RenderSettings::Of(engine).screenSize());
    const Layout l = LayoutFor(screen);
    std::vector<glm::vec2> points;
    for (const Touch& t : input.Touches())
        if (t.phase != Touch::Phase::Ended) points.push_back(t.position);
    if (points.empty() && input.PointerHeld()) points.push_back(input.PointerPosition());

    // Gauges: speed as a dial filling with the speed, boost as a bar.
    const float speed = std::fabs(car->speed);
    list.AddRect(l.speed, kButton, nullptr);
    list.AddFilled(l.speed, {0.2f, 0.8f, 0.3f, 0.6f}, nullptr, {0, 1}, {1, 0}, ImageFillMethod::Horizontal,
                   car->maxSpeed > 0.0f ? speed / car->maxSpeed : 0.0f);
    if (font)
        list.AddText(*font, SpeedText(engine, car->speed), l.speed, 28.0f, TextAlignment::Center, kLabel);
    if (!LevelShowsBoost()) {
        list.AddRect(l.boostBar, kButton, nullptr);
        list.AddFilled(l.boostBar, {1.0f, 0.6f, 0.0f, 0.9f}, nullptr, {0, 1}, {1, 0},
                       ImageFillMethod::Horizontal, car->BoostFill());
        if (font) {
            const UIRect label = Box(l.boostBar.min.x - 110, l.boostBar.min.y - 6, 104, 26);
            list.AddRect(label, kButton, nullptr);
            list.AddText(*font, TextTable::Of(engine).Get("hud.boost"), label, 18.0f, TextAlignment::Center,
                         kLabel);
        }
    }

    // Throttle, brake and boost are on the right in every control type.
    const bool gas = AnyIn(points, l.gas), brake = AnyIn(points, l.brake), boost = AnyIn(points, l.boost);
    const TextTable& texts = TextTable::Of(engine);
    DrawButton(list, font, l.gas, texts.Get("hud.gas"), gas);
    DrawButton(list, font, l.brake, texts.Get("hud.brake"), brake);
    DrawButton(list, font, l.boost, texts.Get("hud.boost"), boost);
    if (gas || brake) {
        d.throttling = true;
        d.vertical = gas ? 1.0f : -1.0f;
    }
    d.boost = boost;

    switch (VehicleController::controlType) {
        case MobileControlType::TouchButtons: {
            const bool left = AnyIn(points, l.left), right = AnyIn(points, l.right);
            DrawButton(list, font, l.left, "<", left);
            DrawButton(list, font, l.right, ">", right);
            if (left != right) {
                d.steering = true;
                d.steer = left ? -1.0f : 1.0f;
            }
            break;
        }
        case MobileControlType::SteeringWheel:
            SteerByWheel(*car, points, l, screen, list, d);
            break;
        case MobileControlType::Tilt: {
            // The device's tilt sensor, where it has one; a gamepad's stick or the keys still
            // steer through the device input as usual.
            const std::optional<float> tilt = input.device().TiltSteer();
            if (!tilt) {
                // No orientation to be had (a desktop browser, a refused permission): the
                // wheel stands in, so the car can still be steered by touch.
                SteerByWheel(*car, points, l, screen, list, d);
                break;
            }
            wheelHeld_ = false;
            if (input.device().GetAxisRaw("Horizontal") == 0.0f) {
                d.steering = true;
                d.steer = *tilt;
            }
            list.AddRect(l.tilt, kButton, nullptr);
            const float x = l.tilt.center().x + d.steer * l.tilt.size().x * 0.5f;
            list.AddRect({{x - 6, l.tilt.min.y - 6}, {x + 6, l.tilt.max.y + 6}}, kLabel, nullptr);
            break;
        }
    }
    return d;
}
