// The lit mesh programs and the instanced drawing of draw items: opaque ones in batches of
// one mesh, texture, material maps and set of lights, see-through ones one by one in their
// order, and depth-only casters.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/render/RenderView.h"

class GlState;
class GpuResources;
class RenderSettings;
class SceneLighting;
struct DrawItem;

class MeshPass {
public:
    MeshPass(GlState& state, GpuResources& resources) : state_(state), resources_(resources) {}
    ~MeshPass();
    MeshPass(const MeshPass&) = delete;
    MeshPass& operator=(const MeshPass&) = delete;

    bool Init(std::string& error);

    // The view, lights and fog of the draws that follow. Every pixel is finished (tone-mapped
    // and sRGB-encoded) as it is shaded.
    void Begin(const RenderView& view, const RenderSettings& look, const SceneLighting& lighting, bool fog);
    void Draw(const std::vector<DrawItem>& items, bool transparent);
    // The view's depth of the opaque items (but those whose texture cuts holes), so that the
    // shading draw after it shades each of their pixels once.
    void DrawDepthPrepass(const RenderView& view, const std::vector<DrawItem>& items);
    // Depth only, with whatever program is bound (the shadow pass); unlit items cast nothing.
    void DrawDepth(const std::vector<DrawItem>& items);

private:
    // The end of the run of items from `first` that one instanced draw can take.
    static size_t BatchEnd(const std::vector<DrawItem>& items, size_t first, bool depthOnly);
    void DrawInstances(const std::vector<DrawItem>& items, size_t first, size_t end);
    // One variant of the lit program, its uniforms' places and what was last sent to it.
    struct Program {
        unsigned id = 0;
        bool failed = false;
        int u[28] = {};
        unsigned epoch = 0;  // the view its uniforms hold
        uint8_t lights = 0;
    };
    // The variant with these features (GlShaders::MeshFeature), linked on first use; null
    // with the reason in error the first time it fails.
    Program* ProgramFor(unsigned features, std::string& error);
    void SendView(Program& p);
    // Hands the program the lights of the mask (bits of the view's gathered point lights).
    void SetLights(Program& p, uint8_t mask);

    GlState& state_;
    GpuResources& resources_;
    Program programs_[64];  // by GlShaders::MeshFeature bits
    const SceneLighting* lighting_ = nullptr;
    RenderView view_;
    float fogStart_ = 0.0f, fogEnd_ = 1.0f;
    unsigned viewEpoch_ = 0;
    unsigned baseFeatures_ = 0;
    unsigned depthProgram_ = 0;
    int depthViewProjU_ = -1;
    unsigned shadowTexture_ = 0;
    std::vector<std::array<float, 32>> instances_;  // one InstanceData per drawn copy
};
