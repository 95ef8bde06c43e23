// The game's maths helpers: angle wrapping, smoothing, look rotations and the
// z-x-y Euler convention that scene files and cameras rely on.
#include <gtest/gtest.h>

#include <cmath>
#include <glm/geometric.hpp>

#include "core/MathUtil.h"

namespace {

const glm::quat kIdentity(1.0f, 0.0f, 0.0f, 0.0f);

void ExpectNear(const glm::vec3& actual, const glm::vec3& expected, float tolerance = 1e-4f) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

glm::quat Yaw(float degrees) {
    return MathUtil::QuatFromEuler({0.0f, degrees, 0.0f});
}

struct ScalarCase {
    float a, b, t, expected;
};

TEST(MathUtil, LerpAngleTurnsTheShorterWay) {
    const ScalarCase cases[] = {
        {350.0f, 10.0f, 0.5f, 360.0f},  // across 0/360 through 0, not back through 180
        {10.0f, 350.0f, 0.5f, 0.0f},   {350.0f, 10.0f, 0.1f, 352.0f},  // 10 % of a 20 degree gap
        {0.0f, 270.0f, 0.5f, -45.0f},  {0.0f, 180.0f, 0.5f, 90.0f},    // 180 is not reduced
        {90.0f, 180.0f, 2.0f, 180.0f}, {90.0f, 180.0f, -1.0f, 90.0f},  // t clamped
        {720.0f, 10.0f, 1.0f, 730.0f},
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(MathUtil::LerpAngle(c.a, c.b, c.t), c.expected, 1e-3f)
            << c.a << " -> " << c.b << " t=" << c.t;
    }
    EXPECT_NEAR(MathUtil::DeltaAngle(720.0f, 10.0f), 10.0f, 1e-4f);
    EXPECT_NEAR(MathUtil::DeltaAngle(10.0f, 350.0f), -20.0f, 1e-4f);
}

TEST(MathUtil, SmoothStepEasesAndClamps) {
    const ScalarCase cases[] = {
        {0.0f, 10.0f, 0.0f, 0.0f},     {0.0f, 10.0f, 1.0f, 10.0f}, {0.0f, 10.0f, 0.5f, 5.0f},
        {0.0f, 10.0f, 0.25f, 1.5625f},  // k = 3/16 - 2/64
        {0.0f, 10.0f, 2.0f, 10.0f},    {0.0f, 10.0f, -1.0f, 0.0f}, {100.0f, 0.0f, 0.5f, 50.0f},
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(MathUtil::SmoothStep(c.a, c.b, c.t), c.expected, 1e-4f)
            << c.a << " -> " << c.b << " t=" << c.t;
    }
    EXPECT_EQ(MathUtil::SmoothStep(0.1f, 0.7f, 1.0f), 0.7f);
}

TEST(MathUtil, PingPongAndRepeatWrapNegativesToo) {
    const struct {
        float t, length, expected;
    } cases[] = {
        {0.0f, 1.0f, 0.0f}, {0.5f, 1.0f, 0.5f},   {1.0f, 1.0f, 1.0f},  {1.5f, 1.0f, 0.5f},
        {2.0f, 1.0f, 0.0f}, {2.25f, 1.0f, 0.25f}, {-0.5f, 1.0f, 0.5f}, {3.0f, 2.0f, 1.0f},
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(MathUtil::PingPong(c.t, c.length), c.expected, 1e-5f) << c.t << " over " << c.length;
    }
    EXPECT_NEAR(MathUtil::Repeat(-1.0f, 360.0f), 359.0f, 1e-4f);
    EXPECT_NEAR(MathUtil::Repeat(725.0f, 360.0f), 5.0f, 1e-4f);
    EXPECT_EQ(MathUtil::PingPong(3.0f, 0.0f), 0.0f);
}

TEST(MathUtil, LerpFamilyClampsWhereItShould) {
    EXPECT_EQ(MathUtil::Lerp(0.0f, 10.0f, 1.5f), 10.0f);
    EXPECT_EQ(MathUtil::Lerp(0.0f, 10.0f, -0.5f), 0.0f);
    EXPECT_EQ(MathUtil::LerpUnclamped(0.0f, 10.0f, 1.5f), 15.0f);
    EXPECT_EQ(MathUtil::InverseLerp(0.0f, 10.0f, 2.5f), 0.25f);
    EXPECT_EQ(MathUtil::InverseLerp(0.0f, 10.0f, 20.0f), 1.0f);
    EXPECT_EQ(MathUtil::InverseLerp(5.0f, 5.0f, 3.0f), 0.0f);
    ExpectNear(MathUtil::Lerp(glm::vec3(1.0f), glm::vec3(3.0f), 0.5f), glm::vec3(2.0f));
    EXPECT_TRUE(MathUtil::Approximately(1.0f, 1.0f + 1e-7f));
    EXPECT_TRUE(MathUtil::Approximately(0.0f, 0.0f));
    EXPECT_FALSE(MathUtil::Approximately(1.0f, 1.001f));
}

TEST(MathUtil, MoveTowardsNeverOvershoots) {
    const ScalarCase cases[] = {
        {0.0f, 10.0f, 3.0f, 3.0f},
        {9.0f, 10.0f, 3.0f, 10.0f},
        {10.0f, 0.0f, 4.0f, 6.0f},
        {5.0f, 5.0f, 1.0f, 5.0f},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MathUtil::MoveTowards(c.a, c.b, c.t), c.expected) << c.a << " -> " << c.b;

    ExpectNear(MathUtil::MoveTowards(glm::vec3(0.0f), glm::vec3(3.0f, 4.0f, 0.0f), 2.0f), {1.2f, 1.6f, 0.0f});
    EXPECT_EQ(MathUtil::MoveTowards(glm::vec3(0.0f), glm::vec3(3.0f, 4.0f, 0.0f), 10.0f),
              glm::vec3(3.0f, 4.0f, 0.0f));
    EXPECT_EQ(MathUtil::MoveTowards(glm::vec3(1.0f), glm::vec3(1.0f), 0.0f), glm::vec3(1.0f));

    EXPECT_NEAR(MathUtil::MoveTowardsAngle(350.0f, 10.0f, 5.0f), 355.0f, 1e-4f);
    EXPECT_EQ(MathUtil::MoveTowardsAngle(350.0f, 10.0f, 30.0f), 10.0f);
}

TEST(MathUtil, SmoothDampSettlesWithoutOvershoot) {
    float value = 0.0f;
    float velocity = 0.0f;
    float previous = value;
    for (int frame = 0; frame < 240; ++frame) {
        value = MathUtil::SmoothDamp(value, 10.0f, velocity, 0.3f, 1.0f / 60.0f);
        ASSERT_GE(value, previous) << "frame " << frame;
        ASSERT_LE(value, 10.0f) << "frame " << frame;
        previous = value;
    }
    EXPECT_NEAR(value, 10.0f, 0.01f);

    // A speed cap of 2 per second keeps each 1/60 s step within 2/60.
    value = 0.0f;
    velocity = 0.0f;
    const float next = MathUtil::SmoothDamp(value, 100.0f, velocity, 0.1f, 2.0f, 1.0f / 60.0f);
    EXPECT_LE(next, 2.0f / 60.0f + 1e-5f);

    // A paused clock changes nothing (and divides by nothing).
    velocity = 3.0f;
    EXPECT_EQ(MathUtil::SmoothDamp(4.0f, 10.0f, velocity, 0.3f, 0.0f), 4.0f);
    EXPECT_EQ(velocity, 3.0f);
}

TEST(MathUtil, LookRotationPointsForwardWithUpRight) {
    const glm::vec3 forwards[] = {{0, 0, 1},  {1, 0, 0}, {0, 0, -1},
                                  {-1, 0, 0}, {1, 1, 1}, {0.2f, -3.0f, 1.0f}};
    for (const glm::vec3& f : forwards) {
        const glm::quat q = MathUtil::LookRotation(f);
        ExpectNear(MathUtil::Forward(q), glm::normalize(f));
        // No roll: the right axis stays level, and up leans toward world up.
        EXPECT_NEAR((q * glm::vec3(1, 0, 0)).y, 0.0f, 1e-5f);
        EXPECT_GT((q * glm::vec3(0, 1, 0)).y, 0.0f);
    }
    EXPECT_NEAR(MathUtil::EulerFromQuat(MathUtil::LookRotation({1, 0, 0})).y, 90.0f, 1e-3f);
    EXPECT_NEAR(MathUtil::EulerFromQuat(MathUtil::LookRotation({-1, 0, 0})).y, 270.0f, 1e-3f);
    EXPECT_NEAR(MathUtil::EulerFromQuat(MathUtil::LookRotation({0, 0, -1})).y, 180.0f, 1e-3f);

    // A custom up rolls the rotation toward it.
    ExpectNear(MathUtil::LookRotation({0, 0, 1}, {1, 0, 0}) * glm::vec3(0, 1, 0), {1, 0, 0});
    // Straight down, or up: no roll can follow from world up, but forward still lands.
    ExpectNear(MathUtil::Forward(MathUtil::LookRotation({0, -2, 0})), {0, -1, 0});
    ExpectNear(MathUtil::Forward(MathUtil::LookRotation({0, 5, 0})), {0, 1, 0});
    EXPECT_EQ(MathUtil::LookRotation(glm::vec3(0.0f)), kIdentity);
}

TEST(MathUtil, EulerAppliesZThenXThenY) {
    // A positive yaw of 90 turns forward into right.
    ExpectNear(Yaw(90.0f) * glm::vec3(0, 0, 1), {1, 0, 0});
    // Pitch 30 tips forward down to (0, -0.5, 0.866); yaw 90 then swings that to the right.
    ExpectNear(MathUtil::QuatFromEuler({30, 90, 0}) * glm::vec3(0, 0, 1), {0.866025f, -0.5f, 0.0f});
    // Roll first takes up to -x, yaw then brings it to +z. Yaw before roll would leave it at -x.
    ExpectNear(MathUtil::QuatFromEuler({0, 90, 90}) * glm::vec3(0, 1, 0), {0, 0, 1});
    ExpectNear(MathUtil::QuatFromEuler({0, 0, 90}) * glm::vec3(1, 0, 0), {0, 1, 0});
}

TEST(MathUtil, EulerFromQuatGivesEachAngleIn0To360) {
    const struct {
        glm::vec3 in, expected;
    } cases[] = {
        {{30, 90, 0}, {30, 90, 0}},     {{-30, -90, 10}, {330, 270, 10}}, {{10, 200, 350}, {10, 200, 350}},
        {{0, -45, 0}, {0, 315, 0}},     {{45, 120, -60}, {45, 120, 300}}, {{0, 0, 0}, {0, 0, 0}},
        {{0, 720 + 15, 0}, {0, 15, 0}}, {{-80, 5, 0}, {280, 5, 0}},
    };
    for (const auto& c : cases) {
        const glm::vec3 e = MathUtil::EulerFromQuat(MathUtil::QuatFromEuler(c.in));
        for (int i = 0; i < 3; ++i) {
            EXPECT_GE(e[i], 0.0f);
            EXPECT_LT(e[i], 360.0f);
            EXPECT_NEAR(MathUtil::DeltaAngle(e[i], c.expected[i]), 0.0f, 1e-2f)
                << "component " << i << " of (" << c.in.x << ", " << c.in.y << ", " << c.in.z << ")";
        }
    }
    // A hair below zero must wrap to just under 360 or to 0, never to 360 itself.
    EXPECT_LT(MathUtil::EulerFromQuat(Yaw(-1e-5f)).y, 360.0f);
}

TEST(MathUtil, EulerRoundTripKeepsTheRotation) {
    // A fixed spread of angles, each axis over its whole circle, kept off gimbal lock.
    for (int i = 0; i < 300; ++i) {
        const glm::vec3 in(std::fmod(i * 37.0f, 360.0f), std::fmod(i * 53.0f + 11.0f, 360.0f),
                           std::fmod(i * 71.0f + 23.0f, 360.0f));
        const float pitchFromLock = std::fabs(std::fmod(in.x, 180.0f) - 90.0f);
        if (pitchFromLock < 2.0f) continue;
        const glm::quat q = MathUtil::QuatFromEuler(in);
        const glm::quat back = MathUtil::QuatFromEuler(MathUtil::EulerFromQuat(q));
        ASSERT_LT(MathUtil::Angle(q, back), 0.05f) << in.x << ", " << in.y << ", " << in.z;
    }
    // At gimbal lock the numbers change (roll folds into yaw) but the rotation does not.
    for (const glm::vec3 in : {glm::vec3(90, 30, 20), glm::vec3(-90, 10, 40)}) {
        const glm::quat q = MathUtil::QuatFromEuler(in);
        const glm::vec3 e = MathUtil::EulerFromQuat(q);
        EXPECT_EQ(e.z, 0.0f);
        EXPECT_LT(MathUtil::Angle(q, MathUtil::QuatFromEuler(e)), 0.1f);
    }
}

TEST(MathUtil, InterpolatedRotationsTakeTheShorterPath) {
    const glm::quat from = Yaw(10.0f);
    const glm::quat to = Yaw(350.0f);
    for (const glm::quat target : {to, -to}) {  // -q is the same rotation from the other hemisphere
        EXPECT_NEAR(
            MathUtil::DeltaAngle(MathUtil::EulerFromQuat(MathUtil::Slerp(from, target, 0.5f)).y, 0.0f), 0.0f,
            1e-3f);
        EXPECT_NEAR(
            MathUtil::DeltaAngle(MathUtil::EulerFromQuat(MathUtil::Nlerp(from, target, 0.5f)).y, 0.0f), 0.0f,
            1e-3f);
    }
    EXPECT_LT(MathUtil::Angle(MathUtil::Nlerp(from, to, 2.0f), to), 1e-2f);
    EXPECT_LT(MathUtil::Angle(MathUtil::Slerp(from, to, 0.25f), Yaw(5.0f)), 1e-2f);
    EXPECT_LT(MathUtil::Angle(MathUtil::Nlerp(from, from, 0.5f), from), 1e-2f);
}

TEST(MathUtil, RotateTowardsAndAngles) {
    EXPECT_NEAR(MathUtil::Angle(MathUtil::RotateTowards(kIdentity, Yaw(90.0f), 30.0f), Yaw(30.0f)), 0.0f,
                1e-2f);
    EXPECT_EQ(MathUtil::RotateTowards(kIdentity, Yaw(90.0f), 120.0f), Yaw(90.0f));

    EXPECT_NEAR(MathUtil::Angle(kIdentity, Yaw(90.0f)), 90.0f, 1e-3f);
    EXPECT_NEAR(MathUtil::Angle(Yaw(10.0f), -Yaw(10.0f)), 0.0f, 1e-3f);
    EXPECT_NEAR(MathUtil::Angle(Yaw(0.5f), Yaw(0.0f)), 0.5f, 1e-3f);
    EXPECT_NEAR(MathUtil::Angle(glm::vec3(1, 0, 0), glm::vec3(0, 3, 0)), 90.0f, 1e-4f);
    EXPECT_NEAR(MathUtil::Angle(glm::vec3(1, 0, 0), glm::vec3(-2, 0, 0)), 180.0f, 1e-4f);
    EXPECT_EQ(MathUtil::Angle(glm::vec3(0, 1, 0), glm::vec3(0.0f)), 0.0f);  // no contact yet: no slope
}

}  // namespace

