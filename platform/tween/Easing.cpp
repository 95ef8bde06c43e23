// The standard easing curves and their scene-file names.
#include "platform/tween/Easing.h"

#include <array>
#include <cctype>
#include <cmath>

namespace {

// Maps a tween's progress to an eased fraction, and maps curve names to enum values and back. Each
// curve first lets AtEnd and EndValue settle input at or beyond the ends, so its formula sees just
// 0 < t < 1. Evaluate picks the curve for an EaseType, while Parse and Name share the kNames
// table. Nothing here keeps state between calls, so the order of calls doesn't matter.
constexpr float kPi = 3.14159265358979f;

// Endpoints are pinned here rather than trusted to each formula: in float, the back
// and elastic curves land a hair off 0 or 1, and a tween must end exactly on target.
// NaN counts as the start.
bool AtEnd(float t) {
    // The negated comparison is what catches NaN: `t <= 0.0f` would be false for it and let it
    // through to the formulas.
    return !(t > 0.0f) || t >= 1.0f;
}
float EndValue(float t) {
    return t >= 1.0f ? 1.0f : 0.0f;
}

struct NamedEase {
    EaseType type;
    std::string_view name;
};

// Name indexes this table by enum value, so the rows must stay in EaseType's order. Parse reads
// `type` from the row instead. A surplus row does not compile, but a forgotten one does, leaving a
// blank row at the end.
constexpr std::array<NamedEase, static_cast<size_t>(EaseType::Count)> kNames{{
    {EaseType::Linear, "linear"},
    {EaseType::InQuad, "easeInQuad"},
    {EaseType::OutQuad, "easeOutQuad"},
    {EaseType::InOutQuad, "easeInOutQuad"},
    {EaseType::InCubic, "easeInCubic"},
    {EaseType::OutCubic, "easeOutCubic"},
    {EaseType::InOutCubic, "easeInOutCubic"},
    {EaseType::InQuart, "easeInQuart"},
    {EaseType::OutQuart, "easeOutQuart"},
    {EaseType::InOutQuart, "easeInOutQuart"},
    {EaseType::InQuint, "easeInQuint"},
    {EaseType::OutQuint, "easeOutQuint"},
    {EaseType::InOutQuint, "easeInOutQuint"},
    {EaseType::InSine, "easeInSine"},
    {EaseType::OutSine, "easeOutSine"},
    {EaseType::InOutSine, "easeInOutSine"},
    {EaseType::InExpo, "easeInExpo"},
    {EaseType::OutExpo, "easeOutExpo"},
    {EaseType::InOutExpo, "easeInOutExpo"},
    {EaseType::InCirc, "easeInCirc"},
    {EaseType::OutCirc, "easeOutCirc"},
    {EaseType::InOutCirc, "easeInOutCirc"},
    {EaseType::InBack, "easeInBack"},
    {EaseType::OutBack, "easeOutBack"},
    {EaseType::InOutBack, "easeInOutBack"},
    {EaseType::InElastic, "easeInElastic"},
    {EaseType::OutElastic, "easeOutElastic"},
    {EaseType::InOutElastic, "easeInOutElastic"},
    {EaseType::InBounce, "easeInBounce"},
    {EaseType::OutBounce, "easeOutBounce"},
    {EaseType::InOutBounce, "easeInOutBounce"},
}};

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
    // Equal lengths make b[i] valid for every i below, and stop a mere prefix from matching.
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        // tolower is undefined for negative values other than EOF, which a plain char can hold,
        // hence the casts.
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

}  // namespace

float Easing::Linear(float t) {
    if (AtEnd(t)) return EndValue(t);
    return t;
}

float Easing::InQuad(float t) {
    if (AtEnd(t)) return EndValue(t);
    return t * t;
}

float Easing::OutQuad(float t) {
    if (AtEnd(t)) return EndValue(t);
    // The In curve mirrored through the centre, 1 - In(1 - t): at t = 0.5 this gives 0.75 where
    // InQuad gives 0.25.
    return 1.0f - (1.0f - t) * (1.0f - t);
}

