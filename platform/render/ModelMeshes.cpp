// Uploads of model meshes and the buffers skinned renderers rewrite each frame.
#include "platform/render/ModelMeshes.h"

#include <epoxy/gl.h>

// Keeps GPU copies of model meshes in two maps keyed by address: one upload per static primitive,
// and a private set of buffers per skinned renderer. Both are filled through MeshDataOf, which
// puts defaults where a primitive has fewer normals, uvs or tangents than positions. An address
// can be reused after its object dies, so an entry is served only while its weak reference still
// matches. Meshes are handed back to resources_ before their entry goes, so resources_ must
// outlive this object.
MeshData MeshDataOf(const ModelPrimitive& p) {
    MeshData d;
    d.vertices.resize(p.positions.size());
    for (size_t i = 0; i < p.positions.size(); ++i) {
        d.vertices[i].position = p.positions[i];
        d.vertices[i].normal = i < p.normals.size() ? p.normals[i] : glm::vec3(0, 1, 0);
        d.vertices[i].uv = i < p.uvs.size() ? p.uvs[i] : glm::vec2(0.0f);
        if (i < p.tangents.size()) d.vertices[i].tangent = p.tangents[i];
    }
    d.indices = p.indices;
    return d;
}

ModelMeshes::~ModelMeshes() {
    for (auto& [key, kept] : static_) resources_.Release(kept.mesh);
    for (auto& [key, s] : skinned_)
        for (GpuMesh& m : s.meshes) resources_.Release(m);
}

const GpuMesh& ModelMeshes::MeshFor(const std::shared_ptr<const Model>& model, const ModelPrimitive& p) {
    auto it = static_.find(&p);
    // Comparing the locked pointer, not just testing expiry, also catches a new model whose
    // primitive landed on an old address. The returned reference survives rehashing, but not the
    // erase of its entry here or in Purge.
    if (it != static_.end() && it->second.source.lock() == model) return it->second.mesh;
    if (it != static_.end()) {
        // The address was reused by another model's primitive: the old upload is stale.
        resources_.Release(it->second.mesh);
        static_.erase(it);
    }
    Kept& kept = static_[&p];
    kept.source = model;
    kept.mesh = resources_.Upload(MeshDataOf(p));
    return kept.mesh;
}

ModelMeshes::Skinned& ModelMeshes::SkinnedFor(const SkinnedMeshRenderer& r) {
    Skinned& s = skinned_[&r];
    // A first call finds an empty owner and falls through to the build; so does a renderer given
    // another model. r.model must not be null from here on.
    if (s.owner.Get() == &r && s.source.lock() == r.model) return s;
    for (GpuMesh& m : s.meshes) resources_.Release(m);
    // Starting from an empty value also drops the pose arrays, whose sizes belonged to the
    // previous model.
    s = Skinned{};
    s.owner = Ref<SkinnedMeshRenderer>(const_cast<SkinnedMeshRenderer*>(&r));
    s.source = r.model;
    // Every buffer now: draw items point into the list, so it must not grow later.
    for (const ModelNode& node : r.model->nodes) {
        if (node.mesh < 0) continue;
        for (const ModelPrimitive& p : r.model->meshes[static_cast<size_t>(node.mesh)].primitives) {
            // Skipped primitives take no slot, so code pairing meshes with primitives must skip
            // the same ones. A mesh of two indexed primitives used by two nodes takes four slots.
            if (p.indices.empty()) continue;
            const MeshData data = MeshDataOf(p);
            s.meshes.push_back(resources_.Upload(data));
            glBindBuffer(GL_ARRAY_BUFFER, s.meshes.back().vbo);
            glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(data.vertices.size() * sizeof(MeshVertex)),
                         data.vertices.data(), GL_DYNAMIC_DRAW);
        }
    }
    return s;
}

void ModelMeshes::Rewrite(const GpuMesh& mesh, const std::vector<MeshVertex>& vertices) {
    glBindBuffer(GL_ARRAY_BUFFER, mesh.vbo);
    // Overwrites from the start without resizing, so there must be no more vertices than
    // SkinnedFor uploaded.
    glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(vertices.size() * sizeof(MeshVertex)),
                    vertices.data());
}

void ModelMeshes::Purge() {
    for (auto it = static_.begin(); it != static_.end();) {
        if (it->second.source.expired()) {
            resources_.Release(it->second.mesh);
            it = static_.erase(it);
        } else {
            ++it;
        }
    }
    for (auto it = skinned_.begin(); it != skinned_.end();) {
        if (!it->second.owner || it->second.source.expired()) {
            for (GpuMesh& m : it->second.meshes) resources_.Release(m);
            it = skinned_.erase(it);
        } else {
            ++it;
        }
    }
}
