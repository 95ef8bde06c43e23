// Turning the scene's renderers, rigs, sprites and cars into sorted draw items.
#include "platform/render/SceneCollector.h"

#include <algorithm>
#include <cmath>
#include <glm/gtc/matrix_transform.hpp>

#include "core/Collider.h"
#include "core/Engine.h"
#include "core/LiveList.h"
#include "core/Render.h"
#include "core/Transform.h"
#include "platform/physics/VehicleController.h"
#include "platform/render/GlState.h"
#include "platform/render/GpuResources.h"
#include "platform/render/SceneLighting.h"

// Rebuilds two lists of draw items, opaque and transparent, from the live objects of a scene on
// each Collect. Primitives, collider meshes and sprites are tested by Culled, filled in by ItemFor
// with material, depth and light mask, then put in a list by Push. Cars and the capsules of rigs
// take the same path with culling turned off. Sort runs last, when both lists are full. Items
// point at their meshes without owning them, and lit ones read the lighting given to Collect, so
// its point lights must be gathered first.
bool SceneCollector::Culled(const RenderView& view, bool cull, const std::array<glm::vec3, 8>* corners) {
    if (!cull || !corners || !OutsideView(view.viewProj, *corners)) return false;
    ++state_.stats().meshesCulled;
    return true;
}

DrawItem SceneCollector::ItemFor(const GpuMesh& mesh, const glm::mat4& model, const Material* material,
                                 const glm::vec4& tint, bool unlit, const RenderView& view,
                                 int sortingOrder) {
    // Scene materials are matte paint, without highlights, unless they say otherwise.
    DrawItem item{&mesh,
                  model,
                  tint,
                  glm::vec3(0.0f),
                  nullptr,
                  {1, 1, 0, 0},
                  unlit,
                  false,
                  0.0f,
                  sortingOrder,
                  {0.0f, 0.8f, 1.0f, 0.0f},
                  nullptr,
                  0};
    if (material) {
        // The tint multiplies the material's colour, alpha included, so either one can make the
        // item see-through and send it to the transparent list in Push.
        item.color = material->color * tint;
        if (material->HasProperty("_EmissionColor"))
            item.emission = glm::vec3(material->GetColor("_EmissionColor"));
        item.texture = material->mainTexture;
        item.uvTransform = {material->mainTextureScale, material->mainTextureOffset};
        const auto& floats = material->floats();
        if (!floats.empty()) {
            if (auto it = floats.find("_Metallic"); it != floats.end()) item.surface.x = it->second;
            if (auto it = floats.find("_Glossiness"); it != floats.end()) {
                // Roughness is the inverse of glossiness: 0.7 gives 0.3. Having the property at
                // all also turns highlights on, even at a glossiness of 0.
                item.surface.y = 1.0f - it->second;
                item.surface.w = 1.0f;
            }
        }
    }
    // An odd number of negative axes flips the winding: scale (-1, 1, 1) has determinant -1 and
    // counts as mirrored, while (-1, -1, 1) has 1 and does not.
    item.mirrored = glm::determinant(glm::mat3(model)) < 0.0f;
    // Depth runs from the eye to the model's origin, not to its nearest face, so large or
    // off-centre meshes sort by that one point.
    item.depth = glm::length(glm::vec3(model[3]) - view.eye);
    if (!unlit) item.lights = LightsReaching(mesh, model);
    return item;
}

// Bit i stands for point light i in the order the lighting holds them, so a mask is only good with
// the lighting it was made from. Eight bits leave room for indices 0 to 7.
uint8_t SceneCollector::LightsReaching(glm::vec3 centre, float radius) const {
    uint8_t mask = 0;
    const int n = lighting_->pointCount();
    const glm::vec4* lights = lighting_->pointPositions();
    for (int i = 0; i < n; ++i) {
        // The w of a light is its range. Squared lengths are compared to spare a root: range 5 and
        // radius 1 reach 6, so a centre 5.9 away passes with 34.81 < 36.
        const float reach = lights[i].w + radius;
        const glm::vec3 d = glm::vec3(lights[i]) - centre;
        if (glm::dot(d, d) < reach * reach) mask = static_cast<uint8_t>(mask | (1u << i));
    }
    return mask;
}

uint8_t SceneCollector::LightsReaching(const GpuMesh& mesh, const glm::mat4& model) const {
    if (lighting_->pointCount() == 0) return 0;
    const glm::mat3 m(model);
    // The longest column is the largest axis scale, so a scale of (1, 3, 2) grows the radius by 3.
    // The sphere may be too big for the other axes, which at worst marks a light that does not
    // touch the mesh.
    const float scale =
        std::sqrt(std::max({glm::dot(m[0], m[0]), glm::dot(m[1], m[1]), glm::dot(m[2], m[2])}));
    return LightsReaching(glm::vec3(model * glm::vec4(mesh.centre, 1.0f)), mesh.radius * scale);
}