float Easing::InOutQuad(float t) {
    if (AtEnd(t)) return EndValue(t);
    // Each half is a half-size copy of the In or Out curve, and both meet at 0.5. For example, t =
    // 0.25 gives 0.125 and t = 0.75 gives 1 - 0.25 / 2 = 0.875.
    return t < 0.5f ? 2.0f * t * t : 1.0f - std::pow(-2.0f * t + 2.0f, 2.0f) / 2.0f;
}

float Easing::InCubic(float t) {
    if (AtEnd(t)) return EndValue(t);
    return t * t * t;
}

float Easing::OutCubic(float t) {
    if (AtEnd(t)) return EndValue(t);
    return 1.0f - std::pow(1.0f - t, 3.0f);
}

float Easing::InOutCubic(float t) {
    if (AtEnd(t)) return EndValue(t);
    // The factor 4 is 2 cubed halved, which makes the first half reach 0.5 at t = 0.5. The quart
    // and quint versions need 8 and 16 for the same reason.
    return t < 0.5f ? 4.0f * t * t * t : 1.0f - std::pow(-2.0f * t + 2.0f, 3.0f) / 2.0f;
}

float Easing::InQuart(float t) {
    if (AtEnd(t)) return EndValue(t);
    return t * t * t * t;
}

float Easing::OutQuart(float t) {
    if (AtEnd(t)) return EndValue(t);
    return 1.0f - std::pow(1.0f - t, 4.0f);
}

float Easing::InOutQuart(float t) {
    if (AtEnd(t)) return EndValue(t);
    return t < 0.5f ? 8.0f * t * t * t * t : 1.0f - std::pow(-2.0f * t + 2.0f, 4.0f) / 2.0f;
}

float Easing::InQuint(float t) {
    if (AtEnd(t)) return EndValue(t);
    return t * t * t * t * t;
}

float Easing::OutQuint(float t) {
    if (AtEnd(t)) return EndValue(t);
    return 1.0f - std::pow(1.0f - t, 5.0f);
}

float Easing::InOutQuint(float t) {
    if (AtEnd(t)) return EndValue(t);
    return t < 0.5f ? 16.0f * t * t * t * t * t : 1.0f - std::pow(-2.0f * t + 2.0f, 5.0f) / 2.0f;
}

float Easing::InSine(float t) {
    if (AtEnd(t)) return EndValue(t);
    // A quarter turn of the cosine: t = 0.5 gives 1 - cos(45°), about 0.293.
    return 1.0f - std::cos(t * kPi / 2.0f);
}

float Easing::OutSine(float t) {
    if (AtEnd(t)) return EndValue(t);
    return std::sin(t * kPi / 2.0f);
}

float Easing::InOutSine(float t) {
    if (AtEnd(t)) return EndValue(t);
    // Half a turn of the cosine, running from 1 to -1, is shifted and scaled to 0..1, so no split
    // at 0.5 is needed.
    return -(std::cos(kPi * t) - 1.0f) / 2.0f;
}

float Easing::InExpo(float t) {
    if (AtEnd(t)) return EndValue(t);
    // The power never reaches 0: just above t = 0 it is about 2^-10, or 0.001, so the curve makes
    // a tiny jump from the pinned start.
    return std::pow(2.0f, 10.0f * t - 10.0f);
}

float Easing::OutExpo(float t) {
    if (AtEnd(t)) return EndValue(t);
    // The tiny jump is at the other end here: the formula stops near 0.999 and EndValue supplies
    // the 1.
    return 1.0f - std::pow(2.0f, -10.0f * t);
}

float Easing::InOutExpo(float t) {
    if (AtEnd(t)) return EndValue(t);
    // Both exponents are 0 at t = 0.5, so the halves join at 0.5.
    return t < 0.5f ? std::pow(2.0f, 20.0f * t - 10.0f) / 2.0f
                    : (2.0f - std::pow(2.0f, -20.0f * t + 10.0f)) / 2.0f;
}

