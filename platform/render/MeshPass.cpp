// Instanced drawing of the scene's draw items with the lit mesh program.
#include "platform/render/MeshPass.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cstring>
#include <glm/gtc/type_ptr.hpp>

#include "core/Log.h"
#include "core/Model.h"
#include "core/Render.h"
#include "platform/render/GlShaders.h"
#include "platform/render/GlState.h"
#include "platform/render/GpuResources.h"
#include "platform/render/InstanceData.h"
#include "platform/render/SceneCollector.h"
#include "platform/render/SceneLighting.h"

namespace {
// Draws lists of DrawItems in instanced batches, using one program variant per set of features.
// Begin only records the view, fog and lighting; Draw then picks a variant for each batch, sends
// it the view if it holds an older one, sets its lights and calls DrawInstances. Begin must come
// before Draw, and the lighting it was given must stay alive until the drawing is done, as only a
// pointer is kept. The depth-only routes share the batching but need no variant. These enum values
// index both the name table and each Program's locations.
enum MeshUniform {
    kViewProj,
    kLightViewProj,
    kTex,
    kShadowMap,
    kAmbientSky,
    kAmbientGround,
    kSunDir,
    kSunColor,
    kPointCount,
    kPointPos,
    kPointColor,
    kPointDir,
    kEye,
    kFogRange,
    kFogColor,
    kSunGlow,
    kSkyZenith,
    kSkyHorizon,
    kShadowParams,
    kExposure,
    kMetalRough,
    kNormalMap,
    kEmissiveMap,
    kMeshUniformCount
};
// Kept in the order of MeshUniform. The assertion in Init compares only the counts, so two swapped
// names would compile and send values to the wrong uniforms. A name ending in [0] gives the
// location from which a whole array is filled.
const char* const kMeshUniformNames[] = {
    "uViewProj",     "uLightViewProj", "uTex",        "uShadowMap",   "uAmbientSky",    "uAmbientGround",
    "uSunDir",       "uSunColor",      "uPointCount", "uPointPos[0]", "uPointColor[0]", "uPointDir[0]",
    "uEye",          "uFogRange",      "uFogColor",   "uSunGlow",     "uSkyZenith",     "uSkyHorizon",
    "uShadowParams", "uExposure",      "uMetalRough", "uNormalMap",   "uEmissiveMap"};
// Texture units: the base colour, the shadow map, then the mapped variant's three.
enum Unit { kBaseUnit, kShadowUnit, kMetalRoughUnit, kNormalUnit, kEmissiveUnit };

void SetVec3(int location, glm::vec3 v) {
    glUniform3f(location, v.x, v.y, v.z);
}
}  // namespace

MeshPass::~MeshPass() {
    for (const Program& p : programs_)
        if (p.id) glDeleteProgram(p.id);
    if (depthProgram_) glDeleteProgram(depthProgram_);
}

bool MeshPass::Init(std::string& error) {
    // The 23 uniforms must fit the 28 places in Program::u.
    static_assert(kMeshUniformCount <= sizeof(programs_[0].u) / sizeof(programs_[0].u[0]));
    static_assert(sizeof(kMeshUniformNames) / sizeof(kMeshUniformNames[0]) == kMeshUniformCount);
    // The plainest and the commonest variants now, so a broken driver shows at start; the
    // rest when a draw first needs them.
    using namespace GlShaders;
    for (unsigned features :
         {0u, kMeshSun | kMeshShadow | kMeshFog, kMeshTextured | kMeshSun | kMeshShadow | kMeshFog})
        if (!ProgramFor(features, error)) return false;
    depthProgram_ = GlShaders::Link(GlShaders::kBuildDialect, GlShaders::kDepth, error);
    if (!depthProgram_) return false;
    depthViewProjU_ = glGetUniformLocation(depthProgram_, "uViewProj");
    // Batches of up to 256 copies then need no new allocation.
    instances_.reserve(256);
    return true;
}

