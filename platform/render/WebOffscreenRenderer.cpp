// The browser build has no EGL and no second drawing surface: the page's one WebGL canvas is
// all it draws on. Offscreen rendering therefore never starts there, and whatever asks for it
// (the screenshot recorder of a scripted run) takes the path it takes on a machine without a
// GPU: it says so once and goes on without pictures. The page takes its own screenshots.
// The desktop's headers as they stand: the fields these classes never fill here are unused, and
// the renderer they own is a concrete class deleted as itself.
#pragma clang diagnostic ignored "-Wunused-private-field"
#pragma clang diagnostic ignored "-Wdelete-non-abstract-non-virtual-dtor"
#include "platform/render/EglContext.h"
#include "platform/render/OffscreenRenderer.h"

namespace {
constexpr const char* kNoOffscreen = "the browser draws only on its page's canvas";
}

std::unique_ptr<EglContext> EglContext::Create(std::string& error, Api) {
    error = kNoOffscreen;
    return nullptr;
}
void EglContext::PrepareDriverForSanitizers() {}
EglContext::~EglContext() = default;
bool EglContext::MakeCurrent() {
    return false;
}
std::string EglContext::RendererName() const {
    return {};
}

std::unique_ptr<OffscreenRenderer> OffscreenRenderer::Create(std::string& error) {
    error = kNoOffscreen;
    return nullptr;
}
OffscreenRenderer::~OffscreenRenderer() = default;
// No OffscreenRenderer is ever made here, so none of these is reached.
void OffscreenRenderer::Render(Engine&) {}
Texture OffscreenRenderer::ReadPixels() const {
    return {};
}
bool OffscreenRenderer::SavePng(Engine&, const std::string&, std::string& error) {
    error = kNoOffscreen;
    return false;
}
void OffscreenRenderer::Resize(glm::ivec2) {}