float Easing::InCirc(float t) {
    if (AtEnd(t)) return EndValue(t);
    // A quarter circle: t = 0.6 gives 1 - sqrt(0.64) = 0.2. The root needs t no greater than 1,
    // which the end check ensures.
    return 1.0f - std::sqrt(1.0f - t * t);
}

float Easing::OutCirc(float t) {
    if (AtEnd(t)) return EndValue(t);
    return std::sqrt(1.0f - (t - 1.0f) * (t - 1.0f));
}

float Easing::InOutCirc(float t) {
    if (AtEnd(t)) return EndValue(t);
    // Doubling t fits a quarter circle into each half: t = 0.3 gives (1 - sqrt(0.64)) / 2 = 0.1.
    // Splitting at 0.5 also keeps both roots' arguments from going negative.
    return t < 0.5f ? (1.0f - std::sqrt(1.0f - 4.0f * t * t)) / 2.0f
                    : (std::sqrt(1.0f - std::pow(-2.0f * t + 2.0f, 2.0f)) + 1.0f) / 2.0f;
}

float Easing::InBack(float t) {
    if (AtEnd(t)) return EndValue(t);
    const float s = BackOvershoot;
    // Negative while t < s / (s + 1), about 0.63, so the move first backs away from its target: t
    // = 0.5 gives about -0.088.
    return t * t * ((s + 1.0f) * t - s);
}

float Easing::OutBack(float t) {
    if (AtEnd(t)) return EndValue(t);
    const float s = BackOvershoot;
    // Shifting t to -1..0 puts the end of the move at 0, where the cubic term vanishes and leaves
    // 1. At t = 0.5 the result is about 1.088, past the target.
    t -= 1.0f;
    return t * t * ((s + 1.0f) * t + s) + 1.0f;
}

float Easing::InOutBack(float t) {
    if (AtEnd(t)) return EndValue(t);
    // The larger overshoot makes up for the halving of each half's output: at t = 0.25 the dip is
    // about -0.1, close to InBack's.
    const float s = BackOvershoot * 1.525f;
    if (t < 0.5f) {
        const float u = 2.0f * t;
        return u * u * ((s + 1.0f) * u - s) / 2.0f;
    }
    const float u = 2.0f * t - 2.0f;
    return (u * u * ((s + 1.0f) * u + s) + 2.0f) / 2.0f;
}

float Easing::InElastic(float t) {
    if (AtEnd(t)) return EndValue(t);
    const float c = 2.0f * kPi / 3.0f;
    // The power is a growing envelope and the sine swings within it, one swing per 0.3 of
    // progress. At t = 0.5 that is -(1/32) * 0.5, about -0.016.
    return -std::pow(2.0f, 10.0f * t - 10.0f) * std::sin((10.0f * t - 10.75f) * c);
}

float Easing::OutElastic(float t) {
    if (AtEnd(t)) return EndValue(t);
    const float c = 2.0f * kPi / 3.0f;
    // The envelope shrinks here, so the swings die out around 1: t = 0.5 gives about 1.016.
    return std::pow(2.0f, -10.0f * t) * std::sin((10.0f * t - 0.75f) * c) + 1.0f;
}

float Easing::InOutElastic(float t) {
    if (AtEnd(t)) return EndValue(t);
    const float c = 2.0f * kPi / 4.5f;
    // At t = 0.5 the sine's argument is -pi/2 and the envelope is 1, so both halves give 0.5.
    // Changing 11.125 or 4.5 alone would break that join.
    return t < 0.5f ? -(std::pow(2.0f, 20.0f * t - 10.0f) * std::sin((20.0f * t - 11.125f) * c)) / 2.0f
                    : std::pow(2.0f, -20.0f * t + 10.0f) * std::sin((20.0f * t - 11.125f) * c) / 2.0f + 1.0f;
}

