// What the renderer keeps on the GPU between frames: the built-in meshes, meshes made from
// level triangles, uploaded textures, and the buffer of per-copy data that instanced draws read.
#pragma once
#include <glm/vec3.hpp>
#include <memory>
#include <unordered_map>
#include <utility>

#include "core/Ref.h"
#include "core/Render.h"

class GlState;
class MeshCollider;
struct MeshData;

// A mesh's vertex array and buffers; the array also reads the instance buffer.
struct GpuMesh {
    unsigned vao = 0, vbo = 0, ibo = 0;
    int indexCount = 0;
    // A sphere round the vertices as uploaded, for telling which lights can reach a copy.
    glm::vec3 centre{0.0f};
    float radius = 0.0f;
};

class GpuResources {
public:
    explicit GpuResources(GlState& state) : state_(state) {}
    ~GpuResources();
    GpuResources(const GpuResources&) = delete;
    GpuResources& operator=(const GpuResources&) = delete;

    // Uploads the built-in meshes and the white texture; needs a current context.
    void Init();

    const GpuMesh& Primitive(PrimitiveMesh mesh) const { return primitives_[static_cast<int>(mesh)]; }
    // The collider's triangles as a mesh, uploaded on first use.
    const GpuMesh* MeshFor(const MeshCollider& collider);
    // Uploads a mesh that reads the instance buffer; the caller owns it (Release frees it).
    GpuMesh Upload(const MeshData& data);
    void Release(GpuMesh& mesh);
    // The texture's GL name, uploaded on first use; white for none or a broken one.
    unsigned TextureFor(const std::shared_ptr<Texture>& texture);
    // Whether some of the texture's pixels are clear enough for the mesh shader to drop them
    // (cut-outs): such a texture's meshes cannot hide what is behind them before shading.
    bool HasHoles(const std::shared_ptr<Texture>& texture);
    unsigned white() const { return white_; }
    // A normal map that leaves the surface's own normal as it is.
    unsigned flatNormal() const { return flatNormal_; }
    unsigned instanceBuffer() const { return instanceVbo_; }
    // Frees what belongs to textures and colliders that are gone.
    void Purge();

private:
    struct TrackedTexture {
        std::weak_ptr<Texture> source;
        unsigned id = 0;
        bool holes = false;
    };
    GlState& state_;
    GpuMesh primitives_[6];
    std::unordered_map<const MeshCollider*, std::pair<Ref<MeshCollider>, GpuMesh>> colliderMeshes_;
    std::unordered_map<const Texture*, TrackedTexture> textures_;
    unsigned white_ = 0;
    unsigned flatNormal_ = 0;
    unsigned instanceVbo_ = 0;
};