// Features are reduced to their canonical form before indexing, so sets that reduce to the same
// one share a program. A link is tried once: after a failure, later calls return null and leave
// error untouched, which is how Draw knows not to log again.
MeshPass::Program* MeshPass::ProgramFor(unsigned features, std::string& error) {
    features = GlShaders::CanonicalMeshFeatures(features);
    Program& p = programs_[features];
    if (p.id) return &p;
    if (p.failed) return nullptr;
    p.id = GlShaders::LinkMesh(GlShaders::kBuildDialect, features, error);
    if (!p.id) {
        p.failed = true;
        return nullptr;
    }
    // A uniform the variant does not use gets location -1, and GL ignores writes to it, so the
    // senders need not ask which features are on.
    for (int i = 0; i < kMeshUniformCount; ++i) p.u[i] = glGetUniformLocation(p.id, kMeshUniformNames[i]);
    // glUniform calls write to the program in use, so it must be current first. The sampler units
    // never change, so sending them once after linking is enough.
    state_.UseProgram(p.id);
    glUniform1i(p.u[kTex], kBaseUnit);
    glUniform1i(p.u[kShadowMap], kShadowUnit);
    glUniform1i(p.u[kMetalRough], kMetalRoughUnit);
    glUniform1i(p.u[kNormalMap], kNormalUnit);
    glUniform1i(p.u[kEmissiveMap], kEmissiveUnit);
    return &p;
}

void MeshPass::Begin(const RenderView& view, const RenderSettings& look, const SceneLighting& lighting,
                     bool fog) {
    lighting_ = &lighting;
    view_ = view;
    fogStart_ = look.fogStart;
    fogEnd_ = look.fogEnd;
    // Makes the uniforms held by the variants out of date without touching them. New programs
    // start at epoch 0 and the first view is 1, so they count as out of date too.
    ++viewEpoch_;
    baseFeatures_ = (lighting.hasSun() ? GlShaders::kMeshSun : 0u) |
                    (lighting.hasShadow() ? GlShaders::kMeshShadow : 0u) | (fog ? GlShaders::kMeshFog : 0u);
    // The shadow sampler always gets the depth map, even in views that draw unshadowed:
    // WebGL 2 refuses every draw whose shadow sampler holds a colour texture, which left the
    // minimap's picture empty in the browser.
    shadowTexture_ = lighting.shadowTexture();
}

// Expects p to be the program in use.
void MeshPass::SendView(Program& p) {
    // Each variant gets the view's uniforms the first time it draws in it.
    const int* u = p.u;
    const SceneLighting& lighting = *lighting_;
    glUniformMatrix4fv(u[kViewProj], 1, GL_FALSE, glm::value_ptr(view_.viewProj));
    glUniformMatrix4fv(u[kLightViewProj], 1, GL_FALSE, glm::value_ptr(lighting.lightViewProj()));
    glUniform3fv(u[kEye], 1, glm::value_ptr(view_.eye));
    SetVec3(u[kAmbientSky], lighting.ambientSky());
    SetVec3(u[kAmbientGround], lighting.ambientGround());
    SetVec3(u[kSunDir], lighting.sunDirection());
    SetVec3(u[kSunColor], lighting.sunColor());
    SetVec3(u[kSkyZenith], lighting.skyZenith());
    SetVec3(u[kSkyHorizon], lighting.skyHorizon());
    SetVec3(u[kFogColor], lighting.fogColor());
    SetVec3(u[kSunGlow], lighting.sunColor() * 0.08f);
    const glm::vec4 shadow = lighting.shadowParams();
    glUniform4f(u[kShadowParams], shadow.x, shadow.y, shadow.z, shadow.w);
    glUniform1f(u[kExposure], lighting.exposure());
    // Sends the start and the reciprocal of the fog's length: a range of 20 to 70 gives 20 and
    // 0.02. The lower bound keeps equal or reversed ends from dividing by zero or turning
    // negative.
    glUniform3f(u[kFogRange], fogStart_, 1.0f / std::max(fogEnd_ - fogStart_, 1e-4f), 0.0f);
    // The count sent and the mask remembered are cleared together. Mask bits refer to the current
    // view's list of lights, so an equal mask from an older view must not make SetLights return
    // early.
    glUniform1i(u[kPointCount], 0);
    p.lights = 0;
    p.epoch = viewEpoch_;
}

