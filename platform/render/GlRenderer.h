// The OpenGL 3.3 core renderer: draws the main camera's view of the scene (sky, meshes,
// vehicles, sprites, lights, shadows from the main light, fog), then the UI on top,
// into whatever framebuffer is bound. Needs a current context (window or EGL).
#pragma once
#include <array>
#include <cstdint>
#include <glm/mat4x4.hpp>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/Ref.h"
#include "core/Render.h"
#include "platform/render/FontAtlas.h"
#include "platform/render/PrimitiveGeometry.h"
#include "platform/render/UiDrawList.h"

class Engine;
class MeshCollider;
class Selectable;
class Transform;

// What one frame cost, for the benchmark and the inspector.
struct RenderStats {
    int drawCalls = 0;
    int stateChanges = 0;  // program, vertex array, texture, blend, depth, cull and viewport switches
    int triangles = 0;
    int meshesDrawn = 0;
    int meshesCulled = 0;
    double prepareMs = 0.0;  // culling, sorting and batching of the scene
    double uiLayoutMs = 0.0;
};

// Whether a box lies wholly beyond one side of the view volume (any projection).
bool OutsideView(const glm::mat4& viewProj, const std::array<glm::vec3, 8>& corners);

class GlRenderer {
public:
    GlRenderer();
    ~GlRenderer();
    GlRenderer(const GlRenderer&) = delete;
    GlRenderer& operator=(const GlRenderer&) = delete;

    // Compiles the shaders and uploads the built-in meshes; false with the reason on failure.
    // A missing font only costs the text, and is logged.
    bool Init(std::string& error, const std::string& fontPath = FontAtlas::kDefaultFontPath);

    // Draws the frame into the framebuffer `target` of `pixels` size. The UI is laid out on
    // the render settings' screen size and stretched to the framebuffer.
    void RenderFrame(Engine& engine, glm::ivec2 pixels, unsigned target = 0);

    const RenderStats& stats() const { return stats_; }

    // Passes that can be left out (the benchmark measures what each costs).
    struct Passes {
        bool shadows = true;
        bool minimaps = true;
        bool scene = true;  // off: the UI alone over the camera's background
    };
    Passes& passes() { return passes_; }
    const UiDrawList& uiDrawList() const { return ui_; }
    const FontAtlas* font() const { return font_.get(); }
    // Extra UI drawn over the scene's own (the vehicle's on-screen controls), laid out by the
    // caller in screen pixels before RenderFrame.
    UiDrawList& overlay() { return overlay_; }

private:
    struct Mesh {
        unsigned vao = 0, vbo = 0, ibo = 0;
        int indexCount = 0;
    };
    struct DrawItem {
        const Mesh* mesh;
        glm::mat4 model;
        glm::vec4 color;
        glm::vec3 emission;
        std::shared_ptr<Texture> texture;
        glm::vec4 uvTransform;  // scale xy, offset zw
        bool unlit;
        bool mirrored;     // a negative scale turns the faces inside out
        float depth;       // distance from the eye, for sorting see-through items
        int sortingOrder;  // sprites: authored draw order among see-through items
    };
    struct View {
        glm::mat4 viewProj;
        glm::vec3 eye;
        const Camera* camera;
    };
    struct TrackedTexture {
        std::weak_ptr<Texture> source;
        unsigned id = 0;
    };

    // Models (ModelDraw.cpp): uploaded primitives kept while their model lives; skinned ones
    // bent into each renderer's own buffers.
    struct ModelMesh {
        std::weak_ptr<const Model> source;
        Mesh mesh;
    };
    struct SkinnedCopy {
        Ref<SkinnedMeshRenderer> owner;
        std::weak_ptr<const Model> source;
        std::vector<Mesh> meshes;
        std::vector<glm::vec3> translations, scales;
        std::vector<glm::quat> rotations;
        std::vector<glm::mat4> global, joints;
        std::vector<MeshVertex> vertices;
    };
    void AddModel(const MeshRenderer& r, const View& view, bool cull);
    void AddSkinnedModel(Engine& engine, const SkinnedMeshRenderer& r, const View& view, bool cull);
    void AddModelPart(const Mesh& mesh, const glm::mat4& world, const Model& model, const ModelPrimitive& p,
                      const Material* tint, const View& view);
    const Mesh* MeshFor(const std::shared_ptr<const Model>& model, const ModelPrimitive& p);
    void PurgeModelMeshes();
    void UploadMesh(Mesh& m, const MeshData& data, bool dynamic);
    void DeleteMesh(Mesh& m);
    std::unordered_map<const ModelPrimitive*, ModelMesh> modelMeshes_;
    std::unordered_map<const SkinnedMeshRenderer*, SkinnedCopy> skinned_;

