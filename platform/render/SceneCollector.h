// The scene as the renderer draws it: every shown renderer, rig, sprite and car of a view
// turned into draw items, culled, and sorted into opaque batches and see-through order.
#pragma once
#include <array>
#include <cstdint>
#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>
#include <memory>
#include <vector>

#include "platform/render/ModelMeshes.h"
#include "platform/render/RenderView.h"

class Engine;
class GlState;
class GpuResources;
class Material;
class SceneLighting;
class SkinnedMeshRenderer;
class VehicleController;
struct GpuMesh;
struct Texture;

struct DrawItem {
    const GpuMesh* mesh;
    glm::mat4 model;
    glm::vec4 color;
    glm::vec3 emission;
    std::shared_ptr<Texture> texture;
    glm::vec4 uvTransform;  // scale xy, offset zw
    bool unlit;
    bool mirrored;      // a negative scale turns the faces inside out
    float depth;        // distance from the eye, for sorting see-through items
    int sortingOrder;   // sprites: authored draw order among see-through items
    glm::vec4 surface;  // metallic, roughness, normal map scale, specular share (0 matte, 1 as glTF)
    // A model material with metal-rough, normal or emissive textures (drawn with the mapped
    // program), or none; the model outlives the frame's draw items.
    const ModelMaterial* maps;
    uint8_t lights;  // which of the view's point lights reach it, one bit each
};

class SceneCollector {
public:
    SceneCollector(GlState& state, GpuResources& resources)
        : state_(state), resources_(resources), models_(resources) {}

    // Fills the lists with what the view shows (cull: leave out what lies outside it), each
    // item marked with the gathered point lights whose range reaches it.
    void Collect(Engine& engine, const RenderView& view, bool cull, const SceneLighting& lighting);

    // One copy of a mesh. `corners` bound it for culling (none: never culled); `blended`
    // items go with the see-through ones whatever their alpha.
    void AddItem(const GpuMesh& mesh, const glm::mat4& model, const Material* material, const glm::vec4& tint,
                 bool unlit, const RenderView& view, bool cull, const std::array<glm::vec3, 8>* corners,
                 bool blended = false, int sortingOrder = 0);

    const std::vector<DrawItem>& opaque() const { return opaque_; }
    const std::vector<DrawItem>& transparent() const { return transparent_; }

private:
    void AddVehicle(const VehicleController& car, const RenderView& view);
    void AddRig(const SkinnedMeshRenderer& rig, const RenderView& view, bool cull);
    // Models (ModelDraw.cpp): a mesh renderer's model or node, a skinned renderer's model.
    void AddModel(const MeshRenderer& r, const RenderView& view, bool cull);
    void AddSkinnedModel(Engine& engine, const SkinnedMeshRenderer& r, const RenderView& view, bool cull);
    void AddModelPart(const GpuMesh& mesh, const glm::mat4& world, const Model& model,
                      const ModelPrimitive& p, const Material* tint, const RenderView& view,
                      bool dark = false,      // without its glow
                      bool skinned = false);  // vertices already in the world, bounds unknown
    // The point lights whose range meets a sphere (world centre, radius), one bit each.
    uint8_t LightsReaching(glm::vec3 centre, float radius) const;
    uint8_t LightsReaching(const GpuMesh& mesh, const glm::mat4& model) const;
    void Sort();
    bool Culled(const RenderView& view, bool cull, const std::array<glm::vec3, 8>* corners);
    DrawItem ItemFor(const GpuMesh& mesh, const glm::mat4& model, const Material* material,
                     const glm::vec4& tint, bool unlit, const RenderView& view, int sortingOrder);
    void Push(DrawItem&& item, bool blended);

    GlState& state_;
    GpuResources& resources_;
    ModelMeshes models_;
    std::vector<DrawItem> opaque_, transparent_;
    const SceneLighting* lighting_ = nullptr;
    unsigned collects_ = 0;
};
