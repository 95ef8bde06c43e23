// Input snapshots: held axes, key and pointer edges, touch phases, and the SDL
// events (keyboard, mouse, fingers, sticks, the back key) that feed them.
#include <gtest/gtest.h>

#include "platform/input/ScriptedInput.h"
#include "platform/input/SdlInput.h"

namespace {

// Feeds input in two ways, by direct setters on ScriptedInput and by made-up SDL events on
// SdlInput, and checks what a frame then reads. In both, changes gather until Sample takes the
// next snapshot, and the getters answer from that snapshot, so a test sets or sends first, then
// samples, then checks. Edges such as a key going down last for one snapshot, while held state
// stays until it is changed. The event builders fill in just the fields these tests need.
TEST(InputScripted, AxesAreHeldUntilChanged) {
    ScriptedInput input;
    input.SetAxis("Horizontal", 0.5f);
    EXPECT_EQ(input.GetAxisRaw("Horizontal"), 0.0f);  // shows from the next snapshot on
    // Sampling does not use the value up: one SetAxis serves three frames.
    for (int frame = 0; frame < 3; ++frame) {
        input.Sample();
        EXPECT_EQ(input.GetAxisRaw("Horizontal"), 0.5f);
    }
    input.SetAxis("Horizontal", 0.0f);
    input.SetAxis("Mouse X", 3.0f);  // only the movement axes are clamped
    input.Sample();
    EXPECT_EQ(input.GetAxisRaw("Horizontal"), 0.0f);
    EXPECT_EQ(input.GetAxisRaw("Mouse X"), 3.0f);
    EXPECT_EQ(input.GetAxisRaw("NoSuchAxis"), 0.0f);
}

TEST(InputScripted, MovementAxesFollowHeldKeysUnlessSetExplicitly) {
    const struct {
        std::vector<Key> keys;
        // Zero here counts as not set, which is why the first row reads 1 from the D key although
        // SetAxis was called with 0.
        float explicitH;
        float h, v;
    } cases[] = {
        {{Key::D}, 0.0f, 1.0f, 0.0f},
        {{Key::Left}, 0.0f, -1.0f, 0.0f},
        {{Key::A, Key::D}, 0.0f, 0.0f, 0.0f},
        {{Key::W, Key::Right}, 0.0f, 1.0f, 1.0f},
        {{Key::S}, 0.0f, 0.0f, -1.0f},
        {{Key::Down, Key::Up}, 0.0f, 0.0f, 0.0f},
        {{Key::Left}, 0.3f, 0.3f, 0.0f},  // an explicit non-zero value wins over the keys
        {{}, 2.5f, 1.0f, 0.0f},           // clamped
        {{}, -4.0f, -1.0f, 0.0f},
    };
    for (const auto& c : cases) {
        // A new object per row, or the keys held by one row would still be down in the next.
        ScriptedInput input;
        for (Key k : c.keys) input.SetKey(k, true);
        input.SetAxis("Horizontal", c.explicitH);
        input.Sample();
        EXPECT_EQ(input.GetAxisRaw("Horizontal"), c.h) << "explicit " << c.explicitH;
        EXPECT_EQ(input.GetAxisRaw("Vertical"), c.v) << "explicit " << c.explicitH;
    }
}

TEST(InputScripted, KeyDownOnlyInTheFirstFrame) {
    ScriptedInput input;
    input.SetKey(Key::C, true);
    input.Sample();
    EXPECT_TRUE(input.GetKeyDown(Key::C));
    EXPECT_TRUE(input.GetKey(Key::C));
    input.SetKey(Key::C, true);  // still held: no new press
    input.Sample();
    EXPECT_FALSE(input.GetKeyDown(Key::C));
    EXPECT_TRUE(input.GetKey(Key::C));
    input.SetKey(Key::C, false);
    input.Sample();
    EXPECT_FALSE(input.GetKey(Key::C));
    EXPECT_FALSE(input.GetKeyDown(Key::C));

    // A tap that starts and ends between two frames still counts as one press.
    input.SetKey(Key::C, true);
    // No Sample comes between press and release, so the key is already up when the snapshot is
    // taken; the press has to be remembered apart from the held state.
    input.SetKey(Key::C, false);
    input.Sample();
    EXPECT_TRUE(input.GetKeyDown(Key::C));
    EXPECT_FALSE(input.GetKey(Key::C));
    input.Sample();
    EXPECT_FALSE(input.GetKeyDown(Key::C));
    // Key::Count was never pressed, and asking for it must simply give false.
    EXPECT_FALSE(input.GetKey(Key::Count));
}

TEST(InputScripted, JumpFollowsItsButtonAndSpace) {
    ScriptedInput input;
    input.SetButton("Jump", true);
    input.Sample();
    EXPECT_TRUE(input.GetButtonDown("Jump"));
    EXPECT_TRUE(input.GetButton("Jump"));
    input.Sample();
    EXPECT_FALSE(input.GetButtonDown("Jump"));
    EXPECT_TRUE(input.GetButton("Jump"));

    // Space while the button is still held is not a second jump press.
    input.SetKey(Key::Space, true);
    input.Sample();
    // The edge is taken on the button and Space together, and that joint state was already true in
    // the last snapshot.
    EXPECT_FALSE(input.GetButtonDown("Jump"));
    input.SetButton("Jump", false);
    input.Sample();
    EXPECT_TRUE(input.GetButton("Jump"));  // Space still holds it
    input.SetKey(Key::Space, false);
    input.Sample();
    EXPECT_FALSE(input.GetButton("Jump"));

    input.SetKey(Key::Space, true);
    input.Sample();
    // The snapshot before had both released, so this press is a new edge.
    EXPECT_TRUE(input.GetButtonDown("Jump"));
    EXPECT_FALSE(input.GetButton("Fire"));
    EXPECT_FALSE(input.GetButtonDown("Fire"));
}

TEST(InputScripted, PointerClickEdges) {
    ScriptedInput input;
    input.SetPointerPosition({40.0f, 60.0f});
    input.SetPointerPressed(true);
    input.Sample();
    EXPECT_TRUE(input.PointerDown());
    EXPECT_TRUE(input.PointerHeld());
    EXPECT_FALSE(input.PointerUp());
    EXPECT_EQ(input.PointerPosition(), glm::vec2(40.0f, 60.0f));
    input.Sample();
    EXPECT_FALSE(input.PointerDown());
    EXPECT_TRUE(input.PointerHeld());
    input.SetPointerPressed(false);
    input.Sample();
    EXPECT_TRUE(input.PointerUp());  // the click lands here
    EXPECT_FALSE(input.PointerHeld());
    input.Sample();
    EXPECT_FALSE(input.PointerUp());

    // Pressed and released between frames: both edges in the one frame.
    input.SetPointerPressed(true);
    input.SetPointerPressed(false);
    input.Sample();
    // The held state ends as false, so without remembered edges this click would vanish.
    EXPECT_TRUE(input.PointerDown());
    EXPECT_TRUE(input.PointerUp());
    EXPECT_FALSE(input.PointerHeld());
}

TEST(InputScripted, TouchPhasesAcrossFrames) {
    ScriptedInput input;
    input.SetTouch(3, {10.0f, 10.0f});
    input.Sample();
    ASSERT_EQ(input.Touches().size(), 1u);
    EXPECT_EQ(input.Touches()[0].fingerId, 3);
    EXPECT_EQ(input.Touches()[0].phase, Touch::Phase::Began);
    input.Sample();
    EXPECT_EQ(input.Touches()[0].phase, Touch::Phase::Stationary);
    input.SetTouch(3, {15.0f, 8.0f});
    input.Sample();
    EXPECT_EQ(input.Touches()[0].phase, Touch::Phase::Moved);
    // 15 - 10 and 8 - 10: the change since the previous snapshot.
    EXPECT_EQ(input.Touches()[0].deltaPosition, glm::vec2(5.0f, -2.0f));
    input.ReleaseTouch(3);
    input.Sample();
    // A released touch stays in the list for one more snapshot, so that its end can be seen.
    ASSERT_EQ(input.Touches().size(), 1u);
    EXPECT_EQ(input.Touches()[0].phase, Touch::Phase::Ended);
    input.Sample();
    EXPECT_TRUE(input.Touches().empty());

    // A tap shorter than a frame still begins before it ends.
    input.SetTouch(0, {1.0f, 1.0f});
    input.ReleaseTouch(0);
    input.Sample();
    ASSERT_EQ(input.Touches().size(), 1u);
    // Unlike the pointer, a touch has one phase per snapshot, so the release waits for the next
    // one instead of sharing the frame.
    EXPECT_EQ(input.Touches()[0].phase, Touch::Phase::Began);
    input.Sample();
    ASSERT_EQ(input.Touches().size(), 1u);
    EXPECT_EQ(input.Touches()[0].phase, Touch::Phase::Ended);
    input.Sample();
    EXPECT_TRUE(input.Touches().empty());
}

// Synthetic SDL events: no window and no SDL_Init needed to feed them.
SDL_Event KeyEvent(SDL_Keycode code, bool down) {
    SDL_Event e{};
    // SDL_Event is a union whose type says which member to read, so it must match the member
    // filled in below.
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.sym = code;
    return e;
}

SDL_Event MotionEvent(int x, int y, int dx, int dy) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    // SDL counts window pixels from the top-left corner with y growing downwards; x and y are
    // absolute, xrel and yrel the movement.
    e.motion.x = x;
    e.motion.y = y;
    e.motion.xrel = dx;
    e.motion.yrel = dy;
    return e;
}