// Packs the chosen lights to the front of the arrays, keeping their order. With three lights and
// mask 5 (binary 101), lights 0 and 2 land in places 0 and 1 and the count sent is 2.
void MeshPass::SetLights(Program& p, uint8_t mask) {
    if (p.lights == mask) return;
    p.lights = mask;
    glm::vec4 pos[SceneLighting::kMaxPointLights], color[SceneLighting::kMaxPointLights],
        dir[SceneLighting::kMaxPointLights];
    int n = 0;
    for (int i = 0; i < lighting_->pointCount(); ++i) {
        if (!(mask & (1u << i))) continue;
        pos[n] = lighting_->pointPositions()[i];
        color[n] = lighting_->pointColors()[i];
        dir[n] = lighting_->pointDirections()[i];
        ++n;
    }
    glUniform1i(p.u[kPointCount], n);
    if (n == 0) return;
    glUniform4fv(p.u[kPointPos], n, glm::value_ptr(pos[0]));
    glUniform4fv(p.u[kPointColor], n, glm::value_ptr(color[0]));
    glUniform4fv(p.u[kPointDir], n, glm::value_ptr(dir[0]));
}

// Only neighbours are joined, so the order of the list decides how many draws it takes: meshes A,
// A, B, A make runs of 2, 1 and 1. The result is at least first + 1, so the callers' loops move
// forward. Depth-only runs may mix textures, maps, lights and mirroring.
size_t MeshPass::BatchEnd(const std::vector<DrawItem>& items, size_t first, bool depthOnly) {
    const DrawItem& f = items[first];
    size_t end = first + 1;
    while (end < items.size()) {
        const DrawItem& d = items[end];
        if (d.mesh != f.mesh || d.unlit != f.unlit) break;
        if (!depthOnly &&
            (d.texture != f.texture || d.mirrored != f.mirrored || d.maps != f.maps || d.lights != f.lights))
            break;
        ++end;
    }
    return end;
}

// The caller must already have bound the program and the vertex array of the run's mesh. That
// array reads the shared instance buffer, which is refilled here for each batch.
void MeshPass::DrawInstances(const std::vector<DrawItem>& items, size_t first, size_t end) {
    // A matrix of 16 floats and four vec4s make the 32 floats of one element, so the struct can be
    // copied over it byte for byte.
    static_assert(sizeof(InstanceData) == sizeof(instances_[0]));
    instances_.resize(end - first);
    for (size_t i = first; i < end; ++i) {
        const DrawItem& d = items[i];
        const InstanceData data{d.model, d.color, glm::vec4(d.emission, 0.0f), d.uvTransform, d.surface};
        std::memcpy(instances_[i - first].data(), &data, sizeof data);
    }
    glBindBuffer(GL_ARRAY_BUFFER, resources_.instanceBuffer());
    // A fresh store each batch, so the driver never waits on the previous draw's copy.
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(instances_.size() * sizeof(InstanceData)),
                 instances_.data(), GL_STREAM_DRAW);
    const int indexCount = items[first].mesh->indexCount;
    // The null pointer is an offset of 0 into the index buffer stored in the bound vertex array.
    glDrawElementsInstanced(GL_TRIANGLES, indexCount, GL_UNSIGNED_INT, nullptr,
                            static_cast<GLsizei>(end - first));
    // 36 indices drawn for 10 copies count as 36 / 3 * 10 = 120 triangles.
    state_.CountDraw(indexCount / 3 * static_cast<int>(end - first));
}

