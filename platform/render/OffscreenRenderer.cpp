// Offscreen frames into a framebuffer object.
#include "platform/render/OffscreenRenderer.h"

#include <epoxy/gl.h>

#include "core/Engine.h"
#include "core/Render.h"
#include "platform/render/PngFile.h"

// Renders engine frames into a framebuffer object on a windowless EGL context and reads them back
// as images. Create makes the context before the renderer, whose Init needs it, and gives up with
// null if either fails. Render makes the context current, fits the renderbuffers to the screen
// size, draws and waits; ReadPixels then copies out what Render left, and SavePng chains the two
// into a file.
std::unique_ptr<OffscreenRenderer> OffscreenRenderer::Create(std::string& error) {
    auto context = EglContext::Create(error);
    if (!context) return nullptr;
    std::unique_ptr<OffscreenRenderer> out(new OffscreenRenderer());
    out->context_ = std::move(context);
    out->renderer_ = std::make_unique<GlRenderer>();
    if (!out->renderer_->Init(error)) return nullptr;
    return out;
}

OffscreenRenderer::~OffscreenRenderer() {
    if (!context_) return;
    // GL deletes act on the current context, so it is made current first and the renderer is
    // dropped before the context. Names still 0, when no frame was ever drawn, are ignored by GL.
    context_->MakeCurrent();
    renderer_.reset();
    glDeleteFramebuffers(1, &fbo_);
    glDeleteRenderbuffers(1, &color_);
    glDeleteRenderbuffers(1, &depth_);
}

void OffscreenRenderer::Resize(glm::ivec2 size) {
    if (size == size_ && fbo_) return;
    // The names are made once; a later size change only gives the same renderbuffers new storage,
    // which discards the previous picture.
    if (!fbo_) {
        glGenFramebuffers(1, &fbo_);
        glGenRenderbuffers(1, &color_);
        glGenRenderbuffers(1, &depth_);
    }
    glBindRenderbuffer(GL_RENDERBUFFER, color_);
    // An sRGB framebuffer: the tone map writes linear light and the hardware encodes it.
    glRenderbufferStorage(GL_RENDERBUFFER, GL_SRGB8_ALPHA8, size.x, size.y);
    glBindRenderbuffer(GL_RENDERBUFFER, depth_);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, size.x, size.y);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, color_);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth_);
    size_ = size;
}

void OffscreenRenderer::Render(Engine& engine) {
    context_->MakeCurrent();
    Resize(RenderSettings::Of(engine).screenSize());
    renderer_->RenderFrame(engine, size_, fbo_);
    glFinish();
}

Texture OffscreenRenderer::ReadPixels() const {
    Texture out;
    out.width = size_.x;
    out.height = size_.y;
    out.rgba.resize(static_cast<size_t>(size_.x) * static_cast<size_t>(size_.y) * 4);
    // Before the first Render the size is 0 by 0 and the result is an empty image, which
    // PngFile::Write refuses.
    if (out.rgba.empty()) return out;
    // Does not make the context current itself: it relies on Render having done so on this thread.
    glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, size_.x, size_.y, GL_RGBA, GL_UNSIGNED_BYTE, out.rgba.data());
    // GL reads bottom row first; images are stored top row first.
    const size_t row = static_cast<size_t>(size_.x) * 4;
    std::vector<uint8_t> tmp(row);
    // Swaps rows from the outside in, so an odd middle row stays put: with 5 rows, 0 trades with
    // 4, 1 with 3, and 2 is left.
    for (int y = 0; y < size_.y / 2; ++y) {
        uint8_t* a = out.rgba.data() + static_cast<size_t>(y) * row;
        uint8_t* b = out.rgba.data() + static_cast<size_t>(size_.y - 1 - y) * row;
        std::copy(a, a + row, tmp.data());
        std::copy(b, b + row, a);
        std::copy(tmp.data(), tmp.data() + row, b);
    }
    // The framebuffer's alpha is whatever blending left; a screenshot is opaque.
    for (size_t i = 3; i < out.rgba.size(); i += 4) out.rgba[i] = 255;
    return out;
}

bool OffscreenRenderer::SavePng(Engine& engine, const std::string& path, std::string& error) {
    Render(engine);
    return PngFile::Write(path, ReadPixels(), error);
}