SDL_Event ButtonEvent(Uint8 button, bool down, int x, int y) {
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.button = button;
    e.button.x = x;
    e.button.y = y;
    return e;
}

SDL_Event FingerEvent(Uint32 type, SDL_FingerID finger, float x, float y) {
    SDL_Event e{};
    e.type = type;
    e.tfinger.fingerId = finger;
    // Finger positions are fractions of the window from 0 to 1, not pixels.
    e.tfinger.x = x;
    e.tfinger.y = y;
    return e;
}

SDL_Event StickEvent(Uint8 axis, Sint16 value) {
    SDL_Event e{};
    e.type = SDL_CONTROLLERAXISMOTION;
    e.caxis.axis = axis;
    e.caxis.value = value;
    return e;
}

TEST(InputSdl, BackKeyIsEscape) {
    SdlInput input(800, 600);
    // SDLK_AC_BACK is what Android's back button sends.
    input.HandleEvent(KeyEvent(SDLK_AC_BACK, true));
    input.Sample();
    EXPECT_TRUE(input.GetKeyDown(Key::Escape));
    input.HandleEvent(KeyEvent(SDLK_AC_BACK, false));
    input.Sample();
    EXPECT_FALSE(input.GetKey(Key::Escape));

    input.HandleEvent(KeyEvent(SDLK_w, true));
    input.HandleEvent(KeyEvent(SDLK_3, true));
    input.HandleEvent(KeyEvent(SDLK_F12, true));  // not a game key: ignored
    input.Sample();
    EXPECT_EQ(input.GetAxisRaw("Vertical"), 1.0f);
    EXPECT_TRUE(input.GetKeyDown(Key::Alpha3));
}

