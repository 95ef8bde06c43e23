// The car's on-screen controls in the window: what each control type asks for when the
// mouse holds it, and that the car drives from it through the input the game reads.
#include <gtest/gtest.h>

#include <algorithm>

#include "app/VehicleHud.h"
#include "app/WindowInput.h"
#include "core/Render.h"
#include "platform/physics/VehicleController.h"
#include "platform/render/UiDrawList.h"
#include "support/TestEngine.h"

namespace {

// Feeds made-up SDL mouse and key events to the car's on-screen controls and checks both the
// driving they ask for and what they draw. The fixture loads a scene with one player car,
// registers a WindowInput as the engine's input service and runs one frame before a test body
// starts. Events enter through HandleEvent; Update then samples the input and hands it to the HUD
// with a draw list, so one call yields the Driving request and the picture to inspect. The control
// type is a static of VehicleController, so the tests of a particular control scheme set it before
// their first mouse event.
const char* kCarScene = R"({"objects": [
  {"name": "Ground", "position": [0, -0.5, 0], "components": [{"type": "BoxCollider", "size": [200, 1, 200]}]},
  {"name": "Car", "tag": "Player", "position": [0, 0.8, 0], "components": [
    {"type": "BoxCollider", "size": [1.8, 0.6, 4]}, {"type": "Rigidbody"},
    {"type": "VehicleController", "wheels": [
      {"position": [-0.8, -0.2, 1.4], "front": true}, {"position": [0.8, -0.2, 1.4], "front": true},
      {"position": [-0.8, -0.2, -1.4]}, {"position": [0.8, -0.2, -1.4]}]}]}]})";

class VehicleHudTest : public ::testing::Test {
protected:
    void SetUp() override {
        t.Load(kCarScene);
        input = std::make_shared<WindowInput>();
        // Both sizes are the same, so a point needs no scaling between them and Mouse only has to
        // flip y: screen y 700 goes out as window y 20.
        input->SetScreen({1280, 720}, {1280, 720});
        t.engine().SetService<IInput>(input);
        t.Frames(1);
    }
    // The mouse as SDL reports it: window units, y growing downward.
    void Mouse(Uint32 type, glm::vec2 screenPoint) {
        SDL_Event e{};
        // SDL_Event is a union, and motion and button events keep their coordinates in different
        // members, so the point must go into the member that matches the type. The coordinates are
        // whole numbers, so the casts drop any fraction.
        if (type == SDL_MOUSEMOTION) {
            e.type = SDL_MOUSEMOTION;
            e.motion.x = static_cast<Sint32>(screenPoint.x);
            e.motion.y = static_cast<Sint32>(720.0f - screenPoint.y);
        } else {
            e.type = type;
            e.button.button = SDL_BUTTON_LEFT;
            e.button.x = static_cast<Sint32>(screenPoint.x);
            e.button.y = static_cast<Sint32>(720.0f - screenPoint.y);
        }
        input->HandleEvent(e);
    }
    // Samples first, so the HUD works from the events sent since the last call. The answer is
    // returned but not given back to the input, so calling this does not drive the car.
    WindowInput::Driving Update() {
        input->Sample();
        return hud.Update(t.engine(), *input, list, nullptr);
    }
    TestEngine t;
    std::shared_ptr<WindowInput> input;
    VehicleHud hud;
    // Passed to every HUD update and read as the latest picture: the dialog test expects it empty
    // straight after a call that had filled it.
    UiDrawList list;
    // Must be made for the same size as SetScreen gets above, or the points taken from it would
    // miss the controls.
    const VehicleHud::Layout layout = VehicleHud::LayoutFor({1280, 720});
};

// One control held under one control type, and the driving expected from it. The rectangle is a
// pointer to a Layout member, so the table can name it before a layout exists. steer and vertical
// are compared only when the flag before them is true; beside a false flag their zeros are
// fillers.
struct ControlCase {
    const char* name;
    MobileControlType type;
    UIRect VehicleHud::Layout::*control;
    bool steering;
    float steer;
    bool throttling;
    float vertical;
    bool boost;
};
// GoogleTest finds this by argument type and prints the case's name in messages in place of a dump
// of its bytes.
void PrintTo(const ControlCase& c, std::ostream* os) {
    *os << c.name;
}

class VehicleHudControl : public VehicleHudTest, public ::testing::WithParamInterface<ControlCase> {};

