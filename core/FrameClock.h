// The frame clock: scaled and unscaled frame time, the fixed step, the time
// scale and the running totals that waits compare against.
#pragma once
#include <cstdint>

class FrameClock {
public:
    // Inside a fixed step this is the fixed step length, as physics code expects.
    float deltaTime() const { return inFixedStep_ ? fixedDeltaTime_ : deltaTime_; }
    float unscaledDeltaTime() const { return unscaledDeltaTime_; }
    float fixedDeltaTime() const { return fixedDeltaTime_; }
    void SetFixedDeltaTime(float step) { fixedDeltaTime_ = step > 0.0f ? step : fixedDeltaTime_; }
    float timeScale() const { return timeScale_; }
    void SetTimeScale(float scale) { timeScale_ = scale < 0.0f ? 0.0f : scale; }
    // Scaled seconds since start (stands still at time scale 0).
    double time() const { return time_; }
    // Real seconds since start, whatever the time scale.
    double realtimeSinceStartup() const { return realTime_; }
    int64_t frameCount() const { return frame_; }
    int targetFrameRate() const { return targetFrameRate_; }
    void SetTargetFrameRate(int fps) { targetFrameRate_ = fps; }
    bool inFixedStep() const { return inFixedStep_; }

private:
    friend class Engine;
    float deltaTime_ = 0.0f;
    float unscaledDeltaTime_ = 0.0f;
    float fixedDeltaTime_ = 0.02f;
    float timeScale_ = 1.0f;
    double time_ = 0.0;
    double realTime_ = 0.0;
    double fixedAccumulator_ = 0.0;
    int64_t frame_ = 0;
    int targetFrameRate_ = -1;
    bool inFixedStep_ = false;
};
