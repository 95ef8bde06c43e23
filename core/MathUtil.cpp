// The game's maths helpers: interpolation, angles, smoothing and rotations.
#include "core/MathUtil.h"

#include <algorithm>
#include <cmath>
#include <glm/geometric.hpp>
#include <glm/mat3x3.hpp>

namespace {

// Provides scalar, angle, vector and quaternion helpers that build on one another. Clamp01 bounds
// the interpolation factors, Repeat carries PingPong and DeltaAngle, DeltaAngle carries the angle
// movers, and LookRotation feeds Facing and then TurnToward. Many guards are written as !(x >
// limit) rather than x <= limit, so that NaN also takes the fallback. Nothing is remembered
// between calls; SmoothDamp's velocity lives with the caller.
const glm::quat kIdentity(1.0f, 0.0f, 0.0f, 0.0f);

// Wraps degrees into [0, 360); the last check catches -tiny + 360 rounding up to 360.
float Wrap360(float degrees) {
    // fmod keeps the sign of its input: -450 gives -90, which the next step turns into 270.
    float v = std::fmod(degrees, 360.0f);
    if (v < 0.0f) v += 360.0f;
    if (v >= 360.0f) v = 0.0f;
    return v + 0.0f;  // no -0 in the output
}

// The shortest-arc rotation taking +z onto the unit direction dir.
glm::quat FromForward(const glm::vec3& dir) {
    const glm::vec3 z(0.0f, 0.0f, 1.0f);
    const float d = glm::dot(z, dir);
    // Near the opposite direction both 1 + d and the cross product vanish, leaving nothing to
    // normalise, so a half turn about +y is chosen.
    if (d < -0.999999f) return glm::angleAxis(MathUtil::Pi, glm::vec3(0.0f, 1.0f, 0.0f));
    const glm::vec3 axis = glm::cross(z, dir);
    // Scalar part first. (1 + dot, cross) points along the half-angle quaternion, so normalising
    // replaces any trigonometry: dir = +x gives (1, 0, 1, 0), a yaw of 90.
    return glm::normalize(glm::quat(1.0f + d, axis.x, axis.y, axis.z));
}

}  // namespace

float MathUtil::Clamp(float value, float min, float max) {
    // NaN fails both comparisons and comes back unchanged.
    return value < min ? min : (value > max ? max : value);
}

int MathUtil::Clamp(int value, int min, int max) {
    return value < min ? min : (value > max ? max : value);
}

float MathUtil::Clamp01(float value) {
    return Clamp(value, 0.0f, 1.0f);
}

float MathUtil::Lerp(float a, float b, float t) {
    return a + (b - a) * Clamp01(t);
}

glm::vec2 MathUtil::Lerp(const glm::vec2& a, const glm::vec2& b, float t) {
    return a + (b - a) * Clamp01(t);
}

glm::vec3 MathUtil::Lerp(const glm::vec3& a, const glm::vec3& b, float t) {
    return a + (b - a) * Clamp01(t);
}

glm::vec4 MathUtil::Lerp(const glm::vec4& a, const glm::vec4& b, float t) {
    return a + (b - a) * Clamp01(t);
}

float MathUtil::LerpUnclamped(float a, float b, float t) {
    return a + (b - a) * t;
}

float MathUtil::InverseLerp(float a, float b, float value) {
    // Avoids 0 / 0. A descending range works too: a = 10, b = 0, value = 2.5 gives -7.5 / -10 =
    // 0.75.
    if (a == b) return 0.0f;
    return Clamp01((value - a) / (b - a));
}

float MathUtil::Repeat(float t, float length) {
    if (!(length > 0.0f)) return 0.0f;  // no wave to wrap into; a NaN here would spread into transforms
    // floor rounds down, so negatives wrap upward: t = -30, length = 360 gives -30 + 360 = 330.
    // The clamp catches rounding that strays just outside the range.
    return Clamp(t - std::floor(t / length) * length, 0.0f, length);
}

float MathUtil::PingPong(float t, float length) {
    // With length 3, t = 4 stays 4 in the 6-long period and gives 3 - |4 - 3| = 2, on the way back
    // down.
    t = Repeat(t, length * 2.0f);
    return length - std::fabs(t - length);
}

float MathUtil::DeltaAngle(float current, float target) {
    float delta = Repeat(target - current, 360.0f);
    // From 10 to 350 the wrapped difference is 340, which becomes -20. Exactly 180 stays positive.
    if (delta > 180.0f) delta -= 360.0f;
    return delta;
}

float MathUtil::LerpAngle(float a, float b, float t) {
    // The result is not wrapped: halfway from 350 to 10 is 360, not 0.
    return a + DeltaAngle(a, b) * Clamp01(t);
}

float MathUtil::MoveTowards(float current, float target, float maxDelta) {
    if (std::fabs(target - current) <= maxDelta) return target;
    return current + (target > current ? maxDelta : -maxDelta);
}

