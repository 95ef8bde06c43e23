// Frames rendered without a window: an EGL context, a framebuffer of the screen's
// size and the renderer, read back as pixels for screenshots, tests and benchmarks.
#pragma once
#include <glm/vec2.hpp>
#include <memory>
#include <string>

#include "core/Texture.h"
#include "platform/render/EglContext.h"
#include "platform/render/GlRenderer.h"

class Engine;

class OffscreenRenderer {
public:
    // Null with the reason when there is no EGL device or the renderer cannot start.
    static std::unique_ptr<OffscreenRenderer> Create(std::string& error);
    ~OffscreenRenderer();
    OffscreenRenderer(const OffscreenRenderer&) = delete;
    OffscreenRenderer& operator=(const OffscreenRenderer&) = delete;

    // Draws the engine's current state at the render settings' screen size; finishes the
    // GPU work so timings measure the whole frame.
    void Render(Engine& engine);
    // The last frame's pixels, rows top to bottom.
    Texture ReadPixels() const;
    // Renders and writes a PNG; false with the reason.
    bool SavePng(Engine& engine, const std::string& path, std::string& error);

    GlRenderer& renderer() { return *renderer_; }
    const EglContext& context() const { return *context_; }

private:
    OffscreenRenderer() = default;
    void Resize(glm::ivec2 size);
    std::unique_ptr<EglContext> context_;
    std::unique_ptr<GlRenderer> renderer_;
    unsigned fbo_ = 0, color_ = 0, depth_ = 0;
    glm::ivec2 size_{0, 0};
};