    void CollectScene(Engine& engine, const View& view, bool cull);
    void AddVehicle(const class VehicleController& car, const View& view, bool cull);
    void AddRig(const SkinnedMeshRenderer& rig, const View& view, bool cull);
    void AddItem(const Mesh& mesh, const glm::mat4& model, const Material* material, const glm::vec4& tint,
                 bool unlit, const View& view, bool cull, const std::array<glm::vec3, 8>* corners,
                 bool blended = false, int sortingOrder = 0);
    void SetupLights(Engine& engine, const View& view);
    void RenderShadowMap(const View& view);
    void DrawSky(Engine& engine, const View& view, const Camera& camera);
    void DrawItems(const View& view, bool transparent);
    // The end of the run of items from `first` that one instanced draw can take.
    size_t BatchEnd(const std::vector<DrawItem>& items, size_t first, bool depthOnly) const;
    void DrawInstances(const std::vector<DrawItem>& items, size_t first, size_t end);
    void DrawUi(Engine& engine, const UiDrawList& list, glm::ivec2 pixels, unsigned target);
    void DrawMinimap(Engine& engine, const UiDrawCommand& cmd, glm::ivec2 pixels, glm::vec2 screen,
                     unsigned target);
    void RenderSceneView(Engine& engine, const View& view, const Camera* camera, bool sky);
    const Mesh* MeshFor(const MeshCollider& collider);
    unsigned TextureFor(const std::shared_ptr<Texture>& texture);
    void PurgeTextures();

    // State tracking: every switch that reaches GL is counted.
    void UseProgram(unsigned program);
    void BindVao(unsigned vao);
    void BindTexture(int unit, unsigned texture);
    void SetBlend(bool on);
    void SetDepth(bool test, bool write);
    void SetCull(bool on, bool mirrored);
    void SetViewport(int x, int y, int w, int h);

    RenderStats stats_;
    Passes passes_;
    std::unique_ptr<FontAtlas> font_;
    UiDrawList ui_;
    UiDrawList overlay_;
    UiDrawList ads_;
    std::vector<DrawItem> opaque_, transparent_, shadowCasters_;
    Mesh primitives_[6];
    Mesh uiMesh_;
    size_t uiVertexCapacity_ = 0, uiIndexCapacity_ = 0;
    std::unordered_map<const MeshCollider*, std::pair<Ref<MeshCollider>, Mesh>> colliderMeshes_;
    std::unordered_map<const Texture*, TrackedTexture> textures_;
    unsigned white_ = 0;
    unsigned instanceVbo_ = 0;
    std::vector<std::array<float, 28>> instances_;  // one InstanceData per drawn copy
    unsigned meshProgram_ = 0, skyProgram_ = 0, shadowProgram_ = 0, uiProgram_ = 0;
    unsigned skyVao_ = 0;
    unsigned shadowFbo_ = 0, shadowTex_ = 0;
    glm::mat4 lightViewProj_{1.0f};
    bool hasSun_ = false, hasShadow_ = false;
    int fogFlag_ = 0;
    glm::vec3 sunDir_{0, 1, 0}, sunColor_{0};
    int pointCount_ = 0;
    glm::vec4 pointPos_[8], pointColor_[8], pointDir_[8];
    uint64_t frame_ = 0;

    // Last state sent to GL.
    unsigned program_ = ~0u, vao_ = ~0u, tex_[2] = {~0u, ~0u};
    int blend_ = -1, depthTest_ = -1, depthWrite_ = -1, cull_ = -1, frontCw_ = -1;
    int viewport_[4] = {-1, -1, -1, -1};
    // Uniform locations, looked up once after linking (indices are named in the .cpp).
    int meshU_[32] = {};
    int skyU_[8] = {};
    int shadowU_[4] = {};
    int uiU_[4] = {};
};