TEST_P(VehicleHudControl, HoldingAControlAsksForItsDriving) {
    const ControlCase& c = GetParam();
    VehicleController::controlType = c.type;
    const glm::vec2 at = (layout.*c.control).center();
    Mouse(SDL_MOUSEMOTION, at);
    Mouse(SDL_MOUSEBUTTONDOWN, at);
    const WindowInput::Driving d = Update();
    EXPECT_EQ(d.steering, c.steering);
    if (c.steering) {
        EXPECT_FLOAT_EQ(d.steer, c.steer);
    }
    EXPECT_EQ(d.throttling, c.throttling);
    if (c.throttling) {
        EXPECT_FLOAT_EQ(d.vertical, c.vertical);
    }
    EXPECT_EQ(d.boost, c.boost);
    EXPECT_FALSE(list.commands().empty()) << "the controls are drawn";

    // Letting go at the same point has to end the throttle and the boost in the very next update.
    Mouse(SDL_MOUSEBUTTONUP, at);
    const WindowInput::Driving released = Update();
    EXPECT_FALSE(released.throttling);
    EXPECT_FALSE(released.boost);
    // Tilt steers from the mouse position with no button held, so a release does not end its
    // steering.
    if (c.type != MobileControlType::Tilt) {
        EXPECT_FALSE(released.steering);
    }
}

using L = VehicleHud::Layout;
// After the rectangle a row reads steering, steer, throttling, vertical, boost: Brake expects no
// steering, throttling with vertical -1, and no boost. The name becomes part of the test's name,
// so it must be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Controls, VehicleHudControl,
    ::testing::Values(
        ControlCase{"Gas", MobileControlType::TouchButtons, &L::gas, false, 0, true, 1, false},
        ControlCase{"Brake", MobileControlType::TouchButtons, &L::brake, false, 0, true, -1, false},
        ControlCase{"Boost", MobileControlType::TouchButtons, &L::boost, false, 0, false, 0, true},
        ControlCase{"Left", MobileControlType::TouchButtons, &L::left, true, -1, false, 0, false},
        ControlCase{"Right", MobileControlType::TouchButtons, &L::right, true, 1, false, 0, false},
        // Grabbing the wheel without dragging holds it straight.
        ControlCase{"WheelGrabbed", MobileControlType::SteeringWheel, &L::wheel, true, 0, false, 0, false},
        ControlCase{"GasWithTheWheel", MobileControlType::SteeringWheel, &L::gas, false, 0, true, 1, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(VehicleHudTest, DraggingTheWheelSteersByHowFarItTurned) {
    VehicleController::controlType = MobileControlType::SteeringWheel;
    const glm::vec2 grab = layout.wheel.center();
    Mouse(SDL_MOUSEMOTION, grab);
    Mouse(SDL_MOUSEBUTTONDOWN, grab);
    // The HUD sees the press at the centre in an update of its own, so the first drag moves a
    // wheel that is already held.
    Update();
    const float half = layout.wheel.size().x * 0.5f;
    // Offsets are taken from the grab point, not from the previous position: after +0.5 of the
    // half width, moving to -0.25 expects -0.25. Three half widths stop at full lock, 1.
    const float drags[] = {half * 0.5f, -half * 0.25f, half * 3.0f};
    const float expected[] = {0.5f, -0.25f, 1.0f};
    for (int i = 0; i < 3; ++i) {
        Mouse(SDL_MOUSEMOTION, grab + glm::vec2(drags[i], 0.0f));
        const auto d = Update();
        EXPECT_TRUE(d.steering);
        EXPECT_NEAR(d.steer, expected[i], 0.02f) << "drag " << drags[i];
    }
}

TEST_F(VehicleHudTest, TiltSteersFromTheMouseAcrossTheScreenUnlessAKeySteers) {
    VehicleController::controlType = MobileControlType::Tilt;
    // That is x = 896, a fifth of the screen width right of the middle, and it expects half lock.
    // No button is pressed.
    Mouse(SDL_MOUSEMOTION, {640.0f + 0.2f * 1280.0f, 360.0f});
    auto d = Update();
    EXPECT_TRUE(d.steering);
    EXPECT_NEAR(d.steer, 0.5f, 0.01f);
    SDL_Event key{};
    key.type = SDL_KEYDOWN;
    key.key.keysym.sym = SDLK_LEFT;
    input->HandleEvent(key);
    d = Update();
    EXPECT_FALSE(d.steering) << "the arrow keys take over";
}

TEST_F(VehicleHudTest, TheCarDrivesFromTheGasButtonThroughTheGamesInput) {
    VehicleController::controlType = MobileControlType::TouchButtons;
    auto* car = t.Get<VehicleController>("/Car");
    ASSERT_NE(car, nullptr);
    // Closes the loop: in the Render phase of each frame the HUD's answer goes back into the input
    // that the car is driven from.
    const int hook = t.engine().AddPhaseHook(
        FramePhase::Render, [&] { input->SetDriving(hud.Update(t.engine(), *input, list, nullptr)); });
    Mouse(SDL_MOUSEMOTION, layout.gas.center());
    Mouse(SDL_MOUSEBUTTONDOWN, layout.gas.center());
    t.Seconds(2.0);
    EXPECT_GT(car->speed, 5.0f) << "km/h after two seconds on the gas";
    // The hook uses the fixture's input, hud and list, which are destroyed before the engine
    // because they are declared after it, so it is taken off while they still exist.
    t.engine().RemovePhaseHook(hook);
}

TEST_F(VehicleHudTest, NothingShowsWhilePausedOrWithoutACar) {
    t.engine().Clock().SetTimeScale(0.0f);
    Update();
    EXPECT_TRUE(list.commands().empty());
    // The clock runs again before the car goes, so an empty list below comes from the missing car
    // and not from the pause.
    t.engine().Clock().SetTimeScale(1.0f);
    t.engine().Destroy(t.Obj("/Car"));
    t.Frames(1);
    Update();
    EXPECT_TRUE(list.commands().empty());
}

TEST_F(VehicleHudTest, TheControlsGoUnderADialogAndComeBackWithoutIt) {
    Update();
    ASSERT_FALSE(list.commands().empty());
    // A dialog: an opaque panel over most of the screen.
    std::string scene = kCarScene;
    // The last "]}" closes the objects array and the root, so replacing it appends one more
    // object; the new text ends by closing both again.
    scene.replace(scene.rfind("]}"), 2,
                  R"(, {"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
        {"name": "Dialog", "components": [{"type": "RectPlacement", "size": [900, 500]},
          {"type": "Image", "color": [0.1, 0.1, 0.1, 0.9]}]}]}]})");
    ASSERT_EQ(t.engine().LoadSceneFromText(scene), "");
    t.Frames(1);
    Update();
    EXPECT_TRUE(list.commands().empty()) << "nothing of the driving controls over the dialog";
    // No frame runs between this and the update, so the HUD has to notice the hidden dialog by
    // itself.
    t.Obj("/Canvas/Dialog")->SetActive(false);
    Update();
    EXPECT_FALSE(list.commands().empty());
}

