// Drawing models: each primitive of a model uploaded once and drawn with its material,
// and skinned models bent on the CPU into a per-renderer buffer every frame.
#include <epoxy/gl.h>

#include <glm/gtc/matrix_transform.hpp>

#include "core/Engine.h"
#include "core/GameObject.h"
#include "core/Transform.h"
#include "platform/render/GlRenderer.h"
#include "platform/render/PrimitiveGeometry.h"

namespace {
MeshData MeshDataOf(const ModelPrimitive& p) {
    MeshData d;
    d.vertices.resize(p.positions.size());
    for (size_t i = 0; i < p.positions.size(); ++i) {
        d.vertices[i].position = p.positions[i];
        d.vertices[i].normal = i < p.normals.size() ? p.normals[i] : glm::vec3(0, 1, 0);
        d.vertices[i].uv = i < p.uvs.size() ? p.uvs[i] : glm::vec2(0.0f);
    }
    d.indices = p.indices;
    return d;
}
}  // namespace

const GlRenderer::Mesh* GlRenderer::MeshFor(const std::shared_ptr<const Model>& model,
                                            const ModelPrimitive& p) {
    auto it = modelMeshes_.find(&p);
    if (it != modelMeshes_.end() && it->second.source.lock() == model) return &it->second.mesh;
    if (it != modelMeshes_.end()) {
        DeleteMesh(it->second.mesh);
        modelMeshes_.erase(it);
    }
    Mesh m;
    UploadMesh(m, MeshDataOf(p), false);
    auto& slot = modelMeshes_[&p];
    slot = {model, m};
    return &slot.mesh;
}

void GlRenderer::AddModelPart(const Mesh& mesh, const glm::mat4& world, const Model& model,
                              const ModelPrimitive& p, const Material* tint, const View& view) {
    const ModelMaterial fallback;
    const ModelMaterial& mat = p.material >= 0 && p.material < static_cast<int>(model.materials.size())
                                   ? model.materials[static_cast<size_t>(p.material)]
                                   : fallback;
    DrawItem item{&mesh,        world, mat.baseColor, mat.emissive, mat.baseColorTexture,
                  {1, 1, 0, 0}, false, false,         0.0f,         0};
    if (tint) {
        item.color *= tint->color;
        if (tint->HasProperty("_EmissionColor")) item.emission = glm::vec3(tint->GetColor("_EmissionColor"));
    }
    item.mirrored = glm::determinant(glm::mat3(world)) < 0.0f;
    item.depth = glm::length(glm::vec3(world[3]) - view.eye);
    if (item.color.a <= 0.0f) return;
    ++stats_.meshesDrawn;
    (mat.blend || item.color.a < 0.999f ? transparent_ : opaque_).push_back(std::move(item));
}

void GlRenderer::AddModel(const MeshRenderer& r, const View& view, bool cull) {
    const Model& model = *r.model;
    const auto corners = r.WorldCorners();
    if (cull && OutsideView(view.viewProj, corners)) {
        ++stats_.meshesCulled;
        return;
    }
    // The named node's pivot sits on the renderer's object; the whole model sits on it as authored.
    glm::mat4 base = r.transform()->LocalToWorld();
    int top = -1;
    if (!r.node.empty()) {
        top = model.FindNode(r.node);
        if (top < 0) return;
        base = base * glm::inverse(model.NodeMatrix(top));
    }
    auto drawFrom = [&](int start) {
        for (int n : model.Subtree(start)) {
            const ModelNode& node = model.nodes[static_cast<size_t>(n)];
            if (node.mesh < 0) continue;
            const glm::mat4 world = base * model.NodeMatrix(n);
            for (const ModelPrimitive& p : model.meshes[static_cast<size_t>(node.mesh)].primitives)
                if (!p.indices.empty())
                    AddModelPart(*MeshFor(r.model, p), world, model, p, r.sharedMaterial.get(), view);
        }
    };
    if (top >= 0) {
        drawFrom(top);
    } else {
        for (int root : model.roots) drawFrom(root);
    }
}