TEST(MathUtil, MoversVocabularyFacesTurnsAndMovesAlongTheForwardAxis) {
    const glm::quat tilted = MathUtil::QuatFromEuler({0, 30, 0});
    // Facing a point: forward along the difference; the same point keeps the rotation (no NaN).
    const glm::quat face = MathUtil::Facing({1, 0, 1}, {1, 0, 11}, tilted);
    EXPECT_LT(MathUtil::Angle(MathUtil::Forward(face), {0, 0, 1}), 1e-3f);
    EXPECT_EQ(MathUtil::Facing({1, 2, 3}, {1, 2, 3}, tilted), tilted);
    // Turning by a factor: clamped, and halfway by normalised interpolation.
    const glm::quat identity(1, 0, 0, 0);
    EXPECT_EQ(MathUtil::TurnToward(identity, {0, 0, 0}, {10, 0, 0}, 0.0f), identity);
    EXPECT_LT(MathUtil::Angle(MathUtil::TurnToward(identity, {0, 0, 0}, {10, 0, 0}, 5.0f),
                              MathUtil::LookRotation({1, 0, 0})),
              1e-3f);
    EXPECT_NEAR(MathUtil::EulerFromQuat(MathUtil::TurnToward(identity, {0, 0, 0}, {10, 0, 0}, 0.5f)).y, 45.0f,
                1e-3f);
    // Moving forward and the horizontal direction of a yaw agree.
    const glm::vec3 moved = MathUtil::MoveForward({0, 1, 0}, MathUtil::QuatFromEuler({0, 90, 0}), 4.0f, 0.5f);
    EXPECT_NEAR(glm::length(moved - glm::vec3(2, 1, 0)), 0.0f, 1e-5f);
    EXPECT_NEAR(glm::length(MathUtil::HorizontalDirection(90.0f) - glm::vec3(1, 0, 0)), 0.0f, 1e-6f);
    EXPECT_NEAR(glm::length(MathUtil::HorizontalDirection(-180.0f) - glm::vec3(0, 0, -1)), 0.0f, 1e-6f);
    EXPECT_FLOAT_EQ(MathUtil::Distance({1, 2, 3}, {4, 6, 3}), 5.0f);
    EXPECT_EQ(MathUtil::Normalized(glm::vec3(0.0f)), glm::vec3(0.0f));
    EXPECT_NEAR(glm::length(MathUtil::Normalized({3, 0, 4})), 1.0f, 1e-6f);
}
