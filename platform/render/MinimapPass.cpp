// The minimap's view and its rectangle of the framebuffer.
#include "platform/render/MinimapPass.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <glm/gtc/matrix_transform.hpp>

#include "core/Transform.h"
#include "platform/render/GlState.h"
#include "platform/render/UiDrawList.h"
#include "platform/ui/Minimap.h"

// Turns a minimap's UI rectangle into a cleared part of the framebuffer and a top-down
// orthographic view for the scene to be drawn with. Begin leaves the scissor test on and the
// viewport narrowed, so End must follow once it has returned a view; an empty rectangle returns
// before any GL call.
std::optional<RenderView> MinimapPass::Begin(const UiDrawCommand& cmd, glm::ivec2 pixels, glm::vec2 screen,
                                             unsigned target) {
    const glm::vec2 k = glm::vec2(pixels) / screen;
    const int x = static_cast<int>(std::floor(cmd.rect.min.x * k.x)),
              y = static_cast<int>(std::floor(cmd.rect.min.y * k.y));
    // Sizes round up where the corner rounds down: at a scale of 1.5, a width of 101 becomes 152
    // pixels.
    const int w = static_cast<int>(std::ceil(cmd.rect.size().x * k.x)),
              h = static_cast<int>(std::ceil(cmd.rect.size().y * k.y));
    if (w <= 0 || h <= 0) return std::nullopt;
    const Transform& t = *cmd.minimap->transform();
    // A top-down view from where the minimap hovers, as wide as it is high above its target.
    const float half = std::max(cmd.minimap->height * 0.5f, 1.0f);
    const float aspect = static_cast<float>(w) / static_cast<float>(h);
    RenderView view;
    view.viewProj = glm::orthoLH_NO(-half * aspect, half * aspect, -half, half, 0.3f,
                                    cmd.minimap->height * 3.0f + 10.0f) *
                    ViewOf(t);
    view.eye = t.position();
    view.camera = nullptr;
    glBindFramebuffer(GL_FRAMEBUFFER, target);
    state_.SetViewport(x, y, w, h);
    // glClear ignores the viewport but obeys the scissor, which keeps the rest of the picture
    // intact.
    glEnable(GL_SCISSOR_TEST);
    glScissor(x, y, w, h);
    glClearColor(0.12f, 0.14f, 0.16f, 1.0f);
    state_.EnableDepthWrite();
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    return view;
}

void MinimapPass::End(glm::ivec2 pixels) {
    glDisable(GL_SCISSOR_TEST);
    state_.SetViewport(0, 0, pixels.x, pixels.y);
    state_.CountStateChange();
}