void SceneCollector::Push(DrawItem&& item, bool blended) {
    // Wholly clear items are dropped before they are counted, so meshesDrawn matches what enters
    // the two lists.
    if (item.color.a <= 0.0f) return;
    ++state_.stats().meshesDrawn;
    (blended || item.color.a < 0.999f ? transparent_ : opaque_).push_back(std::move(item));
}

void SceneCollector::AddItem(const GpuMesh& mesh, const glm::mat4& model, const Material* material,
                             const glm::vec4& tint, bool unlit, const RenderView& view, bool cull,
                             const std::array<glm::vec3, 8>* corners, bool blended, int sortingOrder) {
    // Tested before ItemFor, so a culled mesh costs no material lookups or light tests.
    if (Culled(view, cull, corners)) return;
    Push(ItemFor(mesh, model, material, tint, unlit, view, sortingOrder), blended);
}

namespace {
// Whether anything under (or on) the object draws a model of its own; no lists made.
bool HasLiveRenderer(const Transform& t) {
    for (const auto& c : t.gameObject()->components())
        if (const auto* r = dynamic_cast<const Renderer*>(c.get()); r && r->isActiveAndEnabled()) return true;
    for (const Transform* child : t.children())
        if (HasLiveRenderer(*child)) return true;
    return false;
}
// The same for shown objects whatever their renderers' enabled flags.
bool HasAnyRenderer(const Transform& t) {
    // An inactive object hides everything below it, so the search can stop here without visiting
    // the children.
    if (!t.gameObject()->activeInHierarchy()) return false;
    for (const auto& c : t.gameObject()->components())
        if (c->IsAlive() && dynamic_cast<const Renderer*>(c.get())) return true;
    for (const Transform* child : t.children())
        if (HasAnyRenderer(*child)) return true;
    return false;
}
}  // namespace

void SceneCollector::AddVehicle(const VehicleController& car, const RenderView& view) {
    const Transform* t = car.transform();
    // A car that brings its own model draws that; a bare one is built from primitives.
    const bool hasModel = HasLiveRenderer(*t);
    glm::vec3 lo(-0.8f, 0.0f, -1.4f), hi(0.8f, 0.0f, 1.4f);
    if (!car.wheels.empty()) {
        // Starting from the first wheel rather than from zero keeps the car's origin from
        // stretching the bounds when all wheels lie to one side of it.
        lo = hi = car.wheels[0].position;
        for (const VehicleWheel& w : car.wheels) {
            lo = glm::min(lo, w.position);
            hi = glm::max(hi, w.position);
        }
    }
    const float r = car.wheelRadius;
    const glm::mat4 world = t->LocalToWorld();
    if (!hasModel) {
        // The body starts a little above the resting wheel centres. With lo.y 0, a rest length of
        // 0.3 and a radius of 0.35 the bottom is at 0 - 0.3 + 0.21 = -0.09.
        const float bodyBottom = lo.y - car.suspensionRestLength + r * 0.6f;
        const glm::vec3 bodySize(hi.x - lo.x + 0.2f, 0.55f, hi.z - lo.z + 2.0f * r + 0.5f);
        const glm::vec3 bodyCentre((lo.x + hi.x) * 0.5f, bodyBottom + bodySize.y * 0.5f,
                                   (lo.z + hi.z) * 0.5f);
        Material body;
        body.color = {0.78f, 0.12f, 0.1f, 1.0f};
        const glm::mat4 bodyModel = glm::scale(glm::translate(world, bodyCentre), bodySize);
        AddItem(resources_.Primitive(PrimitiveMesh::Box), bodyModel, &body, glm::vec4(1.0f), false, view,
                false, nullptr);
        Material cabin;
        cabin.color = {0.15f, 0.2f, 0.28f, 1.0f};
        const glm::vec3 cabinSize(bodySize.x * 0.85f, 0.5f, bodySize.z * 0.5f);
        // Half the body's height plus half the cabin's puts the cabin's floor exactly on the
        // body's roof; the z term moves it slightly back.
        const glm::vec3 cabinCentre(bodyCentre.x, bodyCentre.y + bodySize.y * 0.5f + cabinSize.y * 0.5f,
                                    bodyCentre.z - bodySize.z * 0.08f);
        AddItem(resources_.Primitive(PrimitiveMesh::Box),
                glm::scale(glm::translate(world, cabinCentre), cabinSize), &cabin, glm::vec4(1.0f), false,
                view, false, nullptr);
    }
    Material tyre;
    tyre.color = {0.08f, 0.08f, 0.08f, 1.0f};
    for (int i = 0; i < car.WheelCount(); ++i) {
        const VehicleWheel& w = car.wheels[static_cast<size_t>(i)];
        // A wheel model whose renderers are merely disabled still counts as its own, so no
        // cylinder appears in its place. An inactive model does not count, and the cylinder is
        // drawn.
        if (GameObject* model = w.model.Get(); model && HasAnyRenderer(*model->transform())) continue;
        // Off the physics world a wheel hangs at rest below its top; so does one whose reported
        // place is not a number or far from the car, rather than streaking across the view.
        const glm::vec3 rest = t->TransformPoint(w.position) - t->up() * car.suspensionRestLength;
        glm::vec3 centre = car.IsDrivable() ? car.WheelPosition(i) : rest;
        // The furthest a wheel could plausibly be from the car's origin: its mount, the suspension
        // at full length, its radius and a unit to spare.
        const float reach =
            glm::length(w.position) + car.suspensionRestLength + car.maxSuspensionTravel + r + 1.0f;
        // The test is written as "not within reach" because comparisons with NaN are false: a NaN
        // centre fails it and falls back to rest, where a plain "greater than" would let it
        // through.
        if (!(glm::length(centre - t->position()) <= reach * std::max(1.0f, glm::length(t->lossyScale()))))
            centre = rest;
        // The cylinder's axis is its y; a wheel turns about the car's x.
        glm::mat4 m = glm::translate(glm::mat4(1.0f), centre) * glm::mat4_cast(car.WheelRotation(i)) *
                      glm::rotate(glm::mat4(1.0f), glm::half_pi<float>(), glm::vec3(0, 0, 1));
        // The scale is multiplied in last and so acts first, in the cylinder's own axes: x and z
        // take the wheel's diameter and y its width.
        m = glm::scale(m, glm::vec3(2.0f * r, 0.14f, 2.0f * r));
        AddItem(resources_.Primitive(PrimitiveMesh::Cylinder), m, &tyre, glm::vec4(1.0f), false, view, false,
                nullptr);
    }
}