void MeshPass::DrawDepth(const std::vector<DrawItem>& items) {
    for (size_t i = 0; i < items.size();) {
        const size_t end = BatchEnd(items, i, true);
        // Runs split where unlit changes, so the first item answers for the whole run.
        if (!items[i].unlit) {
            state_.BindVao(items[i].mesh->vao);
            DrawInstances(items, i, end);
        }
        i = end;
    }
}

// Batches are cut as in Draw, so the items of a run share texture and mirroring, and the first
// item's values serve for all of them.
void MeshPass::DrawDepthPrepass(const RenderView& view, const std::vector<DrawItem>& items) {
    if (items.empty()) return;
    state_.UseProgram(depthProgram_);
    glUniformMatrix4fv(depthViewProjU_, 1, GL_FALSE, glm::value_ptr(view.viewProj));
    state_.SetDepth(true, true);
    state_.SetBlend(false);
    // The colour mask is not part of GlState, so it has to be put back by hand below; left off,
    // later draws and clears would leave the picture unchanged.
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    for (size_t i = 0; i < items.size();) {
        const size_t end = BatchEnd(items, i, false);
        const DrawItem& item = items[i];
        if (!resources_.HasHoles(item.texture)) {
            // The faces the shading draw keeps, and only those, hide what is behind them.
            state_.SetCull(!item.unlit, item.mirrored);
            state_.BindVao(item.mesh->vao);
            DrawInstances(items, i, end);
        }
        i = end;
    }
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
}

void MeshPass::Draw(const std::vector<DrawItem>& items, bool transparent) {
    if (items.empty()) return;
    // See-through items are tested against the depth of the opaque ones but write none, so they do
    // not hide each other.
    state_.SetDepth(true, !transparent);
    state_.SetBlend(transparent);
    state_.BindTexture(kShadowUnit, shadowTexture_);
    for (size_t i = 0; i < items.size();) {
        // See-through items keep their back-to-front order: one at a time.
        const size_t end = transparent ? i + 1 : BatchEnd(items, i, false);
        const DrawItem& item = items[i];
        const unsigned tex = resources_.TextureFor(item.texture);
        // Unlit items drop the view's sun and shadow bits, and the last term gives them the fog
        // back.
        const unsigned features = (item.unlit ? GlShaders::kMeshUnlit : baseFeatures_) |
                                  (tex != resources_.white() ? GlShaders::kMeshTextured : 0u) |
                                  (item.maps ? GlShaders::kMeshMapped : 0u) |
                                  (baseFeatures_ & GlShaders::kMeshFog);
        std::string error;
        Program* p = ProgramFor(features, error);
        if (!p) {
            // Logged once: the variant is then remembered as broken and its draws left out.
            if (!error.empty()) Log::Error("Render: " + error);
            i = end;
            continue;
        }
        state_.UseProgram(p->id);
        // SendView clears the program's lights, so it has to run before SetLights.
        if (p->epoch != viewEpoch_) SendView(*p);
        // Opaque lit items are the only ones drawn with culling on; unlit and see-through ones
        // show both sides.
        state_.SetCull(!transparent && !item.unlit, item.mirrored);
        state_.BindVao(item.mesh->vao);
        state_.BindTexture(kBaseUnit, tex);
        if (item.maps) {
            // A map the material lacks reads as one that changes nothing.
            state_.BindTexture(kMetalRoughUnit, resources_.TextureFor(item.maps->metallicRoughnessTexture));
            state_.BindTexture(kEmissiveUnit, resources_.TextureFor(item.maps->emissiveTexture));
            const unsigned normal = resources_.TextureFor(item.maps->normalTexture);
            // White stands for a missing map, but read as a normal it would be (1, 1, 1), a tilted
            // one, so the flat map takes its place.
            state_.BindTexture(kNormalUnit, normal == resources_.white() ? resources_.flatNormal() : normal);
        }
        SetLights(*p, item.unlit ? 0 : item.lights);
        DrawInstances(items, i, end);
        i = end;
    }
}
