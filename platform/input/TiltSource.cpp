// Tilt steering from device orientation angles.
#include "platform/input/TiltSource.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr float kDegrees = 3.14159265358979f / 180.0f;
}

float TiltSource::RollDegrees(float beta, float gamma, float screenAngle) {
    // Which way is down in the device's own frame (x to the right of the portrait screen,
    // y to its top, z out of the glass), from the angles applied z, then x, then y.
    const float b = beta * kDegrees, g = gamma * kDegrees, a = screenAngle * kDegrees;
    const float downX = std::cos(b) * std::sin(g), downY = -std::sin(b);
    // The player's "right" on a turned screen: the device's x turned back by the screen's angle.
    // Measuring against gravity rather than one Euler angle keeps the reading steady however
    // far back the phone leans in the player's hands.
    const float alongRight = downX * std::cos(a) - downY * std::sin(a);
    return std::asin(std::clamp(alongRight, -1.0f, 1.0f)) / kDegrees;
}

float TiltSource::SteerFor(float beta, float gamma, float screenAngle) {
    const float roll = RollDegrees(beta, gamma, screenAngle);
    const float past = std::max(std::fabs(roll) - DeadZoneDegrees, 0.0f);
    const float amount = std::min(past / (FullLockDegrees - DeadZoneDegrees), 1.0f);
    return std::copysign(amount, roll);
}

void TiltSource::SetOrientation(float beta, float gamma, float screenAngle) {
    if (!std::isfinite(beta) || !std::isfinite(gamma) || !std::isfinite(screenAngle)) {
        steer_.reset();
        return;
    }
    steer_ = SteerFor(beta, gamma, screenAngle);
}
