// The lit scene's floating-point buffers and their resolve.
#include "platform/render/SceneTarget.h"

#include <epoxy/gl.h>

#include "core/Log.h"
#include "platform/render/GlState.h"

SceneTarget::~SceneTarget() {
    Release();
}

void SceneTarget::Release() {
    glDeleteFramebuffers(1, &drawFbo_);
    glDeleteFramebuffers(1, &resolveFbo_);
    glDeleteRenderbuffers(1, &colorRb_);
    glDeleteRenderbuffers(1, &depthRb_);
    state_.ForgetTexture(texture_);
    glDeleteTextures(1, &texture_);
    drawFbo_ = resolveFbo_ = colorRb_ = depthRb_ = texture_ = 0;
}

bool SceneTarget::Begin(glm::ivec2 size, int samples) {
    if (size != size_ || samples != samples_) {
        Release();
        size_ = size;
        samples_ = samples;
        glGenTextures(1, &texture_);
        glBindTexture(GL_TEXTURE_2D, texture_);
        state_.ForgetTextureUnit(0);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA16F, size.x, size.y, 0, GL_RGBA, GL_HALF_FLOAT, nullptr);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glGenFramebuffers(1, &resolveFbo_);
        glBindFramebuffer(GL_FRAMEBUFFER, resolveFbo_);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture_, 0);
        glGenRenderbuffers(1, &depthRb_);
        glBindRenderbuffer(GL_RENDERBUFFER, depthRb_);
        if (samples > 0) {
            glGenRenderbuffers(1, &colorRb_);
            glBindRenderbuffer(GL_RENDERBUFFER, colorRb_);
            glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_RGBA16F, size.x, size.y);
            glBindRenderbuffer(GL_RENDERBUFFER, depthRb_);
            glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_DEPTH_COMPONENT24, size.x, size.y);
            glGenFramebuffers(1, &drawFbo_);
            glBindFramebuffer(GL_FRAMEBUFFER, drawFbo_);
            glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colorRb_);
        } else {
            // Without samples the scene is drawn straight into the texture.
            glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, size.x, size.y);
            drawFbo_ = resolveFbo_;
            resolveFbo_ = 0;
        }
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depthRb_);
        ok_ = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
        if (!ok_)
            Log::Error("Render: the driver refuses a floating-point scene buffer; the scene is not drawn");
    }
    if (!ok_) return false;
    glBindFramebuffer(GL_FRAMEBUFFER, drawFbo_);
    state_.SetViewport(0, 0, size.x, size.y);
    return true;
}

unsigned SceneTarget::Resolve() {
    if (resolveFbo_) {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, drawFbo_);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, resolveFbo_);
        glBlitFramebuffer(0, 0, size_.x, size_.y, 0, 0, size_.x, size_.y, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    }
    return texture_;
}
