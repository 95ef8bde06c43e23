// The flasher's pulse on a sprite and on a UI group.
#include <gtest/gtest.h>

#include "components/flasher.h"
#include "core/Render.h"
#include "core/UI.h"
#include "support/TestEngine.h"

namespace {

TEST(flasherTest, PulsesTheSpriteBetweenItsColoursAndNeverFadesAGroupBelowFourTenths) {
    TestEngine t;
    t.Load(R"({"objects": [{"name": "Pulse", "components": [{"type": "SpriteRenderer"}, {"type": "UIGroup"},
              {"type": "flasher", "speed": 1, "col1": [1, 0, 0, 1], "col2": [0, 0, 1, 1]}]}]})");
    auto* sprite = t.Get<SpriteRenderer>("/Pulse");
    auto* group = t.Get<UIGroup>("/Pulse");
    float lowest = 1.0f;
    struct Seen {
        int frame;
        glm::vec4 colour;
    };
    // col2 at t = 1, halfway back at t = 1.5, col1 again at t = 2.
    const std::vector<Seen> checks = {{60, {0, 0, 1, 1}}, {90, {0.5f, 0, 0.5f, 1}}, {120, {1, 0, 0, 1}}};
    // Declared outside the loop so that each check carries on where the last one stopped: 60
    // frames, then 30 more, then another 30.
    int frame = 0;
    for (const Seen& s : checks) {
        for (; frame < s.frame; ++frame) {
            t.Frames(1);
            lowest = std::min(lowest, group->alpha());
        }
        const glm::vec4 c = sprite->material()->color;
        for (int i = 0; i < 4; ++i) EXPECT_NEAR(c[i], s.colour[i], 1e-3f) << "frame " << s.frame;
    }
    // The floor is reached at frame 120, where the wave is back at 0; the first frame is already
    // slightly above it.
    EXPECT_NEAR(lowest, 0.4f, 1e-3f);
}

// A running flasher would have the group at about 0.7 after these 30 frames, so an alpha of 1
// shows that it was never touched.
TEST(flasherTest, ASwitchedOffFlasherLeavesItsObjectAlone) {
    TestEngine t;
    t.Load(R"({"objects": [{"name": "Pulse", "components": [{"type": "UIGroup"},
              {"type": "flasher", "enabled": false, "speed": 1}]}]})");
    t.Frames(30);
    EXPECT_FLOAT_EQ(t.Get<UIGroup>("/Pulse")->alpha(), 1.0f);
}

}  // namespace
