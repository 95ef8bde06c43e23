// The sky: one triangle on the far plane, shaded as a gradient with sun and clouds and
// turned by the sky material's "_Rotation", filling what the scene leaves uncovered.
#pragma once
#include <string>

class Camera;
class GlState;
class RenderSettings;
class SceneLighting;

class SkyPass {
public:
    explicit SkyPass(GlState& state) : state_(state) {}
    ~SkyPass();
    SkyPass(const SkyPass&) = delete;
    SkyPass& operator=(const SkyPass&) = delete;

    bool Init(std::string& error);
    // The sky's colours and sun come from the lighting, so sky, light and fog agree.
    void Draw(const RenderSettings& look, const SceneLighting& lighting, const Camera& camera);

private:
    GlState& state_;
    unsigned program_ = 0, vao_ = 0;
    int invViewProjU_ = -1, rotationU_ = -1, zenithU_ = -1, horizonU_ = -1, groundU_ = -1, sunDirU_ = -1,
        sunColorU_ = -1, exposureU_ = -1;
};
