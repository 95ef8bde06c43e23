// Building a skinned model's bones as scene objects, posed as one of its clips.
#include "actors/ModelRig.h"

#include <glm/gtc/matrix_transform.hpp>
#include <vector>

#include "actors/IKControl.h"
#include "core/Animator.h"
#include "core/Engine.h"
#include "core/FieldCodec.h"
#include "core/GameObject.h"
#include "core/Model.h"
#include "core/Render.h"
#include "core/Transform.h"

namespace {

// Builds one scene object per skin joint, posed from the start of the chosen clip, and hands the
// rig to the SkinnedMeshRenderer. Awake marks the joints, samples node placements, walks the node
// tree accumulating matrices until it meets a joint, and then sizes the bones. Compose and
// Decompose convert between node placements and those matrices. TurnGoalsToPose comes last because
// it reads the rotations of finished bones.
struct Placement {
    glm::vec3 position{0.0f};
    glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
    glm::vec3 scale{1.0f};
};

// A bone's matrix is a product of turns, moves and positive scales: no shear to lose.
Placement Decompose(const glm::mat4& m) {
    Placement p;
    p.position = glm::vec3(m[3]);
    glm::mat3 turn(m);
    for (int axis = 0; axis < 3; ++axis) {
        // Each column is a scaled axis: (0, 2, 0) gives scale 2 and leaves the axis (0, 1, 0). A
        // column of nearly zero length is not divided, which avoids a division by zero.
        p.scale[axis] = glm::length(turn[axis]);
        if (p.scale[axis] > 1e-8f) turn[axis] /= p.scale[axis];
    }
    p.rotation = glm::normalize(glm::quat_cast(turn));
    return p;
}

// Applied right to left: scale, then turn, then move, so a node's translation is not affected by
// its own scale or rotation.
glm::mat4 Compose(const glm::vec3& t, const glm::quat& r, const glm::vec3& s) {
    return glm::translate(glm::mat4(1.0f), t) * glm::mat4_cast(r) * glm::scale(glm::mat4(1.0f), s);
}

// Searches depth first, a child's whole subtree before its next sibling, and returns the first
// match. The starting transform itself is not tested.
Transform* FindBelow(Transform* under, const std::string& name) {
    for (Transform* child : under->children()) {
        if (child->gameObject()->name == name) return child;
        if (Transform* deeper = FindBelow(child, name)) return deeper;
    }
    return nullptr;
}

}  // namespace

void ModelRig::Awake() {
    auto* skinned = GetComponent<SkinnedMeshRenderer>();
    // Bones that are already there (authored, or copied with the object) are the rig.
    if (!skinned || !skinned->model || skinned->rootBone) return;
    const Model& model = *skinned->model;
    const size_t n = model.nodes.size();
    std::vector<bool> joint(n, false);
    for (const ModelSkin& skin : model.skins)
        for (int j : skin.joints)
            if (j >= 0 && static_cast<size_t>(j) < n) joint[static_cast<size_t>(j)] = true;

    // Filled with the nodes' own placements first, so the arrays hold a full pose before the clip
    // is sampled into them.
    std::vector<glm::vec3> translations(n), scales(n);
    std::vector<glm::quat> rotations(n);
    for (size_t i = 0; i < n; ++i) {
        translations[i] = model.nodes[i].translation;
        rotations[i] = model.nodes[i].rotation;
        scales[i] = model.nodes[i].scale;
    }
    model.SampleClip(model.FindClip(pose), 0.0f, false, translations, rotations, scales);

    // Each joint becomes a bone under the nearest joint above it; the nodes between the two
    // (the armature's own node) are folded into its placement.
    Engine& e = engine();
    std::vector<Transform*> tops;
    auto build = [&](auto&& self, int node, Transform* parent, const glm::mat4& fromParent,
                     int depth) -> void {
        // No path through a tree of n nodes is longer than n, so the depth limit ends the
        // recursion if the child links form a loop.
        if (node < 0 || static_cast<size_t>(node) >= n || depth > static_cast<int>(n)) return;
        const auto k = static_cast<size_t>(node);
        // A plain node scaled by 0.01 above a joint at (0, 100, 0) places that bone at (0, 1, 0).
        glm::mat4 m = fromParent * Compose(translations[k], rotations[k], scales[k]);
        Transform* under = parent;
        if (joint[k]) {
            GameObject* bone = e.CreateGameObject(model.nodes[k].name, parent);
            const Placement p = Decompose(m);
            bone->transform()->SetLocalPositionAndRotation(p.position, p.rotation);
            bone->transform()->SetLocalScale(p.scale);
            bone->AddComponent<Bone>();
            // The parent is still this object only when no joint lies above the node.
            if (parent == transform()) tops.push_back(bone->transform());
            under = bone->transform();
            // The bone object now carries the accumulated placement, so its children start from
            // identity; otherwise it would be applied twice.
            m = glm::mat4(1.0f);
        }
        for (int child : model.nodes[k].children) self(self, child, under, m, depth + 1);
    };
    for (int root : model.roots) build(build, root, transform(), glm::mat4(1.0f), 0);
    if (tops.empty()) return;

    // A bone's drawn length reaches its first child joint.
    auto size = [&](auto&& self, Transform* t) -> void {
        // Bones without children keep their default length and radius. A first child 0.4 away
        // gives length 0.4 and radius 0.1.
        if (Bone* bone = t->GetComponent<Bone>(); bone && !t->children().empty()) {
            bone->length = glm::length(t->children().front()->localPosition());
            bone->radius = 0.25f * bone->length;
        }
        for (Transform* child : t->children()) self(self, child);
    };
    for (Transform* top : tops) size(size, top);

    // Several top joints share no bone as ancestor, so this object serves as their common root.
    skinned->rootBone = tops.size() == 1 ? tops.front() : transform();
    if (turnGoals) TurnGoalsToPose();
}

// Matches bones by exact name; a goal is left as it is when it is unset or the model has no joint
// of that name.
void ModelRig::TurnGoalsToPose() {
    auto* ik = GetComponent<IKControl>();
    if (!ik) return;
    const std::pair<Ref<Transform>*, const char*> goals[] = {{&ik->IKPoints.leftHand, "LeftHand"},
                                                             {&ik->IKPoints.rightHand, "RightHand"},
                                                             {&ik->IKPoints.leftFoot, "LeftFoot"},
                                                             {&ik->IKPoints.rightFoot, "RightFoot"}};
    for (const auto& [goal, boneName] : goals) {
        Transform* bone = FindBelow(transform(), boneName);
        if (*goal && bone) (*goal)->SetRotation(bone->rotation());
    }
}

GAME_REGISTER_COMPONENT(ModelRig) {
    t.Field("pose", &ModelRig::pose).Field("turnGoals", &ModelRig::turnGoals);
}
