// The named colours the visual effects blend between.
#pragma once
#include <glm/vec4.hpp>

namespace EffectColors {
inline constexpr glm::vec4 Red{1.0f, 0.0f, 0.0f, 1.0f};
inline constexpr glm::vec4 Yellow{1.0f, 0.92156863f, 0.015686275f, 1.0f};
inline constexpr glm::vec4 Green{0.0f, 1.0f, 0.0f, 1.0f};
inline constexpr glm::vec4 Black{0.0f, 0.0f, 0.0f, 1.0f};
}  // namespace EffectColors