float Easing::OutBounce(float t) {
    if (AtEnd(t)) return EndValue(t);
    // n is d squared, so the first parabola reaches exactly 1 at t = 1 / d. Change one without the
    // other and the arcs no longer meet.
    const float n = 7.5625f;
    const float d = 2.75f;
    if (t < 1.0f / d) return n * t * t;
    if (t < 2.0f / d) {
        // Each later arc is the same parabola moved to its own low point and raised: t = 0.5 lies
        // about 0.045 before 1.5 / d and gives 0.0156 + 0.75, about 0.766.
        t -= 1.5f / d;
        return n * t * t + 0.75f;
    }
    if (t < 2.5f / d) {
        t -= 2.25f / d;
        return n * t * t + 0.9375f;
    }
    t -= 2.625f / d;
    return n * t * t + 0.984375f;
}

float Easing::InBounce(float t) {
    if (AtEnd(t)) return EndValue(t);
    // OutBounce run backwards and upside down: t = 0.5 gives 1 - 0.766, about 0.234.
    return 1.0f - OutBounce(1.0f - t);
}

float Easing::InOutBounce(float t) {
    if (AtEnd(t)) return EndValue(t);
    // At t = 0.5 the second branch calls OutBounce(0), whose pinned 0 makes the result exactly
    // 0.5.
    return t < 0.5f ? (1.0f - OutBounce(1.0f - 2.0f * t)) / 2.0f : (1.0f + OutBounce(2.0f * t - 1.0f)) / 2.0f;
}

float Easing::Evaluate(EaseType type, float t) {
    // A new EaseType needs a case here as well as a row in kNames; without the case it would move
    // linearly.
    switch (type) {
        case EaseType::Linear:
            return Linear(t);
        case EaseType::InQuad:
            return InQuad(t);
        case EaseType::OutQuad:
            return OutQuad(t);
        case EaseType::InOutQuad:
            return InOutQuad(t);
        case EaseType::InCubic:
            return InCubic(t);
        case EaseType::OutCubic:
            return OutCubic(t);
        case EaseType::InOutCubic:
            return InOutCubic(t);
        case EaseType::InQuart:
            return InQuart(t);
        case EaseType::OutQuart:
            return OutQuart(t);
        case EaseType::InOutQuart:
            return InOutQuart(t);
        case EaseType::InQuint:
            return InQuint(t);
        case EaseType::OutQuint:
            return OutQuint(t);
        case EaseType::InOutQuint:
            return InOutQuint(t);
        case EaseType::InSine:
            return InSine(t);
        case EaseType::OutSine:
            return OutSine(t);
        case EaseType::InOutSine:
            return InOutSine(t);
        case EaseType::InExpo:
            return InExpo(t);
        case EaseType::OutExpo:
            return OutExpo(t);
        case EaseType::InOutExpo:
            return InOutExpo(t);
        case EaseType::InCirc:
            return InCirc(t);
        case EaseType::OutCirc:
            return OutCirc(t);
        case EaseType::InOutCirc:
            return InOutCirc(t);
        case EaseType::InBack:
            return InBack(t);
        case EaseType::OutBack:
            return OutBack(t);
        case EaseType::InOutBack:
            return InOutBack(t);
        case EaseType::InElastic:
            return InElastic(t);
        case EaseType::OutElastic:
            return OutElastic(t);
        case EaseType::InOutElastic:
            return InOutElastic(t);
        case EaseType::InBounce:
            return InBounce(t);
        case EaseType::OutBounce:
            return OutBounce(t);
        case EaseType::InOutBounce:
            return InOutBounce(t);
        case EaseType::Count:
            break;
    }
    // Reached for Count and for values outside the enum.
    return Linear(t);
}

std::optional<EaseType> Easing::Parse(std::string_view name) {
    for (const NamedEase& entry : kNames) {
        if (EqualsIgnoreCase(entry.name, name)) return entry.type;
    }
    // An unknown name is left to the caller, unlike Name, which falls back to "linear".
    return std::nullopt;
}

std::string_view Easing::Name(EaseType type) {
    const auto index = static_cast<size_t>(type);
    // A negative value turns into a huge index in the cast, so this one comparison covers both
    // ends. The fallback name agrees with the curve Evaluate uses for such values.
    return index < kNames.size() ? kNames[index].name : std::string_view("linear");
}
