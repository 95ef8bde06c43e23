// The frame clock: scaled and unscaled frame time, the fixed step, the time
// scale and the running totals that waits compare against.
#pragma once
#include <cstdint>

class FrameClock {
public:
    // Frame times are summed in doubles; this absorbs the last bits of rounding so that
    // 120 frames of 1/60 s count as the full 2 seconds.
    static constexpr double kTimeEpsilon = 1e-6;
    // A long stall is not made up with more fixed steps than this in one frame.
    static constexpr int kMaxFixedStepsPerFrame = 16;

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
    // How far the frame has run past its last fixed step, as a share of one step (0 to 1):
    // moving bodies are shown that far between their last two stepped poses.
    float fixedStepFraction() const {
        const double f = fixedAccumulator_ / fixedDeltaTime_;
        return static_cast<float>(f < 0.0 ? 0.0 : f > 1.0 ? 1.0 : f);
    }

    // ---- advanced by the engine's frame ----
    // A new frame of `unscaledDt` real seconds.
    void BeginFrame(float unscaledDt) {
        ++frame_;
        unscaledDeltaTime_ = unscaledDt;
        deltaTime_ = unscaledDt * timeScale_;
        time_ += deltaTime_;
        realTime_ += unscaledDt;
        fixedAccumulator_ += deltaTime_;
        fixedStepsThisFrame_ = 0;
    }
    // Starts the next fixed step of this frame when one is due; false when none is.
    bool BeginFixedStep() {
        if (fixedAccumulator_ + kTimeEpsilon < fixedDeltaTime_ ||
            fixedStepsThisFrame_ >= kMaxFixedStepsPerFrame) {
            if (fixedStepsThisFrame_ >= kMaxFixedStepsPerFrame) fixedAccumulator_ = 0.0;
            if (fixedAccumulator_ < 0.0) fixedAccumulator_ = 0.0;
            return false;
        }
        fixedAccumulator_ -= fixedDeltaTime_;
        ++fixedStepsThisFrame_;
        inFixedStep_ = true;
        return true;
    }
    void EndFixedStep() { inFixedStep_ = false; }

private:
    float deltaTime_ = 0.0f;
    float unscaledDeltaTime_ = 0.0f;
    float fixedDeltaTime_ = 0.02f;
    float timeScale_ = 1.0f;
    double time_ = 0.0;
    double realTime_ = 0.0;
    double fixedAccumulator_ = 0.0;
    int64_t frame_ = 0;
    int fixedStepsThisFrame_ = 0;
    int targetFrameRate_ = -1;
    bool inFixedStep_ = false;
};
