// The phone's tilt as steering: the device's orientation angles (as a browser reports them)
// and the screen's rotation turn into how far the phone held sideways is tipped, like a wheel.
#pragma once
#include <optional>

class TiltSource {
public:
    // Tipped this far either way is full lock; within the dead zone the car runs straight, so
    // hands that are not quite level do not drift it.
    static constexpr float FullLockDegrees = 25.0f;
    static constexpr float DeadZoneDegrees = 2.0f;

    // beta and gamma are the device's tilt front-to-back and left-to-right in degrees, in its
    // natural (portrait) frame; screenAngle is how far the screen's picture is turned from
    // that frame (0, 90, 180 or 270; 90 is the phone turned anticlockwise, its top to the left).
    void SetOrientation(float beta, float gamma, float screenAngle);
    // The device stopped giving angles (or never gave any): steering comes from elsewhere.
    void Clear() { steer_.reset(); }

    // -1 full left .. 1 full right; none while the device gives no orientation.
    std::optional<float> Steer() const { return steer_; }

    // The roll of the screen's left-right axis below the horizon, in degrees (positive: the
    // right-hand edge as the player sees it is lower).
    static float RollDegrees(float beta, float gamma, float screenAngle);
    static float SteerFor(float beta, float gamma, float screenAngle);

private:
    std::optional<float> steer_;
};