void SceneCollector::AddRig(const SkinnedMeshRenderer& r, const RenderView& view, bool cull) {
    const Material* material = r.sharedMaterial.get();
    // Bones hang below rootBone when one is set, otherwise below the renderer's own object.
    const Transform* root = r.rootBone.Get() ? r.rootBone.Get() : r.transform();
    // Without bones below it, the rig shows as its mesh on the object.
    if (root->children().empty()) {
        const auto corners = r.WorldCorners();
        AddItem(resources_.Primitive(r.mesh), r.transform()->LocalToWorld(), material, glm::vec4(1.0f), false,
                view, cull, &corners);
        return;
    }
    // Each bone shows as a capsule from its joint to its child's.
    constexpr float kBoneRadius = 0.07f;
    const GpuMesh& capsule = resources_.Primitive(PrimitiveMesh::Capsule);
    auto visit = [&](auto&& self, const Transform& bone) -> void {
        // Checked on arrival at a bone, so the capsule leading to an inactive child is still
        // drawn, but nothing beyond it.
        if (!bone.gameObject()->activeInHierarchy()) return;
        for (const Transform* child : bone.children()) {
            const glm::vec3 a = bone.position(), b = child->position();
            const glm::vec3 d = b - a;
            const float len = glm::length(d);
            // Joints that nearly coincide give no usable direction, and dividing by their distance
            // could yield NaN. The capsule is skipped, but the walk still goes on to the child.
            if (len > 0.01f) {
                const glm::vec3 dir = d / len, up(0, 1, 0);
                const float c = glm::dot(up, dir);
                glm::quat q(1, 0, 0, 0);
                // Close to straight up or down the cross product vanishes and cannot be
                // normalised. Down takes a half turn about x, up keeps the identity, and only the
                // directions between use the computed axis.
                if (c < -0.9999f) {
                    q = glm::angleAxis(glm::pi<float>(), glm::vec3(1, 0, 0));
                } else if (c < 0.9999f) {
                    q = glm::angleAxis(std::acos(c), glm::normalize(glm::cross(up, dir)));
                }
                const glm::mat4 m = glm::translate(glm::mat4(1.0f), (a + b) * 0.5f) * glm::mat4_cast(q) *
                                    glm::scale(glm::mat4(1.0f),
                                               glm::vec3(2.0f * kBoneRadius, len * 0.5f, 2.0f * kBoneRadius));
                AddItem(capsule, m, material, glm::vec4(1.0f), false, view, false, nullptr);
            }
            self(self, *child);
        }
    };
    visit(visit, *root);
}

