// Easing curves: exact endpoints for every curve, the back overshoot, known
// values, the in/out mirror relations, and the scene-file names.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/tween/Easing.h"

namespace {

// Checks the easing functions through their enum, their names and a table of known points. TypeAt
// turns a loop index into a curve type and kTypeCount ends the loops, so the endpoint, mirror and
// name tests reach a new curve without being edited. That holds only while the enum values run
// from 0 without gaps and Count stays last.
EaseType TypeAt(int i) {
    return static_cast<EaseType>(i);
}
constexpr int kTypeCount = static_cast<int>(EaseType::Count);

TEST(Easing, EveryCurveStartsAtZeroAndEndsExactlyAtOne) {
    for (int i = 0; i < kTypeCount; ++i) {
        const EaseType type = TypeAt(i);
        const std::string name(Easing::Name(type));
        EXPECT_EQ(Easing::Evaluate(type, 0.0f), 0.0f) << name;
        EXPECT_EQ(Easing::Evaluate(type, 1.0f), 1.0f) << name;
        EXPECT_EQ(Easing::Evaluate(type, -0.5f), 0.0f) << name;  // t clamped
        EXPECT_EQ(Easing::Evaluate(type, 3.0f), 1.0f) << name;
        // NaN fails every ordered comparison, so it can slip through a plain range clamp; it has
        // to come out as the start value.
        EXPECT_EQ(Easing::Evaluate(type, std::numeric_limits<float>::quiet_NaN()), 0.0f) << name;
    }
}

TEST(Easing, BackOutOvershootsThenSettlesOnOne) {
    float peak = 0.0f;
    // With s = 1.70158 the peak lies near t = 0.58, well inside the sampled range of 0.001 to
    // 0.999.
    for (int i = 1; i < 1000; ++i) peak = std::max(peak, Easing::OutBack(i / 1000.0f));
    EXPECT_GT(peak, 1.09f);  // about 10 % past the target with s = 1.70158
    EXPECT_LT(peak, 1.11f);
    EXPECT_EQ(Easing::OutBack(1.0f), 1.0f);
    EXPECT_LT(Easing::InBack(0.3f), 0.0f);  // and the in-curve dips below the start
}

TEST(Easing, KnownValues) {
    // Some of these by hand: InOutQuad at 0.25 is 2 * 0.0625 = 0.125, OutQuint at 0.5 is 1 - 0.5^5
    // = 0.96875, InExpo at 0.5 is 2^-5 = 0.03125, and InCirc at 0.6 is 1 - sqrt(1 - 0.36) = 0.2.
    const struct {
        EaseType type;
        float t, expected;
    } cases[] = {
        {EaseType::Linear, 0.3f, 0.3f},        {EaseType::InQuad, 0.5f, 0.25f},
        {EaseType::OutQuad, 0.5f, 0.75f},      {EaseType::InOutQuad, 0.25f, 0.125f},
        {EaseType::InCubic, 0.5f, 0.125f},     {EaseType::InOutCubic, 0.5f, 0.5f},
        {EaseType::InQuart, 0.5f, 0.0625f},    {EaseType::OutQuint, 0.5f, 0.96875f},
        {EaseType::OutSine, 0.5f, 0.7071068f}, {EaseType::InExpo, 0.5f, 0.03125f},
        {EaseType::InCirc, 0.6f, 0.2f},        {EaseType::OutBounce, 0.5f, 0.765625f},
        {EaseType::InBack, 0.5f, -0.0876975f}, {EaseType::OutBack, 0.5f, 1.0876975f},
        {EaseType::OutElastic, 0.1f, 1.25f},
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(Easing::Evaluate(c.type, c.t), c.expected, 1e-5f)
            << Easing::Name(c.type) << " at " << c.t;
    }
}

TEST(Easing, InIsOutMirroredAndInOutIsSymmetric) {
    // The types run Linear, then In, Out, InOut for each family.
    for (int family = 1; family + 2 < kTypeCount; family += 3) {
        // Families start at 1, 4, 7 and so on; a type inserted inside a family would pair the
        // wrong curves here.
        const EaseType in = TypeAt(family), out = TypeAt(family + 1), inOut = TypeAt(family + 2);
        for (float t = 0.05f; t < 1.0f; t += 0.05f) {
            // For InQuad at 0.25: 0.0625 = 1 - OutQuad(0.75) = 1 - 0.9375. The tolerance is wider
            // than above because t is a running sum and gathers rounding error.
            EXPECT_NEAR(Easing::Evaluate(in, t), 1.0f - Easing::Evaluate(out, 1.0f - t), 1e-4f)
                << Easing::Name(in) << " at " << t;
            EXPECT_NEAR(Easing::Evaluate(inOut, t), 1.0f - Easing::Evaluate(inOut, 1.0f - t), 1e-4f)
                << Easing::Name(inOut) << " at " << t;
        }
        EXPECT_NEAR(Easing::Evaluate(inOut, 0.5f), 0.5f, 1e-5f) << Easing::Name(inOut);
    }
}

TEST(Easing, ParsesSceneFileNames) {
    EXPECT_EQ(Easing::Parse("easeOutBack"), EaseType::OutBack);
    EXPECT_EQ(Easing::Parse("linear"), EaseType::Linear);
    EXPECT_EQ(Easing::Parse("EASEINOUTSINE"), EaseType::InOutSine);
    EXPECT_EQ(Easing::Parse(""), std::nullopt);
    // The whole name must match; this one merely begins with a valid name.
    EXPECT_EQ(Easing::Parse("easeOutBackwards"), std::nullopt);
    for (int i = 0; i < kTypeCount; ++i) EXPECT_EQ(Easing::Parse(Easing::Name(TypeAt(i))), TypeAt(i));
}

}  // namespace
