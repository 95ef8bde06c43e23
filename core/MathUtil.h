// The game's maths helpers on top of GLM: clamped interpolation, angle wrapping,
// smoothing, look rotations and the game's Euler convention. Angles are degrees.
//
// Coordinates: +y up, +z forward, +x right. Seen from the usual editor view this
// is a left-handed frame; rotations are plain GLM quaternions, so a positive yaw
// of 90 about +y turns +z forward into +x, a positive pitch about +x tips the
// forward axis down (+z toward -y), and a positive roll about +z turns +x toward +y.
// Euler angles (x = pitch, y = yaw, z = roll) are applied z first, then x, then y:
// q = qy * qx * qz.
#pragma once
#include <glm/gtc/quaternion.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>
#include <limits>

struct MathUtil {
    static constexpr float Pi = 3.14159265358979f;
    static constexpr float Deg2Rad = Pi / 180.0f;
    static constexpr float Rad2Deg = 180.0f / Pi;

    static float Clamp(float value, float min, float max);
    static int Clamp(int value, int min, int max);
    static float Clamp01(float value);

    // a + (b - a) * t with t clamped to 0..1.
    static float Lerp(float a, float b, float t);
    static glm::vec2 Lerp(const glm::vec2& a, const glm::vec2& b, float t);
    static glm::vec3 Lerp(const glm::vec3& a, const glm::vec3& b, float t);
    static glm::vec4 Lerp(const glm::vec4& a, const glm::vec4& b, float t);
    static float LerpUnclamped(float a, float b, float t);
    // Where value lies between a and b, 0..1; 0 when a == b.
    static float InverseLerp(float a, float b, float value);

    // t - floor(t / length) * length: wraps into 0..length, negatives included; 0 if length <= 0.
    static float Repeat(float t, float length);
    // A triangle wave 0 -> length -> 0 over every 2 * length units of t.
    static float PingPong(float t, float length);
    // The shortest signed turn from current to target, in -180..180.
    static float DeltaAngle(float current, float target);
    // a + DeltaAngle(a, b) * clamp(t, 0, 1): turns the shorter way across 0/360.
    static float LerpAngle(float a, float b, float t);

    // Steps toward target by at most maxDelta and never past it.
    static float MoveTowards(float current, float target, float maxDelta);
    static glm::vec3 MoveTowards(const glm::vec3& current, const glm::vec3& target, float maxDistanceDelta);
    // MoveTowards for angles: goes the shorter way round and stops on target.
    static float MoveTowardsAngle(float current, float target, float maxDelta);

    // Hermite ease between from and to: t clamped to 0..1, k = 3t^2 - 2t^3.
    static float SmoothStep(float from, float to, float t);
    // Critically damped spring toward target (the usual game-programming form);
    // currentVelocity is carried between calls. A dt of 0 or less changes nothing.
    static float SmoothDamp(float current, float target, float& currentVelocity, float smoothTime,
                            float maxSpeed, float dt);
    static float SmoothDamp(float current, float target, float& currentVelocity, float smoothTime, float dt) {
        return SmoothDamp(current, target, currentVelocity, smoothTime,
                          std::numeric_limits<float>::infinity(), dt);
    }

    // Equal within a relative 1e-6, or within a hair of zero.
    static bool Approximately(float a, float b);

    // The rotation whose +z points along forward and whose +y leans toward up.
    // A zero forward gives identity; a forward parallel to up turns +z onto it
    // by the shortest arc, since no roll can be derived from up then.
    static glm::quat LookRotation(const glm::vec3& forward,
                                  const glm::vec3& up = glm::vec3(0.0f, 1.0f, 0.0f));
    // Spherical interpolation along the shorter path, t clamped to 0..1.
    static glm::quat Slerp(const glm::quat& a, const glm::quat& b, float t);
    // Normalised linear interpolation along the shorter path, t clamped to 0..1:
    // cheaper than Slerp, and what the turning behaviours use.
    static glm::quat Nlerp(const glm::quat& a, const glm::quat& b, float t);
    // Turns from toward to by at most maxDegrees, never past it.
    static glm::quat RotateTowards(const glm::quat& from, const glm::quat& to, float maxDegrees);
    // The angle in degrees between two rotations, 0..180.
    static float Angle(const glm::quat& a, const glm::quat& b);
    // The angle in degrees between two directions, 0..180; 0 if either is zero.
    static float Angle(const glm::vec3& a, const glm::vec3& b);

    // Degrees (x pitch, y yaw, z roll) to a rotation: z, then x, then y.
    static glm::quat QuatFromEuler(const glm::vec3& degrees);
    // A rotation back to degrees in the same order, each component in [0, 360).
    // At gimbal lock (pitch +-90) roll is reported as 0 and yaw takes the rest.
    static glm::vec3 EulerFromQuat(const glm::quat& rotation);
    // The forward axis (+z) of a rotation.
    static glm::vec3 Forward(const glm::quat& rotation) { return rotation * glm::vec3(0.0f, 0.0f, 1.0f); }

    // The movers' and cameras' shared vocabulary.
    static float Distance(const glm::vec3& a, const glm::vec3& b);
    // The rotation facing from `from` toward `point` with world up; `current` when the two
    // points coincide, since no direction can be taken from them.
    static glm::quat Facing(const glm::vec3& from, const glm::vec3& point, const glm::quat& current);
    // Nlerp from `current` toward facing `point` by t (clamped to 0..1).
    static glm::quat TurnToward(const glm::quat& current, const glm::vec3& from, const glm::vec3& point,
                                float t);
    // position + forward axis * speed * dt.
    static glm::vec3 MoveForward(const glm::vec3& position, const glm::quat& rotation, float speed, float dt);
    // The forward axis turned about world up by yaw degrees: (sin y, 0, cos y).
    static glm::vec3 HorizontalDirection(float yawDegrees);
    // The unit vector, or zero for a zero vector (never NaN).
    static glm::vec3 Normalized(const glm::vec3& v);
};