TEST_F(VehicleHudTest, TheBoostBarShowsOnlyWhereTheLevelHasNoMeterOfItsOwn) {
    // Looks for a vertex exactly on the bar's minimum corner. Exact comparison works as long as
    // the HUD draws from the same layout values as the fixture's.
    const auto drawsBoostBar = [&] {
        Update();
        return std::any_of(list.vertices().begin(), list.vertices().end(),
                           [&](const UiVertex& v) { return v.position == layout.boostBar.min; });
    };
    EXPECT_TRUE(drawsBoostBar()) << "a scene without a level controller";
    // A level whose controller has its own boost meter on the screen.
    std::string scene = kCarScene;
    scene.replace(
        scene.rfind("]}"), 2,
        R"(, {"name": "GameManager", "components": [{"type": "gameManager", "RccNos": "/Canvas/Meter"}]},
        {"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
          {"name": "Meter", "components": [{"type": "RectPlacement", "size": [120, 14]}, {"type": "Image"}]}]}]})");
    ASSERT_EQ(t.engine().LoadSceneFromText(scene), "");
    t.Frames(1);
    // Nothing is drawn at time scale 0, so the clock is set running to make sure a missing bar is
    // due to the level's meter.
    t.engine().Clock().SetTimeScale(1.0f);
    EXPECT_FALSE(drawsBoostBar()) << "the level's meter shows the charge";
    EXPECT_FALSE(list.commands().empty()) << "the rest of the controls still show";
    t.Obj("/Canvas/Meter")->SetActive(false);
    EXPECT_TRUE(drawsBoostBar()) << "the level's meter is hidden";
}

TEST_F(VehicleHudTest, TheSpeedReadsBackwardsAsReverse) {
    // Speeds round to the nearest whole number, and the sign turns into an R only if something is
    // left after rounding: -7.6 reads as R with 8, while -0.3 reads as a plain 0.
    const struct {
        float kmh;
        const char* text;
    } cases[] = {{42.4f, "42 km/h"}, {0.0f, "0 km/h"}, {-0.3f, "0 km/h"}, {-7.6f, "R  8 km/h"}};
    for (const auto& c : cases) EXPECT_EQ(VehicleHud::SpeedText(t.engine(), c.kmh), c.text) << c.kmh;
}

}  // namespace