glm::vec3 MathUtil::MoveTowards(const glm::vec3& current, const glm::vec3& target, float maxDistanceDelta) {
    const glm::vec3 diff = target - current;
    const float distance = glm::length(diff);
    // The zero test matters when maxDistanceDelta is negative: coincident points would otherwise
    // reach the division below.
    if (distance == 0.0f || distance <= maxDistanceDelta) return target;
    return current + diff / distance * maxDistanceDelta;
}

float MathUtil::MoveTowardsAngle(float current, float target, float maxDelta) {
    const float delta = DeltaAngle(current, target);
    // Returns target as given, so the number may jump by a full turn: 350 toward 10 with a step of
    // 30 gives 10, not 370.
    if (std::fabs(delta) <= maxDelta) return target;
    // current + delta is the target's equivalent nearest to current, so a plain step goes the
    // short way: 350 toward 10 by 5 aims at 370 and gives 355.
    return MoveTowards(current, current + delta, maxDelta);
}

float MathUtil::SmoothStep(float from, float to, float t) {
    t = Clamp01(t);
    const float k = -2.0f * t * t * t + 3.0f * t * t;
    // Weighted form, so k == 1 lands exactly on to.
    return to * k + from * (1.0f - k);
}

float MathUtil::SmoothDamp(float current, float target, float& currentVelocity, float smoothTime,
                           float maxSpeed, float dt) {
    if (!(dt > 0.0f)) return current;
    // Keeps omega finite when smoothTime is zero or negative.
    smoothTime = std::max(0.0001f, smoothTime);
    const float omega = 2.0f / smoothTime;
    const float x = omega * dt;
    // A cheap, accurate stand-in for exp(-x) over the range a frame produces.
    const float decay = 1.0f / (1.0f + x + 0.48f * x * x + 0.235f * x * x * x);

    // Kept because target is replaced below by a possibly nearer point, while the overshoot test
    // needs the real one.
    const float originalTarget = target;
    // Limits speed by limiting the distance the spring sees: maxSpeed 10 and smoothTime 0.5 give
    // 5, so going from 0 to 20 aims at 5 for this step. An infinite maxSpeed leaves the distance
    // alone.
    const float maxChange = std::max(0.0f, maxSpeed) * smoothTime;
    const float change = Clamp(current - target, -maxChange, maxChange);
    target = current - change;

    // The critically damped solution over dt: (change + temp) * decay is the remaining offset, and
    // the velocity on the next line is its derivative. That line must read the old velocity, so
    // temp is computed first.
    const float temp = (currentVelocity + omega * change) * dt;
    currentVelocity = (currentVelocity - omega * temp) * decay;
    float output = target + (change + temp) * decay;

    // Never overshoot: land on the target and stop there.
    if ((originalTarget - current > 0.0f) == (output > originalTarget)) {
        // Reached when a rising value ends above the target, or a falling or resting one ends at
        // or below it.
        output = originalTarget;
        currentVelocity = 0.0f;
    }
    return output;
}

bool MathUtil::Approximately(float a, float b) {
    const float tolerance = std::max(1e-6f * std::max(std::fabs(a), std::fabs(b)),
                                     std::numeric_limits<float>::denorm_min() * 8.0f);
    // The comparison is strict, so the tiny floor in the tolerance is what makes 0 equal to 0.
    // Around 1000 the tolerance is 0.001.
    return std::fabs(b - a) < tolerance;
}

glm::quat MathUtil::LookRotation(const glm::vec3& forward, const glm::vec3& up) {
    const float length = glm::length(forward);
    if (!(length > 1e-6f)) return kIdentity;
    const glm::vec3 f = forward / length;
    // Up cross forward gives right in this frame (+y cross +z = +x); swapping the operands would
    // mirror the basis.
    glm::vec3 right = glm::cross(up, f);
    const float rightLength = glm::length(right);
    if (!(rightLength > 1e-6f)) return FromForward(f);
    right /= rightLength;
    // Recomputed because up need not be perpendicular to forward, and the matrix below needs three
    // perpendicular unit columns.
    const glm::vec3 trueUp = glm::cross(f, right);
    return glm::normalize(glm::quat_cast(glm::mat3(right, trueUp, f)));
}

glm::quat MathUtil::Slerp(const glm::quat& a, const glm::quat& b, float t) {
    t = Clamp01(t);
    glm::quat to = b;
    float cosine = glm::dot(a, b);
    if (cosine < 0.0f) {
        // q and -q are the same rotation; flipping one makes the path take the shorter arc.
        to = -b;
        cosine = -cosine;
    }
    // Nearly the same rotation: the sine below would vanish, and a straight line is exact enough.
    if (cosine > 0.9995f) return glm::normalize(a * (1.0f - t) + to * t);
    const float theta = std::acos(cosine);
    const float sine = std::sin(theta);
    return glm::normalize(a * (std::sin((1.0f - t) * theta) / sine) + to * (std::sin(t * theta) / sine));
}

