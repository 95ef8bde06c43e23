// Choosing a view's lights and drawing the sun's shadow map.
#include "platform/render/SceneLighting.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "core/Engine.h"
#include "core/Log.h"
#include "core/Render.h"
#include "platform/render/GlShaders.h"
#include "platform/render/GlState.h"
#include "platform/render/MeshPass.h"
#include "platform/render/SceneCollector.h"

namespace {
constexpr int kShadowSize = 512;       // filtered, enough for 45 m of level; 1024 costs 4x the rasterising
constexpr float kShadowRange = 45.0f;  // metres around the view's focus that cast shadows
}  // namespace

SceneLighting::~SceneLighting() {
    glDeleteTextures(1, &shadowTex_);
    glDeleteFramebuffers(1, &shadowFbo_);
    if (shadowProgram_) glDeleteProgram(shadowProgram_);
}

bool SceneLighting::Init(std::string& error) {
    shadowProgram_ = GlShaders::Link(GlShaders::Dialect::Core330, GlShaders::kShadow, error);
    if (!shadowProgram_) return false;
    shadowViewProjU_ = glGetUniformLocation(shadowProgram_, "uLightViewProj");
    glGenTextures(1, &shadowTex_);
    glBindTexture(GL_TEXTURE_2D, shadowTex_);
    state_.ForgetTextureUnit(0);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, kShadowSize, kShadowSize, 0, GL_DEPTH_COMPONENT,
                 GL_FLOAT, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
    glGenFramebuffers(1, &shadowFbo_);
    glBindFramebuffer(GL_FRAMEBUFFER, shadowFbo_);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, shadowTex_, 0);
    const GLenum none = GL_NONE;
    glDrawBuffers(1, &none);
    glReadBuffer(GL_NONE);
    const bool shadowOk = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    if (!shadowOk) {
        Log::Error("Render: no shadow map framebuffer; scenes draw without shadows");
        glDeleteFramebuffers(1, &shadowFbo_);
        shadowFbo_ = 0;
    }
    points_.reserve(64);
    return true;
}

void SceneLighting::Gather(Engine& engine, const RenderView& view) {
    hasSun_ = false;
    pointCount_ = 0;
    const Light* sun = nullptr;
    points_.clear();
    for (Light* l : engine.FindObjectsOfType<Light>()) {
        if (!l->enabled() || l->intensity <= 0.0f) continue;
        if (l->type == LightType::Directional) {
            if (!sun || l->intensity > sun->intensity) sun = l;
        } else {
            points_.push_back(l);
        }
    }
    if (sun) {
        hasSun_ = true;
        sunDir_ = -glm::normalize(sun->transform()->forward());
        sunColor_ = glm::vec3(sun->color) * sun->intensity;
    }
    // The nearest lights to the eye light the view.
    std::sort(points_.begin(), points_.end(), [&](const Light* a, const Light* b) {
        return glm::length(a->transform()->position() - view.eye) <
               glm::length(b->transform()->position() - view.eye);
    });
    for (const Light* l : points_) {
        if (pointCount_ == kMaxPointLights) break;
        pointPos_[pointCount_] = glm::vec4(l->transform()->position(), std::max(l->range, 0.01f));
        pointColor_[pointCount_] = glm::vec4(glm::vec3(l->color) * l->intensity, 1.0f);
        pointDir_[pointCount_] =
            l->type == LightType::Spot
                ? glm::vec4(glm::normalize(l->transform()->forward()),
                            std::cos(glm::radians(std::clamp(l->spotAngle, 1.0f, 179.0f) * 0.5f)))
                : glm::vec4(0, 0, 1, -2.0f);
        ++pointCount_;
    }
}

void SceneLighting::RenderShadowMap(const RenderView& view, const std::vector<DrawItem>& casters,
                                    MeshPass& meshes) {
    hasShadow_ = false;
    if (!passOn_ || !hasSun_ || !shadowFbo_ || !view.camera || casters.empty()) return;
    const glm::vec3 focus = view.eye + view.camera->forward() * (kShadowRange * 0.5f);
    const glm::vec3 up = std::fabs(sunDir_.y) > 0.99f ? glm::vec3(0, 0, 1) : glm::vec3(0, 1, 0);
    const glm::mat4 lightView = glm::lookAtLH(focus + sunDir_ * 100.0f, focus, up);
    lightViewProj_ =
        glm::orthoLH_NO(-kShadowRange, kShadowRange, -kShadowRange, kShadowRange, 1.0f, 250.0f) * lightView;
    glBindFramebuffer(GL_FRAMEBUFFER, shadowFbo_);
    state_.SetViewport(0, 0, kShadowSize, kShadowSize);
    state_.SetDepth(true, true);
    state_.SetBlend(false);
    glClear(GL_DEPTH_BUFFER_BIT);
    state_.UseProgram(shadowProgram_);
    glUniformMatrix4fv(shadowViewProjU_, 1, GL_FALSE, glm::value_ptr(lightViewProj_));
    // Both faces cast: thin planes and quads would leak light otherwise.
    state_.SetCull(false, false);
    meshes.DrawDepth(casters);
    hasShadow_ = true;
}
