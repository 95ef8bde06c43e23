// The GUI pass's pointer events: built from the mouse or, on a touch device, the
// first touch, handed to OnGUI one at a time and closed by a repaint.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/Engine.h"
#include "core/GuiEvent.h"
#include "core/TypeRegistry.h"
#include "support/TestEngine.h"

// Records every event its OnGUI is called with.
class GuiEventProbe : public Behaviour {
public:
    // Gathers one entry for each OnGUI call, in call order, until the fixture clears it.
    std::vector<std::string> seen;
    void OnGUI() override {
        const GuiEvent& e = engine().CurrentGuiEvent();
        // Indexed by the numeric value of e.type, so the order of these names must match the
        // values of GuiEventType.
        static const char* names[] = {"down", "drag", "up", "repaint"};
        std::string text = names[static_cast<int>(e.type)];
        // A repaint is recorded without a position. The other types add theirs, cut to whole
        // numbers: a press at (10, 20) becomes "down@10,20".
        if (e.type != GuiEventType::Repaint)
            text += "@" + std::to_string(static_cast<int>(e.mousePosition.x)) + "," +
                    std::to_string(static_cast<int>(e.mousePosition.y));
        seen.push_back(text);
    }
};
GAME_REGISTER_COMPONENT(GuiEventProbe) {}

namespace {

class GuiEvents : public ::testing::Test {
protected:
    TestEngine t;
    GuiEventProbe* probe = nullptr;
    void SetUp() override {
        t.Load(R"({"objects": [{"name": "Gui", "components": [{"type": "GuiEventProbe"}]}]})");
        probe = t.Get<GuiEventProbe>("/Gui");
        // Runs one frame before the test body and drops its records, so that start-up does not
        // count.
        t.Frames(1);
        probe->seen.clear();
    }
    // Clears before stepping, so the result holds the events of exactly one frame.
    std::vector<std::string> Frame() {
        probe->seen.clear();
        t.Frames(1);
        return probe->seen;
    }
    using Lines = std::vector<std::string>;
};

TEST_F(GuiEvents, ThePointerGoesDownDragsOnlyWhenItMovesAndComesUp) {
    EXPECT_EQ(Frame(), (Lines{"repaint"})) << "an idle frame only repaints";
    t.input().SetPointerPosition({10, 20});
    t.input().SetPointerPressed(true);
    EXPECT_EQ(Frame(), (Lines{"down@10,20", "repaint"}));
    EXPECT_EQ(Frame(), (Lines{"repaint"})) << "held still: no drag";
    t.input().SetPointerPosition({15, 22});
    EXPECT_EQ(Frame(), (Lines{"drag@15,22", "repaint"}));
    t.input().SetPointerPressed(false);
    EXPECT_EQ(Frame(), (Lines{"up@15,22", "repaint"}));
    // This move gives no event, but the next press reports its position: down@50,50.
    t.input().SetPointerPosition({50, 50});
    EXPECT_EQ(Frame(), (Lines{"repaint"})) << "moving without a press is no drag";
    // A click inside one frame: down and up, no drag.
    t.input().SetPointerPressed(true);
    // Pressed and released before the frame runs: comparing only the state at frame ends would
    // miss the click.
    t.input().SetPointerPressed(false);
    EXPECT_EQ(Frame(), (Lines{"down@50,50", "up@50,50", "repaint"}));
}

TEST_F(GuiEvents, OnATouchDeviceTheFirstFingerIsThePointer) {
    t.input().SetTouchSupported(true);
    // The mouse is pressed elsewhere on purpose: if it were read, the first event would be
    // down@99,99.
    t.input().SetPointerPosition({99, 99});
    t.input().SetPointerPressed(true);
    t.input().SetTouch(3, {10, 20});
    EXPECT_EQ(Frame(), (Lines{"down@10,20", "repaint"})) << "the mouse is not read";
    t.input().SetTouch(3, {12, 25});
    t.input().SetTouch(4, {300, 300});
    EXPECT_EQ(Frame(), (Lines{"drag@12,25", "repaint"})) << "a second finger adds no events";
    EXPECT_EQ(Frame(), (Lines{"repaint"}));
    // Finger 4 is still down at (300, 300), yet the up comes at once and carries finger 3's last
    // position.
    t.input().ReleaseTouch(3);
    EXPECT_EQ(Frame(), (Lines{"up@12,25", "repaint"}));
}

}  // namespace