glm::quat MathUtil::Nlerp(const glm::quat& a, const glm::quat& b, float t) {
    t = Clamp01(t);
    const glm::quat to = glm::dot(a, b) < 0.0f ? -b : b;
    const glm::quat mixed = a * (1.0f - t) + to * t;
    const float length = glm::length(mixed);
    // Unit inputs on the same side mix to a length of at least about 0.7, so this catches zero or
    // NaN quaternions.
    if (!(length > 1e-6f)) return a;
    return mixed / length;
}

glm::quat MathUtil::RotateTowards(const glm::quat& from, const glm::quat& to, float maxDegrees) {
    const float angle = Angle(from, to);
    if (angle <= maxDegrees) return to;
    // Here angle exceeds maxDegrees, so a 90 degree gap with a limit of 30 gives t = 1/3. A
    // negative limit clamps to 0 in Slerp and stays at from.
    return Slerp(from, to, maxDegrees / angle);
}

float MathUtil::Angle(const glm::quat& a, const glm::quat& b) {
    // atan2 of the relative rotation keeps small angles precise, where acos of a dot would not.
    const glm::quat rel = glm::conjugate(a) * b;
    const float sine = glm::length(glm::vec3(rel.x, rel.y, rel.z));
    // The absolute value treats q and -q alike, which keeps the result within 0..180.
    return 2.0f * std::atan2(sine, std::fabs(rel.w)) * Rad2Deg;
}

float MathUtil::Angle(const glm::vec3& a, const glm::vec3& b) {
    const float denominator = std::sqrt(glm::dot(a, a) * glm::dot(b, b));
    if (!(denominator > 1e-15f)) return 0.0f;
    // Rounding can push the cosine of parallel vectors just past 1, where acos returns NaN.
    return std::acos(Clamp(glm::dot(a, b) / denominator, -1.0f, 1.0f)) * Rad2Deg;
}

glm::quat MathUtil::QuatFromEuler(const glm::vec3& degrees) {
    const glm::quat qx = glm::angleAxis(degrees.x * Deg2Rad, glm::vec3(1.0f, 0.0f, 0.0f));
    const glm::quat qy = glm::angleAxis(degrees.y * Deg2Rad, glm::vec3(0.0f, 1.0f, 0.0f));
    const glm::quat qz = glm::angleAxis(degrees.z * Deg2Rad, glm::vec3(0.0f, 0.0f, 1.0f));
    return qy * qx * qz;
}

glm::vec3 MathUtil::EulerFromQuat(const glm::quat& rotation) {
    // R = Ry * Rx * Rz. GLM matrices are column-major: element (row r, column c) is m[c][r].
    // Row 1 of R is (cx sz, cx cz, -sx); column 2 is (sy cx, -sx, cy cx).
    const glm::mat3 m = glm::mat3_cast(glm::normalize(rotation));
    const float sinX = Clamp(-m[2][1], -1.0f, 1.0f);
    const float x = std::asin(sinX);
    float y;
    float z;
    if (std::fabs(sinX) < 0.99999f) {
        y = std::atan2(m[2][0], m[2][2]);
        // Both terms carry the factor cos x, positive in this branch, so it cancels inside atan2.
        z = std::atan2(m[0][1], m[1][1]);
    } else {
        // Pitch at +-90: yaw and roll turn about the same axis, so give it all to yaw.
        z = 0.0f;
        // With roll set to 0, column 0 of R is (cos y, 0, -sin y), which still gives yaw when the
        // pitch terms have collapsed.
        y = std::atan2(-m[0][2], m[0][0]);
    }
    return glm::vec3(Wrap360(x * Rad2Deg), Wrap360(y * Rad2Deg), Wrap360(z * Rad2Deg));
}

float MathUtil::Distance(const glm::vec3& a, const glm::vec3& b) {
    return glm::length(b - a);
}

glm::quat MathUtil::Facing(const glm::vec3& from, const glm::vec3& point, const glm::quat& current) {
    const glm::vec3 d = point - from;
    // Compares squared length, so the cut-off is a distance of 1e-6, the same as in LookRotation.
    if (!(glm::dot(d, d) > 1e-12f)) return current;
    return LookRotation(d);
}

glm::quat MathUtil::TurnToward(const glm::quat& current, const glm::vec3& from, const glm::vec3& point,
                               float t) {
    return Nlerp(current, Facing(from, point, current), t);
}

glm::vec3 MathUtil::MoveForward(const glm::vec3& position, const glm::quat& rotation, float speed, float dt) {
    return position + Forward(rotation) * (speed * dt);
}

glm::vec3 MathUtil::HorizontalDirection(float yawDegrees) {
    const float r = yawDegrees * Deg2Rad;
    return glm::vec3(std::sin(r), 0.0f, std::cos(r));
}

glm::vec3 MathUtil::Normalized(const glm::vec3& v) {
    const float length = glm::length(v);
    if (!(length > 1e-6f)) return glm::vec3(0.0f);
    return v / length;
}