TEST(InputSdl, MouseGivesBottomLeftPointerAndScaledDeltas) {
    SdlInput input(800, 600);
    input.HandleEvent(MotionEvent(100, 50, 6, -20));
    input.HandleEvent(MotionEvent(104, 50, 4, 0));
    input.Sample();
    // The last position wins, with y counted from the bottom: 600 - 50 = 550.
    EXPECT_EQ(input.PointerPosition(), glm::vec2(104.0f, 550.0f));
    // The movement of both events adds up before scaling: 6 + 4 = 10 gives 1, and -20 + 0 gives 2
    // once the sign is turned, a factor of 0.1.
    EXPECT_FLOAT_EQ(input.GetAxisRaw("Mouse X"), 1.0f);
    EXPECT_FLOAT_EQ(input.GetAxisRaw("Mouse Y"), 2.0f);  // moving up the screen is positive
    input.Sample();
    EXPECT_EQ(input.GetAxisRaw("Mouse X"), 0.0f);  // deltas are per sample
    EXPECT_EQ(input.GetAxisRaw("Mouse Y"), 0.0f);

    input.HandleEvent(ButtonEvent(SDL_BUTTON_RIGHT, true, 10, 10));
    input.Sample();
    EXPECT_FALSE(input.PointerDown());
    input.HandleEvent(ButtonEvent(SDL_BUTTON_LEFT, true, 10, 20));
    input.Sample();
    EXPECT_TRUE(input.PointerDown());
    // The button event moves the pointer by itself, with no motion event: 600 - 20 = 580.
    EXPECT_EQ(input.PointerPosition(), glm::vec2(10.0f, 580.0f));
    input.HandleEvent(ButtonEvent(SDL_BUTTON_LEFT, false, 30, 20));
    input.Sample();
    EXPECT_TRUE(input.PointerUp());
    EXPECT_FALSE(input.PointerHeld());

    SDL_Event resize{};
    resize.type = SDL_WINDOWEVENT;
    resize.window.event = SDL_WINDOWEVENT_SIZE_CHANGED;
    resize.window.data1 = 1024;
    resize.window.data2 = 768;
    input.HandleEvent(resize);
    // A fresh position at the top edge shows which height is used: 768 now, where the old one
    // would give 600.
    input.HandleEvent(MotionEvent(0, 0, 0, 0));
    input.Sample();
    EXPECT_EQ(input.PointerPosition(), glm::vec2(0.0f, 768.0f));
}

