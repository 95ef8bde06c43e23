// A minimap's picture: a top-down view from where the minimap hovers, drawn into its UI
// rectangle of the framebuffer with its own cleared background and depth.
#pragma once
#include <glm/vec2.hpp>
#include <optional>

#include "platform/render/RenderView.h"

class GlState;
struct UiDrawCommand;

class MinimapPass {
public:
    explicit MinimapPass(GlState& state) : state_(state) {}

    // Prepares the command's rectangle of `target` (`pixels` big, laid out on `screen`)
    // and returns its view; none when the rectangle is empty.
    std::optional<RenderView> Begin(const UiDrawCommand& cmd, glm::ivec2 pixels, glm::vec2 screen,
                                    unsigned target);
    // Back to the whole framebuffer.
    void End(glm::ivec2 pixels);

private:
    GlState& state_;
};
