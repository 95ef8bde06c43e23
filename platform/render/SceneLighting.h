// The lights of a view: the strongest directional light as the sun (the sky's own sun when a
// scene has none), the sky's colours that light and fog the scene, the nearest point and
// spot lights, and the sun's shadow map fitted to the near part of the camera's view.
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
    // The sun a scene without a directional light gets: high over the sky's sunny side.
    static glm::vec3 DefaultSunDirection();
    // Draws the casters' depth as the sun sees them; leaves the shadow framebuffer bound.
    void RenderShadowMap(const RenderView& view, const std::vector<DrawItem>& casters, MeshPass& meshes);
    // Forgets the gathered point and spot lights (the benchmark measures what they cost).
    void DropPointLights() { pointCount_ = 0; }
    // Views without shadows (minimaps) turn them off for their own draw.
    void SetShadowed(bool on) { hasShadow_ = on; }
    // Whether the shadow pass runs at all (the benchmark turns it off).
    void SetPassEnabled(bool on) { passOn_ = on; }

    bool hasSun() const { return hasSun_; }
    bool hasShadow() const { return hasShadow_; }
    glm::vec3 sunDirection() const { return sunDir_; }  // towards the sun
    glm::vec3 sunColor() const { return sunColor_; }    // linear, scaled for the tone map
    // Linear colours of the sky, and the hemisphere light it gives.
    glm::vec3 skyZenith() const { return skyZenith_; }
    glm::vec3 skyHorizon() const { return skyHorizon_; }
    glm::vec3 skyGround() const { return skyGround_; }
    // The sky just above the horizon, as the sky pass draws it without the sun's glow: the fog's colour.
    glm::vec3 fogColor() const { return fogColor_; }
    glm::vec3 ambientSky() const { return ambientSky_; }
    glm::vec3 ambientGround() const { return ambientGround_; }
    float exposure() const { return exposure_; }
    // Texel size, normal offset, filter radius and the distance where shadows fade.
    glm::vec4 shadowParams() const { return shadowParams_; }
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
    glm::vec3 skyZenith_{0}, skyHorizon_{0}, skyGround_{0}, fogColor_{0}, ambientSky_{0}, ambientGround_{0};
    float exposure_ = 1.0f;
    glm::vec4 shadowParams_{0.0f};
    int pointCount_ = 0;
    glm::vec4 pointPos_[kMaxPointLights], pointColor_[kMaxPointLights], pointDir_[kMaxPointLights];
    std::vector<const Light*> points_;
    bool passOn_ = true;
};