TEST(InputSdl, FingersGetSmallIdsAndPixelPositions) {
    SdlInput input(800, 600);
    input.HandleEvent(FingerEvent(SDL_FINGERDOWN, 987654321, 0.5f, 0.25f));
    input.HandleEvent(FingerEvent(SDL_FINGERDOWN, 42, 0.0f, 1.0f));
    input.Sample();
    ASSERT_EQ(input.Touches().size(), 2u);
    EXPECT_EQ(input.Touches()[0].fingerId, 0);
    // 0.5 * 800 = 400, and 0.25 from the top is 0.75 * 600 = 450 from the bottom.
    EXPECT_EQ(input.Touches()[0].position, glm::vec2(400.0f, 450.0f));
    EXPECT_EQ(input.Touches()[1].fingerId, 1);
    EXPECT_EQ(input.Touches()[1].position, glm::vec2(0.0f, 0.0f));

    input.HandleEvent(FingerEvent(SDL_FINGERUP, 987654321, 0.5f, 0.25f));
    input.HandleEvent(FingerEvent(SDL_FINGERMOTION, 42, 0.1f, 1.0f));
    input.Sample();
    ASSERT_EQ(input.Touches().size(), 2u);
    EXPECT_EQ(input.Touches()[0].phase, Touch::Phase::Ended);
    EXPECT_EQ(input.Touches()[1].phase, Touch::Phase::Moved);
    // A tenth of the 800 pixel width.
    EXPECT_FLOAT_EQ(input.Touches()[1].deltaPosition.x, 80.0f);

    // The freed slot goes to the next finger down.
    input.HandleEvent(FingerEvent(SDL_FINGERDOWN, 7, 0.5f, 0.5f));
    input.Sample();
    ASSERT_EQ(input.Touches().size(), 2u);
    // The new finger takes id 0 but is listed after finger 1, so the list is not in id order; find
    // a touch by its fingerId, not by its index.
    EXPECT_EQ(input.Touches()[1].fingerId, 0);
    EXPECT_EQ(input.Touches()[1].phase, Touch::Phase::Began);
}

TEST(InputSdl, StickDrivesMovementAxesPastItsDeadZone) {
    SdlInput input(800, 600);
    input.HandleEvent(StickEvent(SDL_CONTROLLER_AXIS_LEFTX, 32767));
    input.HandleEvent(StickEvent(SDL_CONTROLLER_AXIS_LEFTY, -32768));  // pushed forward
    input.Sample();
    // The raw range is uneven, -32768 to 32767, yet both ends must read as exactly 1. SDL's stick
    // y is negative when pushed forward, so its sign is turned.
    EXPECT_EQ(input.GetAxisRaw("Horizontal"), 1.0f);
    EXPECT_EQ(input.GetAxisRaw("Vertical"), 1.0f);

    // 1500 of 32767 is under 5 percent. Were it taken as a value, it would beat the left key as an
    // explicit axis does.
    input.HandleEvent(StickEvent(SDL_CONTROLLER_AXIS_LEFTX, 1500));  // resting noise
    input.HandleEvent(StickEvent(SDL_CONTROLLER_AXIS_LEFTY, 0));
    input.HandleEvent(KeyEvent(SDLK_LEFT, true));  // a centred stick leaves the keys in charge
    input.Sample();
    EXPECT_EQ(input.GetAxisRaw("Horizontal"), -1.0f);
    EXPECT_EQ(input.GetAxisRaw("Vertical"), 0.0f);
}

}  // namespace
