// The 3D view's scale against the framebuffer: fixed by the "render.scale" setting, or chosen
// from the frame times a window reports so that slow devices hold their frame budget.
#pragma once
#include <array>
#include <string>
#include <string_view>

struct RenderScaleSetting {
    bool automatic = true;
    float fixed = 1.0f;  // when not automatic
};

// "auto" or a number from kMinFixedScale to 1; false with the reason otherwise.
bool ParseRenderScale(std::string_view text, RenderScaleSetting& out, std::string& error);
constexpr float kMinFixedScale = 0.25f;

class RenderScaleChooser {
public:
    static constexpr float kMinScale = 0.5f;  // below this the view turns to mush on a phone
    static constexpr float kStep = 0.05f;
    static constexpr int kWindow = 20;         // frames judged together
    static constexpr double kHitchMs = 250.0;  // a load or a stall, not the scene's cost

    explicit RenderScaleChooser(double budgetMs = 16.0) : budgetMs_(budgetMs) {}

    // One frame's time at the current scale; returns the scale for the frames after it.
    float Report(double frameMs);
    float scale() const { return scale_; }
    double budgetMs() const { return budgetMs_; }
    void Reset();

private:
    double budgetMs_;
    float scale_ = 1.0f;
    std::array<double, kWindow> frames_{};
    int count_ = 0;
};
