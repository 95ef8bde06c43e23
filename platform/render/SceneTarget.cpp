// The scene's picture and depth buffers.
#include "platform/render/SceneTarget.h"

#include <epoxy/gl.h>

#include "core/Log.h"
#include "platform/render/GlState.h"

// Keeps a colour texture and a depth renderbuffer behind one framebuffer, and remakes them only
// when the requested size changes. Begin binds the framebuffer and sets the viewport, so it has to
// come before the scene's draws; false means the caller must draw elsewhere. Texture binds and
// deletes made directly on GL are paired with Forget calls on the shared GlState.
SceneTarget::~SceneTarget() {
    Release();
}

// GL ignores the name zero in these deletes, so this can run before anything was made.
void SceneTarget::Release() {
    glDeleteFramebuffers(1, &fbo_);
    glDeleteRenderbuffers(1, &depthRb_);
    // GL may give the freed name to the next texture, and a remembered binding would then pass for
    // the new one.
    state_.ForgetTexture(texture_);
    glDeleteTextures(1, &texture_);
    fbo_ = depthRb_ = texture_ = 0;
}

bool SceneTarget::Begin(glm::ivec2 size) {
    if (size != size_ || !fbo_) {
        Release();
        size_ = size;
        glGenTextures(1, &texture_);
        glBindTexture(GL_TEXTURE_2D, texture_);
        state_.ForgetTextureUnit(0);
        // The pixels are finished (tone-mapped, sRGB-encoded) as they are shaded: 8 bits hold them.
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, size.x, size.y, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glGenRenderbuffers(1, &depthRb_);
        glBindRenderbuffer(GL_RENDERBUFFER, depthRb_);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, size.x, size.y);
        glGenFramebuffers(1, &fbo_);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture_, 0);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depthRb_);
        // The answer holds for this size: after a refusal, further calls with the same size return
        // false without retrying or logging again.
        ok_ = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
        if (!ok_)
            Log::Error(
                "Render: the driver refuses the scene's buffer; the scene goes straight to the screen");
    }
    if (!ok_) return false;
    glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
    state_.SetViewport(0, 0, size.x, size.y);
    return true;
}
