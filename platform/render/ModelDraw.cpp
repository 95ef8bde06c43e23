// The scene collector's models: each primitive drawn with its own material (tinted by the
// renderer's), and skinned models bent on the CPU by a clip or by the rig's bones.
#include <glm/gtc/matrix_transform.hpp>

#include "core/Animator.h"
#include "core/Engine.h"
#include "core/GameObject.h"
#include "core/Transform.h"
#include "platform/render/GlState.h"
#include "platform/render/SceneCollector.h"
#include "platform/render/SceneLighting.h"

// Turns rigid and skinned models into draw items, one for each visible primitive. AddModel walks
// the node tree and multiplies matrices on the way down; AddSkinnedModel first works out a pose,
// then bends the vertices on the CPU and rewrites their mesh. Both end in this method, which joins
// the model's material with the renderer's tint and puts the item in the opaque or the transparent
// list. Items point to their mesh and, when mapped, to the model's material, so both must outlive
// the lists.
void SceneCollector::AddModelPart(const GpuMesh& mesh, const glm::mat4& world, const Model& model,
                                  const ModelPrimitive& p, const Material* tint, const RenderView& view,
                                  bool dark, bool skinned) {
    static const ModelMaterial kFallback;
    const ModelMaterial& mat = p.material >= 0 && p.material < static_cast<int>(model.materials.size())
                                   ? model.materials[static_cast<size_t>(p.material)]
                                   : kFallback;
    // A normal map counts only when the primitive has tangents, as its vectors are given relative
    // to them. Without tangents its scale is also set to 0 below.
    const bool mapped =
        mat.metallicRoughnessTexture || mat.emissiveTexture || (mat.normalTexture && !p.tangents.empty());
    DrawItem item{&mesh,
                  world,
                  mat.baseColor,
                  mat.emissive,
                  mat.baseColorTexture,
                  {1, 1, 0, 0},
                  false,
                  false,
                  0.0f,
                  0,
                  {mat.metallic, mat.roughness,
                   mat.normalTexture && !p.tangents.empty() ? mat.normalScale : 0.0f, 1.0f},
                  mapped ? &mat : nullptr,
                  0};
    // The tint's colour multiplies the material's, while its emission replaces the material's, and
    // only if that property was set.
    if (tint) {
        item.color *= tint->color;
        if (tint->HasProperty("_EmissionColor")) item.emission = glm::vec3(tint->GetColor("_EmissionColor"));
    }
    // Comes after the tint so that a dark lamp also loses the tint's emission.
    if (dark) item.emission = glm::vec3(0.0f);
    // A negative determinant means the transform turns triangles inside out: a scale of (-1, 1, 1)
    // does, while (-1, -1, 1) flips twice and does not.
    item.mirrored = glm::determinant(glm::mat3(world)) < 0.0f;
    item.depth = glm::length(glm::vec3(world[3]) - view.eye);
    // Fully clear items leave here, before they are counted as drawn.
    if (item.color.a <= 0.0f) return;
    // A bent mesh's upload says nothing of where it now is: every light may reach it.
    item.lights =
        skinned ? static_cast<uint8_t>((1u << lighting_->pointCount()) - 1u) : LightsReaching(mesh, world);
    ++state_.stats().meshesDrawn;
    (mat.blend || item.color.a < 0.999f ? transparent_ : opaque_).push_back(std::move(item));
}

