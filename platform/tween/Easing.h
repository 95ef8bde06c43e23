// Easing curves for the tweening library: the standard set as functions of
// progress t in 0..1, an enum to name them in scene files, and a name parser.
#pragma once
#include <optional>
#include <string_view>

enum class EaseType {
    Linear,
    InQuad,
    OutQuad,
    InOutQuad,
    InCubic,
    OutCubic,
    InOutCubic,
    InQuart,
    OutQuart,
    InOutQuart,
    InQuint,
    OutQuint,
    InOutQuint,
    InSine,
    OutSine,
    InOutSine,
    InExpo,
    OutExpo,
    InOutExpo,
    InCirc,
    OutCirc,
    InOutCirc,
    InBack,
    OutBack,
    InOutBack,
    InElastic,
    OutElastic,
    InOutElastic,
    InBounce,
    OutBounce,
    InOutBounce,
    Count
};

// Every curve clamps t to 0..1 and gives exactly 0 at t = 0 and exactly 1 at t = 1,
// so a tween always ends precisely on its target. Back and Elastic overshoot in between.
struct Easing {
    static constexpr float BackOvershoot = 1.70158f;

    static float Linear(float t);
    static float InQuad(float t);
    static float OutQuad(float t);
    static float InOutQuad(float t);
    static float InCubic(float t);
    static float OutCubic(float t);
    static float InOutCubic(float t);
    static float InQuart(float t);
    static float OutQuart(float t);
    static float InOutQuart(float t);
    static float InQuint(float t);
    static float OutQuint(float t);
    static float InOutQuint(float t);
    static float InSine(float t);
    static float OutSine(float t);
    static float InOutSine(float t);
    static float InExpo(float t);
    static float OutExpo(float t);
    static float InOutExpo(float t);
    static float InCirc(float t);
    static float OutCirc(float t);
    static float InOutCirc(float t);
    static float InBack(float t);
    static float OutBack(float t);
    static float InOutBack(float t);
    static float InElastic(float t);
    static float OutElastic(float t);
    static float InOutElastic(float t);
    static float InBounce(float t);
    static float OutBounce(float t);
    static float InOutBounce(float t);

    static float Evaluate(EaseType type, float t);
    // Scene-file names: "linear", "easeInQuad", "easeOutBack", ... (letter case ignored).
    static std::optional<EaseType> Parse(std::string_view name);
    static std::string_view Name(EaseType type);
};
