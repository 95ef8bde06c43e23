// Reading the render-scale setting and choosing a scale from frame times.
#include "platform/render/RenderScale.h"

#include <algorithm>
#include <cmath>

#include "core/NumberText.h"

bool ParseRenderScale(std::string_view text, RenderScaleSetting& out, std::string& error) {
    if (text == "auto") {
        out = {true, 1.0f};
        return true;
    }
    double parsed = 0.0;
    const bool number = NumberParse::ParseDouble(text, parsed);
    const auto value = static_cast<float>(parsed);
    if (!number || !(value >= kMinFixedScale && value <= 1.0f)) {
        error = "render.scale is \"" + std::string(text) + "\": give auto or a number from 0.25 to 1";
        return false;
    }
    out = {false, value};
    return true;
}

namespace {
// Scales sit on whole steps, so the choice settles instead of wandering by hundredths.
float OnStep(float scale) {
    const float steps = std::floor(scale / RenderScaleChooser::kStep + 1e-3f);
    return std::clamp(steps * RenderScaleChooser::kStep, RenderScaleChooser::kMinScale, 1.0f);
}
}  // namespace

float RenderScaleChooser::Report(double frameMs) {
    if (!(frameMs >= 0.0) || frameMs > kHitchMs) return scale_;
    frames_[static_cast<size_t>(count_++)] = frameMs;
    if (count_ < kWindow) return scale_;
    count_ = 0;
    // The median, so one slow frame (a collection, another program) does not move the scale.
    std::nth_element(frames_.begin(), frames_.begin() + kWindow / 2, frames_.end());
    const double typical = frames_[kWindow / 2];
    // The view's cost goes with its pixels, the square of the scale; aim a little under budget.
    const double perPixelScale = std::sqrt(budgetMs_ * 0.9 / std::max(typical, 1e-3));
    if (typical > budgetMs_ * 1.05) {
        float lower = OnStep(scale_ * static_cast<float>(perPixelScale));
        if (lower >= scale_) lower = OnStep(scale_ - kStep);
        scale_ = lower;
    } else if (typical < budgetMs_ * 0.75 && scale_ < 1.0f) {
        // Up one step at a time, and only when the next step should still fit.
        const float higher = std::min(1.0f, OnStep(scale_ + kStep + 1e-4f));
        const double predicted = typical * (higher * higher) / (scale_ * scale_);
        if (predicted < budgetMs_ * 0.9) scale_ = higher;
    }
    return scale_;
}

void RenderScaleChooser::Reset() {
    scale_ = 1.0f;
    count_ = 0;
}