void SceneCollector::Collect(Engine& engine, const RenderView& view, bool cull,
                             const SceneLighting& lighting) {
    // Set before anything is added, because LightsReaching follows this pointer for each lit item.
    // AddItem called from outside with a lit item therefore needs an earlier Collect, and the
    // lighting must still exist.
    lighting_ = &lighting;
    opaque_.clear();
    transparent_.clear();
    // Now and then, let go of the uploads of models no scene holds any more.
    if (++collects_ % 300 == 0) models_.Purge();
    for (MeshRenderer* r : LiveList<MeshRenderer>::Of(engine)) {
        if (r->model) {
            AddModel(*r, view, cull);
            continue;
        }
        const GpuMesh* mesh = &resources_.Primitive(r->mesh);
        // Level geometry authored as triangles draws as those triangles.
        if (const MeshCollider* mc = r->GetComponent<MeshCollider>(); mc && !mc->triangles.empty())
            mesh = resources_.MeshFor(*mc);
        if (mesh->indexCount == 0) continue;
        const auto corners = r->WorldCorners();
        AddItem(*mesh, r->transform()->LocalToWorld(), r->sharedMaterial.get(), glm::vec4(1.0f), false, view,
                cull, &corners);
    }
    for (SkinnedMeshRenderer* r : LiveList<SkinnedMeshRenderer>::Of(engine)) {
        if (r->model) {
            AddSkinnedModel(engine, *r, view, cull);
        } else {
            AddRig(*r, view, cull);
        }
    }
    for (SpriteRenderer* s : LiveList<SpriteRenderer>::Of(engine)) {
        // Pixels per unit is a divisor below, so sprites with zero or less are left out along with
        // renderers that have no sprite.
        if (!s->sprite || s->sprite->pixelsPerUnit <= 0.0f) continue;
        const Sprite& sp = *s->sprite;
        // A 64 pixel wide sprite at 32 pixels per unit is 2 units wide. One flip makes the
        // determinant negative, which ItemFor records as mirrored; flipping both axes cancels out.
        const glm::vec3 size(sp.width / sp.pixelsPerUnit * (s->flipX ? -1.0f : 1.0f),
                             sp.height / sp.pixelsPerUnit * (s->flipY ? -1.0f : 1.0f), 1.0f);
        const auto corners = s->WorldCorners();
        // Culling, building and pushing are done separately here instead of through AddItem,
        // because the texture and uv rectangle must be replaced between the last two.
        if (Culled(view, cull, &corners)) continue;
        DrawItem item = ItemFor(resources_.Primitive(PrimitiveMesh::Quad),
                                glm::scale(s->transform()->LocalToWorld(), size), s->sharedMaterial.get(),
                                s->color, true, view, s->sortingOrder);
        item.texture = sp.texture;
        if (sp.texture && sp.texture->width > 0 && sp.texture->height > 0) {
            // A 32 by 32 sprite at (64, 0) in a 256 by 128 texture gets scale (0.125, -0.25) and
            // offset (0.25, 0.25), so v runs from 0.25 at the quad's bottom to 0 at its top.
            const float w = static_cast<float>(sp.texture->width), h = static_cast<float>(sp.texture->height);
            // Quad uv (0,0) is its bottom-left; texture rows run top to bottom.
            item.uvTransform = {sp.width / w, -sp.height / h, sp.x / w, (sp.y + sp.height) / h};
        }
        // Sprites blend with what is behind them whatever their alpha.
        Push(std::move(item), true);
    }
    for (VehicleController* car : LiveList<VehicleController>::Of(engine)) AddVehicle(*car, view);

    Sort();
}

void SceneCollector::Sort() {
    // Fewer switches: opaque items grouped by mesh and texture; see-through ones back to front.
    // Opaque items in batches of one mesh, texture and look, nearest first inside each so the
    // depth test spares the rasteriser what lies behind.
    std::sort(opaque_.begin(), opaque_.end(), [](const DrawItem& a, const DrawItem& b) {
        // Pointer order means nothing in itself; it only brings equal meshes together. Each later
        // key is reached only on a tie, so depth decides just among items alike in all the others.
        if (a.mesh != b.mesh) return a.mesh < b.mesh;
        if (a.texture.get() != b.texture.get()) return a.texture.get() < b.texture.get();
        if (a.maps != b.maps) return a.maps < b.maps;
        if (a.lights != b.lights) return a.lights < b.lights;
        if (a.unlit != b.unlit) return a.unlit < b.unlit;
        if (a.mirrored != b.mirrored) return a.mirrored < b.mirrored;
        return a.depth < b.depth;
    });
    // Sprites by their sorting order first, as authored; then farthest first.
    std::sort(transparent_.begin(), transparent_.end(), [](const DrawItem& a, const DrawItem& b) {
        // Lower orders are drawn first and end up beneath. Items added without an order have 0, so
        // a sprite at -1 is drawn before them, whatever its distance.
        if (a.sortingOrder != b.sortingOrder) return a.sortingOrder < b.sortingOrder;
        return a.depth > b.depth;
    });
}
