// Tilt steering from the device's orientation: which way the phone held sideways is tipped,
// for each way the screen can be turned, with its dead zone, full lock and missing readings.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/input/TiltSource.h"

namespace {

constexpr float kSpan = TiltSource::FullLockDegrees - TiltSource::DeadZoneDegrees;

TEST(TiltSource, SteersByTheEdgeThatTipsDownOnTheTurnedScreen) {
    const struct {
        const char* what;
        float beta, gamma, screenAngle;
        float steer;
    } cases[] = {
        {"flat on a table", 0, 0, 90, 0},
        {"flat, portrait", 0, 0, 0, 0},
        // Turned anticlockwise (top to the left): lifting the top, the left-hand end, tips right.
        {"landscape 90, top lifted", 10, 0, 90, 8 / kSpan},
        {"landscape 90, top lowered", -10, 0, 90, -8 / kSpan},
        // Turned the other way the same lift is the right-hand end going up: a left turn.
        {"landscape 270, top lifted", 10, 0, 270, -8 / kSpan},
        {"landscape 270, top lowered", -10, 0, 270, 8 / kSpan},
        // Leaning back towards the player changes nothing about the turn.
        {"landscape 90, leaning back", 10, 60, 90, 8 / kSpan},
        {"landscape 270, leaning back", -10, -50, 270, 8 / kSpan},
        // Upright in portrait the sideways tilt is gamma's.
        {"portrait, right edge down", 0, 10, 0, 8 / kSpan},
        {"portrait upside down", 0, 10, 180, -8 / kSpan},
        {"inside the dead zone", TiltSource::DeadZoneDegrees * 0.9f, 0, 90, 0},
        {"past full lock", 70, 0, 90, 1},
        {"past full lock the other way", -70, 0, 90, -1},
    };
    for (const auto& c : cases) {
        TiltSource tilt;
        tilt.SetOrientation(c.beta, c.gamma, c.screenAngle);
        ASSERT_TRUE(tilt.Steer().has_value()) << c.what;
        EXPECT_NEAR(*tilt.Steer(), c.steer, 1e-3f) << c.what;
    }
}

TEST(TiltSource, RollIsTheAngleOfTheScreensSidewaysAxis) {
    // 30 degrees of lift on the top, leaning back by any amount, reads 30 degrees of roll.
    for (float lean : {0.0f, 30.0f, 75.0f})
        EXPECT_NEAR(TiltSource::RollDegrees(30.0f, lean, 90.0f), 30.0f, 0.05f) << "lean " << lean;
    EXPECT_NEAR(TiltSource::RollDegrees(0.0f, 30.0f, 0.0f), 30.0f, 0.05f);
}

TEST(TiltSource, NoReadingUntilTheDeviceGivesOneAndAfterItStops) {
    TiltSource tilt;
    EXPECT_FALSE(tilt.Steer().has_value()) << "a device that never reported has no tilt";
    tilt.SetOrientation(20.0f, 0.0f, 90.0f);
    EXPECT_TRUE(tilt.Steer().has_value());
    tilt.Clear();
    EXPECT_FALSE(tilt.Steer().has_value());
    const float nan = std::numeric_limits<float>::quiet_NaN();
    tilt.SetOrientation(nan, 0.0f, 90.0f);
    EXPECT_FALSE(tilt.Steer().has_value()) << "a reading without angles is no reading";
}

}  // namespace