void GlRenderer::AddSkinnedModel(Engine& engine, const SkinnedMeshRenderer& r, const View& view, bool cull) {
    const Model& model = *r.model;
    const auto corners = r.WorldCorners();
    if (cull && OutsideView(view.viewProj, corners)) {
        ++stats_.meshesCulled;
        return;
    }
    SkinnedCopy& copy = skinned_[&r];
    if (copy.owner.Get() != &r || copy.source.lock() != r.model) {
        for (Mesh& m : copy.meshes) DeleteMesh(m);
        copy = SkinnedCopy{};
        copy.owner = Ref<SkinnedMeshRenderer>(const_cast<SkinnedMeshRenderer*>(&r));
        copy.source = r.model;
    }
    // The pose: rest, then the clip, then any scene bone of the same name wins.
    const size_t n = model.nodes.size();
    copy.translations.resize(n);
    copy.rotations.resize(n);
    copy.scales.resize(n);
    copy.global.resize(n);
    for (size_t i = 0; i < n; ++i) {
        copy.translations[i] = model.nodes[i].translation;
        copy.rotations[i] = model.nodes[i].rotation;
        copy.scales[i] = model.nodes[i].scale;
    }
    if (!r.clip.empty())
        model.SampleClip(model.FindClip(r.clip), static_cast<float>(engine.Clock().time()), true,
                         copy.translations, copy.rotations, copy.scales);
    const glm::mat4 world = r.transform()->LocalToWorld();
    // Parents come before children in a walk from the roots.
    for (int root : model.roots)
        for (int i : model.Subtree(root)) {
            const ModelNode& node = model.nodes[static_cast<size_t>(i)];
            const glm::mat4 local =
                glm::translate(glm::mat4(1.0f), copy.translations[static_cast<size_t>(i)]) *
                glm::mat4_cast(copy.rotations[static_cast<size_t>(i)]) *
                glm::scale(glm::mat4(1.0f), copy.scales[static_cast<size_t>(i)]);
            copy.global[static_cast<size_t>(i)] =
                (node.parent >= 0 ? copy.global[static_cast<size_t>(node.parent)] : world) * local;
        }
    if (const Transform* bones = r.rootBone.Get(); bones && !bones->children().empty()) {
        auto visit = [&](auto&& self, const Transform& bone) -> void {
            const int i = model.FindNode(bone.gameObject()->name);
            if (i >= 0) copy.global[static_cast<size_t>(i)] = bone.LocalToWorld();
            for (const Transform* child : bone.children()) self(self, *child);
        };
        visit(visit, *bones);
    }
    // Every buffer first: draw items keep pointers into the list, so it must not grow after.
    if (copy.meshes.empty())
        for (const ModelNode& node : model.nodes) {
            if (node.mesh < 0) continue;
            for (const ModelPrimitive& p : model.meshes[static_cast<size_t>(node.mesh)].primitives) {
                if (p.indices.empty()) continue;
                copy.meshes.emplace_back();
                UploadMesh(copy.meshes.back(), MeshDataOf(p), true);
            }
        }
    size_t slot = 0;
    for (size_t i = 0; i < n; ++i) {
        const ModelNode& node = model.nodes[i];
        if (node.mesh < 0) continue;
        const ModelSkin* skin = node.skin >= 0 ? &model.skins[static_cast<size_t>(node.skin)] : nullptr;
        if (skin) {
            copy.joints.resize(skin->joints.size());
            for (size_t j = 0; j < skin->joints.size(); ++j)
                copy.joints[j] =
                    copy.global[static_cast<size_t>(skin->joints[j])] * skin->inverseBindMatrices[j];
        }
        for (const ModelPrimitive& p : model.meshes[static_cast<size_t>(node.mesh)].primitives) {
            if (p.indices.empty()) continue;
            Mesh& mesh = copy.meshes[slot++];
            glm::mat4 drawn = copy.global[i];
            if (skin && !p.joints.empty()) {
                copy.vertices.resize(p.positions.size());
                for (size_t v = 0; v < p.positions.size(); ++v) {
                    glm::mat4 m(0.0f);
                    for (int k = 0; k < 4; ++k)
                        if (p.weights[v][k] > 0.0f) m += copy.joints[p.joints[v][k]] * p.weights[v][k];
                    MeshVertex& out = copy.vertices[v];
                    out.position = glm::vec3(m * glm::vec4(p.positions[v], 1.0f));
                    const glm::vec3 normal = v < p.normals.size() ? p.normals[v] : glm::vec3(0, 1, 0);
                    out.normal = glm::normalize(glm::mat3(m) * normal);
                    out.uv = v < p.uvs.size() ? p.uvs[v] : glm::vec2(0.0f);
                }
                glBindBuffer(GL_ARRAY_BUFFER, mesh.vbo);
                glBufferSubData(GL_ARRAY_BUFFER, 0,
                                static_cast<GLsizeiptr>(copy.vertices.size() * sizeof(MeshVertex)),
                                copy.vertices.data());
                drawn = glm::mat4(1.0f);  // already in world space
            }
            AddModelPart(mesh, drawn, model, p, r.sharedMaterial.get(), view);
        }
    }
}

void GlRenderer::PurgeModelMeshes() {
    for (auto it = modelMeshes_.begin(); it != modelMeshes_.end();) {
        if (it->second.source.expired()) {
            DeleteMesh(it->second.mesh);
            it = modelMeshes_.erase(it);
        } else {
            ++it;
        }
    }
    for (auto it = skinned_.begin(); it != skinned_.end();) {
        if (!it->second.owner) {
            for (Mesh& m : it->second.meshes) DeleteMesh(m);
            it = skinned_.erase(it);
        } else {
            ++it;
        }
    }
}
