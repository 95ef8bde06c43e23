// The lights of a view: the strongest directional light as the sun, the nearest point and
// spot lights, and the sun's shadow map over the part of the level in front of the eye.
#pragma once
#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>
#include <string>
#include <vector>

#include "platform/render/RenderView.h"

class Engine;
class GlState;
class Light;
class MeshPass;
struct DrawItem;

class SceneLighting {
public:
    static constexpr int kMaxPointLights =
        4;  // the nearest; each costs every lit pixel on a software rasteriser

    explicit SceneLighting(GlState& state) : state_(state) {}
    ~SceneLighting();
    SceneLighting(const SceneLighting&) = delete;
    SceneLighting& operator=(const SceneLighting&) = delete;

    // The depth-only program and the shadow map; false with the reason. A driver without
    // the map's framebuffer draws without shadows (logged).
    bool Init(std::string& error);

    // Picks the lights that light this view.
    void Gather(Engine& engine, const RenderView& view);
    // Draws the casters' depth as the sun sees them; leaves the shadow framebuffer bound.
    void RenderShadowMap(const RenderView& view, const std::vector<DrawItem>& casters, MeshPass& meshes);
    // Views without shadows (minimaps) turn them off for their own draw.
    void SetShadowed(bool on) { hasShadow_ = on; }
    // Whether the shadow pass runs at all (the benchmark turns it off).
    void SetPassEnabled(bool on) { passOn_ = on; }

    bool hasSun() const { return hasSun_; }
    bool hasShadow() const { return hasShadow_; }
    glm::vec3 sunDirection() const { return sunDir_; }  // towards the sun
    glm::vec3 sunColor() const { return sunColor_; }
    const glm::mat4& lightViewProj() const { return lightViewProj_; }
    unsigned shadowTexture() const { return shadowTex_; }
    int pointCount() const { return pointCount_; }
    const glm::vec4* pointPositions() const { return pointPos_; }  // xyz, w range
    const glm::vec4* pointColors() const { return pointColor_; }
    const glm::vec4* pointDirections() const { return pointDir_; }  // xyz, w spot cosine (-2: all round)

private:
    GlState& state_;
    unsigned shadowProgram_ = 0;
    int shadowViewProjU_ = -1;
    unsigned shadowFbo_ = 0, shadowTex_ = 0;
    glm::mat4 lightViewProj_{1.0f};
    bool hasSun_ = false, hasShadow_ = false;
    glm::vec3 sunDir_{0, 1, 0}, sunColor_{0};
    int pointCount_ = 0;
    glm::vec4 pointPos_[kMaxPointLights], pointColor_[kMaxPointLights], pointDir_[kMaxPointLights];
    std::vector<const Light*> points_;
    bool passOn_ = true;
};
