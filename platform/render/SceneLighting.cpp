// Choosing a view's lights and drawing the sun's shadow map.
#include "platform/render/SceneLighting.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "core/Engine.h"
#include "core/LiveList.h"
#include "core/Log.h"
#include "core/Render.h"
#include "core/Transform.h"
#include "platform/render/GlShaders.h"
#include "platform/render/GlState.h"
#include "platform/render/MeshPass.h"
#include "platform/render/SceneCollector.h"

namespace {
constexpr int kShadowSize = 1024;         // measured: 2048 doubles the shadows' cost on a software rasteriser
constexpr float kShadowDistance = 90.0f;  // metres of the view that get shadows
constexpr float kCasterReach = 150.0f;    // how far towards the sun casters outside the view still count
constexpr float kSunStrength = 3.2f;      // a light of intensity 1, in the tone map's units
constexpr float kPointStrength = 2.0f;

glm::vec3 Linear(glm::vec3 c) {
    return glm::pow(glm::max(c, glm::vec3(0.0f)), glm::vec3(2.2f));
}
}  // namespace

glm::vec3 SceneLighting::DefaultSunDirection() {
    return glm::normalize(glm::vec3(0.45f, 0.62f, 0.64f));
}

SceneLighting::~SceneLighting() {
    glDeleteTextures(1, &shadowTex_);
    glDeleteFramebuffers(1, &shadowFbo_);
    if (shadowProgram_) glDeleteProgram(shadowProgram_);
}

bool SceneLighting::Init(std::string& error) {
    shadowProgram_ = GlShaders::Link(GlShaders::kBuildDialect, GlShaders::kShadow, error);
    if (!shadowProgram_) return false;
    shadowViewProjU_ = glGetUniformLocation(shadowProgram_, "uLightViewProj");
    glGenTextures(1, &shadowTex_);
    glBindTexture(GL_TEXTURE_2D, shadowTex_);
    state_.ForgetTextureUnit(0);
    // 24-bit depth comes as unsigned ints: the one type OpenGL ES (WebGL 2) accepts for it too.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, kShadowSize, kShadowSize, 0, GL_DEPTH_COMPONENT,
                 GL_UNSIGNED_INT, nullptr);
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
    for (Light* l : LiveList<Light>::Of(engine)) {
        if (l->intensity <= 0.0f) continue;
        if (l->type == LightType::Directional) {
            if (!sun || l->intensity > sun->intensity) sun = l;
        } else {
            points_.push_back(l);
        }
    }
    // Every 3D scene has a sun: its own directional light, or the one its sky shows.
    hasSun_ = true;
    if (sun) {
        sunDir_ = -glm::normalize(sun->transform()->forward());
        sunColor_ = Linear(glm::vec3(sun->color)) * sun->intensity * kSunStrength;
    } else {
        sunDir_ = DefaultSunDirection();
        sunColor_ = Linear(glm::vec3(1.0f, 0.96f, 0.88f)) * kSunStrength;
    }
    // The sky's palette, tinted and brightened by the scene's sky material.
    const RenderSettings& look = RenderSettings::Of(engine);
    const Material* skyMaterial = look.skybox.get();
    const glm::vec3 tint = skyMaterial && skyMaterial->HasProperty("_Tint")
                               ? glm::vec3(skyMaterial->GetColor("_Tint")) * 2.0f
                               : glm::vec3(1.0f);
    const float skyExposure =
        skyMaterial && skyMaterial->HasProperty("_Exposure") ? skyMaterial->GetFloat("_Exposure") : 1.0f;
    const glm::vec3 k = Linear(tint) * skyExposure;
    skyZenith_ = Linear({0.22f, 0.47f, 0.86f}) * k * 1.6f;
    skyHorizon_ = Linear({0.72f, 0.84f, 0.96f}) * k * 1.5f;
    skyGround_ = Linear({0.42f, 0.40f, 0.37f}) * k;
    // The sky's gradient a little above the horizon (its curve's power 0.55 of a height of 0.02).
    fogColor_ = glm::mix(skyHorizon_, skyZenith_, std::pow(0.02f, 0.55f));
    // The hemisphere: the scene's ambient colour scales it (its default gives the sky's own light).
    const glm::vec3 ambient = glm::vec3(look.ambientLight) / 0.21f;
    // Mostly white sky light with a touch of blue: shade reads as shade, not as blue paint.
    const glm::vec3 skyLight = glm::mix(skyZenith_, skyHorizon_, 0.6f);
    const float skyLuma = glm::dot(skyLight, glm::vec3(0.2126f, 0.7152f, 0.0722f));
    ambientSky_ = glm::mix(glm::vec3(skyLuma), skyLight, 0.35f) * 0.75f * ambient;
    ambientGround_ = Linear({0.50f, 0.45f, 0.38f}) * 0.35f * ambient;
    exposure_ = 1.0f;
    // The nearest lights to the eye light the view.
    std::sort(points_.begin(), points_.end(), [&](const Light* a, const Light* b) {
        return glm::length(a->transform()->position() - view.eye) <
               glm::length(b->transform()->position() - view.eye);
    });
    for (const Light* l : points_) {
        if (pointCount_ == kMaxPointLights) break;
        pointPos_[pointCount_] = glm::vec4(l->transform()->position(), std::max(l->range, 0.01f));
        pointColor_[pointCount_] =
            glm::vec4(Linear(glm::vec3(l->color)) * l->intensity * kPointStrength, 1.0f);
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
    // The near part of the view in a sphere, so the map neither swims nor resizes as the
    // camera turns; its centre snapped to whole texels so edges do not crawl as it moves.
    const Camera& cam = *view.camera;
    const float farDist = std::min(kShadowDistance, cam.farClipPlane);
    const float nearDist = cam.nearClipPlane;
    const float tanY = cam.orthographic ? 0.0f : std::tan(glm::radians(cam.fieldOfView) * 0.5f);
    const float tanX = tanY * cam.aspect();
    const float diag2 = tanX * tanX + tanY * tanY;
    const float centreDist = std::min((nearDist + farDist) * 0.5f * (1.0f + diag2), farDist);
    const float toFar = (farDist - centreDist) * (farDist - centreDist) + farDist * farDist * diag2;
    const float toNear = (centreDist - nearDist) * (centreDist - nearDist) + nearDist * nearDist * diag2;
    const float radius = std::sqrt(std::max(toFar, toNear));
    const glm::vec3 centre = view.eye + cam.forward() * centreDist;
    const glm::vec3 up = std::fabs(sunDir_.y) > 0.99f ? glm::vec3(0, 0, 1) : glm::vec3(0, 1, 0);
    glm::mat4 lightView = glm::lookAtLH(centre + sunDir_ * kCasterReach, centre, up);
    const float texel = 2.0f * radius / static_cast<float>(kShadowSize);
    const glm::vec4 c = lightView * glm::vec4(centre, 1.0f);
    const glm::vec2 snapped = glm::floor(glm::vec2(c) / texel) * texel;
    lightView = glm::translate(glm::mat4(1.0f), glm::vec3(snapped - glm::vec2(c), 0.0f)) * lightView;
    lightViewProj_ =
        glm::orthoLH_NO(-radius, radius, -radius, radius, 1.0f, kCasterReach + radius * 2.0f) * lightView;
    shadowParams_ = {1.0f / static_cast<float>(kShadowSize), texel * 1.5f, 1.2f, farDist * 0.8f};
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