// Culling is decided once for the whole renderer from its world corners. The parts that follow are
// not tested one by one.
void SceneCollector::AddModel(const MeshRenderer& r, const RenderView& view, bool cull) {
    const Model& model = *r.model;
    if (cull && OutsideView(view.viewProj, r.WorldCorners())) {
        ++state_.stats().meshesCulled;
        return;
    }
    // The named node's pivot sits on the renderer's object; the whole model sits on it as authored.
    glm::mat4 base = r.transform()->LocalToWorld();
    int top = -1;
    if (!r.node.empty()) {
        top = model.FindNode(r.node);
        // A node name the model does not have draws nothing, rather than the whole model.
        if (top < 0) return;
        // Takes out the node's own place in the model. The walk below starts at base *
        // NodeMatrix(top), where the two cancel, so the node lands exactly on the renderer's
        // object.
        base = base * glm::inverse(model.NodeMatrix(top));
    }
    // A lamp's glass glows only while the light beside it shines (a police car's flashing bar).
    const Light* light = r.GetComponent<Light>();
    // Without a Light on the object, dark stays false and the emission is kept.
    const bool dark = light && !light->isActiveAndEnabled();
    // The node and everything below it, walking the tree in place (a drawn frame allocates nothing).
    auto drawFrom = [&](auto&& self, int n, const glm::mat4& world) -> void {
        const ModelNode& node = model.nodes[static_cast<size_t>(n)];
        if (node.mesh >= 0)
            for (const ModelPrimitive& p : model.meshes[static_cast<size_t>(node.mesh)].primitives)
                if (!p.indices.empty())
                    AddModelPart(models_.MeshFor(r.model, p), world, model, p, r.sharedMaterial.get(), view,
                                 dark);
        // Each child's matrix is relative to its parent, so the world matrix is built up on the
        // way down.
        for (int child : node.children)
            self(self, child, world * model.nodes[static_cast<size_t>(child)].LocalMatrix());
    };
    if (top >= 0) {
        drawFrom(drawFrom, top, base * model.NodeMatrix(top));
    } else {
        for (int root : model.roots)
            drawFrom(drawFrom, root, base * model.nodes[static_cast<size_t>(root)].LocalMatrix());
    }
}

