// The render-scale setting's text, and the automatic scale chosen from frame times fed in
// by hand: lowered when frames run over budget, raised back when there is room, untouched by
// a single slow frame or a load.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "platform/render/RenderScale.h"

namespace {

// Feeds `frames` frames whose time follows the scale as a view's pixels do: a fixed part
// and a part that goes with the square of the scale. Returns the scale at the end.
float Settle(RenderScaleChooser& chooser, double fixedMs, double fullScaleMs, int frames) {
    for (int i = 0; i < frames; ++i) {
        const double s = chooser.scale();
        chooser.Report(fixedMs + fullScaleMs * s * s);
    }
    return chooser.scale();
}

TEST(RenderScale, TheSettingIsAutoOrANumberInRange) {
    struct Case {
        const char* text;
        bool ok;
        bool automatic;
        float fixed;
    };
    const Case cases[] = {
        {"auto", true, true, 1.0f},   {"1", true, false, 1.0f},     {"0.5", true, false, 0.5f},
        {"0.25", true, false, 0.25f}, {"0.2", false, false, 0.0f},  {"1.5", false, false, 0.0f},
        {"", false, false, 0.0f},     {"0.5x", false, false, 0.0f}, {"nan", false, false, 0.0f},
        {"Auto", false, false, 0.0f}, {"-1", false, false, 0.0f},
    };
    for (const Case& c : cases) {
        RenderScaleSetting out{true, 0.75f};
        std::string error;
        EXPECT_EQ(ParseRenderScale(c.text, out, error), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(out.automatic, c.automatic) << c.text;
            EXPECT_FLOAT_EQ(out.fixed, c.fixed) << c.text;
            EXPECT_TRUE(error.empty());
        } else {
            EXPECT_NE(error.find("render.scale"), std::string::npos) << c.text << ": " << error;
            EXPECT_TRUE(out.automatic) << "a refused text leaves the setting as it was";
            EXPECT_FLOAT_EQ(out.fixed, 0.75f);
        }
    }
}

TEST(RenderScale, FramesWithinBudgetKeepFullScale) {
    RenderScaleChooser chooser(16.0);
    EXPECT_FLOAT_EQ(Settle(chooser, 2.0, 12.0, 600), 1.0f);
}

TEST(RenderScale, SlowFramesLowerTheScaleUntilTheBudgetHolds) {
    // 30 ms a frame at full scale, 4 of them fixed: the budget needs the pixels cut to about half.
    RenderScaleChooser chooser(16.0);
    const float settled = Settle(chooser, 4.0, 26.0, 600);
    EXPECT_LT(settled, 1.0f);
    EXPECT_GE(settled, RenderScaleChooser::kMinScale);
    const double frame = 4.0 + 26.0 * settled * settled;
    EXPECT_LE(frame, 16.0 * 1.05) << "at " << settled;
    // Not lower than it needs: one step up would break the budget.
    const float up = settled + RenderScaleChooser::kStep;
    EXPECT_GT(4.0 + 26.0 * up * up, 16.0 * 0.9) << "at " << settled;
}

TEST(RenderScale, AHopelessDeviceStopsAtTheLeastScale) {
    RenderScaleChooser chooser(16.0);
    EXPECT_FLOAT_EQ(Settle(chooser, 20.0, 80.0, 600), RenderScaleChooser::kMinScale);
}

TEST(RenderScale, TheScaleComesBackWhenTheLoadGoes) {
    RenderScaleChooser chooser(16.0);
    const float loaded = Settle(chooser, 2.0, 40.0, 400);
    ASSERT_LT(loaded, 0.8f);
    // The same device once something else stops competing for it.
    EXPECT_FLOAT_EQ(Settle(chooser, 1.0, 8.0, 2000), 1.0f);
}

TEST(RenderScale, NeitherOneSlowFrameNorALoadMovesTheScale) {
    RenderScaleChooser chooser(16.0);
    std::vector<double> frames(200, 10.0);
    for (size_t i = 0; i < frames.size(); i += RenderScaleChooser::kWindow)
        frames[i] = 45.0;  // a hitch per window
    frames[57] = 2000.0;   // a scene load
    frames[58] = -1.0;     // a clock that stepped back
    for (double ms : frames) chooser.Report(ms);
    EXPECT_FLOAT_EQ(chooser.scale(), 1.0f);
}

TEST(RenderScale, ScalesStayOnWholeSteps) {
    RenderScaleChooser chooser(16.0);
    for (int i = 0; i < 2000; ++i) {
        const double s = chooser.scale();
        // A frame time that wanders, so the choice moves both ways.
        chooser.Report(3.0 + 24.0 * s * s * (1.0 + 0.6 * ((i / 200) % 2)));
        const float steps = chooser.scale() / RenderScaleChooser::kStep;
        ASSERT_NEAR(steps, std::round(steps), 1e-3) << "frame " << i << " at " << chooser.scale();
        ASSERT_GE(chooser.scale(), RenderScaleChooser::kMinScale);
        ASSERT_LE(chooser.scale(), 1.0f);
    }
    chooser.Reset();
    EXPECT_FLOAT_EQ(chooser.scale(), 1.0f);
}

}  // namespace
