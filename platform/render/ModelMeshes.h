// The GPU copies of model meshes: each primitive uploaded on first draw and kept while its
// model lives, and each skinned renderer's own buffers, rewritten with its bent vertices.
#pragma once
#include <glm/gtc/quaternion.hpp>
#include <glm/mat4x4.hpp>
#include <memory>
#include <unordered_map>
#include <vector>

#include "core/Model.h"
#include "core/Ref.h"
#include "core/Render.h"
#include "platform/render/GpuResources.h"
#include "platform/render/PrimitiveGeometry.h"

class ModelMeshes {
public:
    explicit ModelMeshes(GpuResources& resources) : resources_(resources) {}
    ~ModelMeshes();
    ModelMeshes(const ModelMeshes&) = delete;
    ModelMeshes& operator=(const ModelMeshes&) = delete;

    const GpuMesh& MeshFor(const std::shared_ptr<const Model>& model, const ModelPrimitive& primitive);

    // A skinned renderer's pose and buffers, one mesh per primitive of the model in node order.
    struct Skinned {
        Ref<SkinnedMeshRenderer> owner;
        std::weak_ptr<const Model> source;
        std::vector<GpuMesh> meshes;
        std::vector<glm::vec3> translations, scales;
        std::vector<glm::quat> rotations;
        std::vector<glm::mat4> global, joints;
        std::vector<MeshVertex> vertices;
    };
    // Set up for this renderer and its model (buffers made on the first call).
    Skinned& SkinnedFor(const SkinnedMeshRenderer& renderer);
    // Writes bent vertices into one of a skinned renderer's buffers.
    static void Rewrite(const GpuMesh& mesh, const std::vector<MeshVertex>& vertices);

    // Frees what belongs to models and renderers that are gone.
    void Purge();

private:
    struct Kept {
        std::weak_ptr<const Model> source;
        GpuMesh mesh;
    };
    GpuResources& resources_;
    std::unordered_map<const ModelPrimitive*, Kept> static_;
    std::unordered_map<const SkinnedMeshRenderer*, Skinned> skinned_;
};

// A model primitive's vertices as the mesh pass reads them.
MeshData MeshDataOf(const ModelPrimitive& primitive);