// Poses the nodes, then draws their primitives. Later sources override earlier ones, so the order
// of the steps matters: rest pose, clip, world matrices, scene bones and finally the skin's
// joints.
void SceneCollector::AddSkinnedModel(Engine& engine, const SkinnedMeshRenderer& r, const RenderView& view,
                                     bool cull) {
    const Model& model = *r.model;
    if (cull && OutsideView(view.viewProj, r.WorldCorners())) {
        ++state_.stats().meshesCulled;
        return;
    }
    ModelMeshes::Skinned& s = models_.SkinnedFor(r);
    // The pose: rest, then the clip, then any scene bone of the same name wins.
    const size_t n = model.nodes.size();
    s.translations.resize(n);
    s.rotations.resize(n);
    s.scales.resize(n);
    s.global.resize(n);
    // Starting again from the rest pose each time keeps values of an earlier frame or clip from
    // lingering in nodes the current clip leaves alone.
    for (size_t i = 0; i < n; ++i) {
        s.translations[i] = model.nodes[i].translation;
        s.rotations[i] = model.nodes[i].rotation;
        s.scales[i] = model.nodes[i].scale;
    }
    // The animator's current state picks the clip when it names one; else the renderer's own loops.
    std::string_view clip = r.clip;
    float clipTime = static_cast<float>(engine.Clock().time());
    // If the animator is missing, disabled or has no current clip, the renderer's own clip and the
    // engine's time stay in use.
    if (const Animator* animator = r.GetComponent<Animator>(); animator && animator->isActiveAndEnabled()) {
        std::string_view stateClip;
        float seconds = 0.0f;
        if (animator->CurrentClip(stateClip, seconds)) {
            clip = stateClip;
            clipTime = seconds;
        }
    }
    if (!clip.empty())
        model.SampleClip(model.FindClip(std::string(clip)), clipTime, true, s.translations, s.rotations,
                         s.scales);
    const glm::mat4 world = r.transform()->LocalToWorld();
    // Parents before children, walking the tree in place (a drawn frame allocates nothing).
    auto pose = [&](auto&& self, int i, const glm::mat4& parent) -> void {
        const auto k = static_cast<size_t>(i);
        // Applied to a point from right to left: scale, then rotation, then translation.
        const glm::mat4 local = glm::translate(glm::mat4(1.0f), s.translations[k]) *
                                glm::mat4_cast(s.rotations[k]) * glm::scale(glm::mat4(1.0f), s.scales[k]);
        s.global[k] = parent * local;
        for (int child : model.nodes[k].children) self(self, child, s.global[k]);
    };
    // Starting from the renderer's world matrix puts s.global in world space, the same space as
    // the bones' LocalToWorld that may replace entries below.
    for (int root : model.roots) pose(pose, root, world);
    if (const Transform* bones = r.rootBone.Get(); bones && !bones->children().empty()) {
        auto visit = [&](auto&& self, const Transform& bone) -> void {
            // Replaces the matrix of the node with the same name and no other: nodes below it that
            // have no bone of their own keep the matrix from the pose. Bones without a matching
            // node are passed over, but their children are still visited.
            if (const int i = model.FindNode(bone.gameObject()->name); i >= 0)
                s.global[static_cast<size_t>(i)] = bone.LocalToWorld();
            for (const Transform* child : bone.children()) self(self, *child);
        };
        visit(visit, *bones);
    }
    // Moves on for each non-empty primitive of each node, so two nodes that share a mesh use
    // separate buffers. s.meshes has to follow the same order as this walk.
    size_t slot = 0;
    for (size_t i = 0; i < n; ++i) {
        const ModelNode& node = model.nodes[i];
        if (node.mesh < 0) continue;
        const ModelSkin* skin = node.skin >= 0 ? &model.skins[static_cast<size_t>(node.skin)] : nullptr;
        if (skin) {
            s.joints.resize(skin->joints.size());
            // The inverse bind matrix takes a vertex from the bind pose into the joint's space,
            // and the joint's world matrix takes it from there to where the joint is now.
            for (size_t j = 0; j < skin->joints.size(); ++j)
                s.joints[j] = s.global[static_cast<size_t>(skin->joints[j])] * skin->inverseBindMatrices[j];
        }
        for (const ModelPrimitive& p : model.meshes[static_cast<size_t>(node.mesh)].primitives) {
            if (p.indices.empty() || slot >= s.meshes.size()) continue;
            const GpuMesh& mesh = s.meshes[slot++];
            // Parts without a skin or joint data are not bent and simply follow their node's
            // matrix.
            glm::mat4 drawn = s.global[i];
            if (skin && !p.joints.empty()) {
                s.vertices.resize(p.positions.size());
                for (size_t v = 0; v < p.positions.size(); ++v) {
                    // The vertex's matrix is the weighted sum of up to four joints: weights 0.75
                    // and 0.25 give 0.75 of the first matrix plus 0.25 of the second.
                    glm::mat4 m(0.0f);
                    for (int k = 0; k < 4; ++k)
                        if (p.weights[v][k] > 0.0f) m += s.joints[p.joints[v][k]] * p.weights[v][k];
                    MeshVertex& out = s.vertices[v];
                    out.position = glm::vec3(m * glm::vec4(p.positions[v], 1.0f));
                    const glm::vec3 normal = v < p.normals.size() ? p.normals[v] : glm::vec3(0, 1, 0);
                    // The 3 by 3 part leaves out the translation, which must not move a direction.
                    // Blending and scaling change the length, so it is brought back to 1.
                    out.normal = glm::normalize(glm::mat3(m) * normal);
                    out.uv = v < p.uvs.size() ? p.uvs[v] : glm::vec2(0.0f);
                    // The fourth component is copied as it is, being the sign that tells which way
                    // the bitangent points and not part of the direction.
                    if (v < p.tangents.size())
                        out.tangent = glm::vec4(glm::mat3(m) * glm::vec3(p.tangents[v]), p.tangents[v].w);
                }
                ModelMeshes::Rewrite(mesh, s.vertices);
                drawn = glm::mat4(1.0f);  // the vertices are in world space already
            }
            AddModelPart(mesh, drawn, model, p, r.sharedMaterial.get(), view, false, true);
        }
    }
}
