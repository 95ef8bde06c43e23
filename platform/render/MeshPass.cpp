// Instanced drawing of the scene's draw items with the lit mesh program.
#include "platform/render/MeshPass.h"

#include <epoxy/gl.h>

#include <cstring>
#include <glm/gtc/type_ptr.hpp>

#include "core/Render.h"
#include "platform/render/GlShaders.h"
#include "platform/render/GlState.h"
#include "platform/render/GpuResources.h"
#include "platform/render/InstanceData.h"
#include "platform/render/SceneCollector.h"
#include "platform/render/SceneLighting.h"

namespace {
enum MeshUniform {
    kViewProj,
    kLightViewProj,
    kTex,
    kShadowMap,
    kFlags,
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
    kSkyZenith,
    kSkyHorizon,
    kSkyGround,
    kShadowParams,
    kExposure,
    kMeshUniformCount
};
const char* const kMeshUniformNames[] = {"uViewProj",    "uLightViewProj", "uTex",           "uShadowMap",
                                         "uFlags",       "uAmbientSky",    "uAmbientGround", "uSunDir",
                                         "uSunColor",    "uPointCount",    "uPointPos[0]",   "uPointColor[0]",
                                         "uPointDir[0]", "uEye",           "uFogRange",      "uSkyZenith",
                                         "uSkyHorizon",  "uSkyGround",     "uShadowParams",  "uExposure"};
enum Flags { kTextured = 1, kUnlit = 2, kFog = 4, kSun = 8, kShadowed = 16 };

void SetVec3(int location, glm::vec3 v) {
    glUniform3f(location, v.x, v.y, v.z);
}
}  // namespace

MeshPass::~MeshPass() {
    if (program_) glDeleteProgram(program_);
    if (depthProgram_) glDeleteProgram(depthProgram_);
}

bool MeshPass::Init(std::string& error) {
    static_assert(kMeshUniformCount <= sizeof(u_) / sizeof(u_[0]));
    static_assert(sizeof(kMeshUniformNames) / sizeof(kMeshUniformNames[0]) == kMeshUniformCount);
    program_ = GlShaders::Link(GlShaders::kBuildDialect, GlShaders::kMesh, error);
    if (!program_) return false;
    depthProgram_ = GlShaders::Link(GlShaders::kBuildDialect, GlShaders::kDepth, error);
    if (!depthProgram_) return false;
    depthViewProjU_ = glGetUniformLocation(depthProgram_, "uViewProj");
    for (int i = 0; i < kMeshUniformCount; ++i) u_[i] = glGetUniformLocation(program_, kMeshUniformNames[i]);
    glUseProgram(program_);
    glUniform1i(u_[kTex], 0);
    glUniform1i(u_[kShadowMap], 1);
    glUseProgram(0);
    instances_.reserve(256);
    return true;
}

void MeshPass::Begin(const RenderView& view, const RenderSettings& look, const SceneLighting& lighting,
                     bool fog) {
    state_.UseProgram(program_);
    glUniformMatrix4fv(u_[kViewProj], 1, GL_FALSE, glm::value_ptr(view.viewProj));
    glUniformMatrix4fv(u_[kLightViewProj], 1, GL_FALSE, glm::value_ptr(lighting.lightViewProj()));
    glUniform3fv(u_[kEye], 1, glm::value_ptr(view.eye));
    SetVec3(u_[kAmbientSky], lighting.ambientSky());
    SetVec3(u_[kAmbientGround], lighting.ambientGround());
    SetVec3(u_[kSunDir], lighting.sunDirection());
    SetVec3(u_[kSunColor], lighting.sunColor());
    SetVec3(u_[kSkyZenith], lighting.skyZenith());
    SetVec3(u_[kSkyHorizon], lighting.skyHorizon());
    SetVec3(u_[kSkyGround], lighting.skyGround());
    const glm::vec4 shadow = lighting.shadowParams();
    glUniform4f(u_[kShadowParams], shadow.x, shadow.y, shadow.z, shadow.w);
    glUniform1f(u_[kExposure], lighting.exposure());
    glUniform2f(u_[kFogRange], look.fogStart, look.fogEnd);
    const int points = lighting.pointCount();
    glUniform1i(u_[kPointCount], points);
    if (points > 0) {
        glUniform4fv(u_[kPointPos], points, glm::value_ptr(lighting.pointPositions()[0]));
        glUniform4fv(u_[kPointColor], points, glm::value_ptr(lighting.pointColors()[0]));
        glUniform4fv(u_[kPointDir], points, glm::value_ptr(lighting.pointDirections()[0]));
    }
    baseFlags_ = (lighting.hasSun() ? kSun : 0) | (lighting.hasShadow() ? kShadowed : 0);
    // The shadow sampler always gets the depth map, even in views that draw unshadowed (the
    // flag skips the lookup): WebGL 2 refuses every draw whose shadow sampler holds a colour
    // texture, which left the minimap's picture empty in the browser.
    shadowTexture_ = lighting.shadowTexture();
    fogFlag_ = fog ? kFog : 0;
}

size_t MeshPass::BatchEnd(const std::vector<DrawItem>& items, size_t first, bool depthOnly) {
    const DrawItem& f = items[first];
    size_t end = first + 1;
    while (end < items.size()) {
        const DrawItem& d = items[end];
        if (d.mesh != f.mesh || d.unlit != f.unlit) break;
        if (!depthOnly && (d.texture != f.texture || d.mirrored != f.mirrored)) break;
        ++end;
    }
    return end;
}

void MeshPass::DrawInstances(const std::vector<DrawItem>& items, size_t first, size_t end) {
    static_assert(sizeof(InstanceData) == sizeof(instances_[0]));
    instances_.resize(end - first);
    for (size_t i = first; i < end; ++i) {
        const DrawItem& d = items[i];
        const InstanceData data{d.model, d.color, glm::vec4(d.emission, 0.0f), d.uvTransform};
        std::memcpy(instances_[i - first].data(), &data, sizeof data);
    }
    glBindBuffer(GL_ARRAY_BUFFER, resources_.instanceBuffer());
    // A fresh store each batch, so the driver never waits on the previous draw's copy.
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(instances_.size() * sizeof(InstanceData)),
                 instances_.data(), GL_STREAM_DRAW);
    const int indexCount = items[first].mesh->indexCount;
    glDrawElementsInstanced(GL_TRIANGLES, indexCount, GL_UNSIGNED_INT, nullptr,
                            static_cast<GLsizei>(end - first));
    state_.CountDraw(indexCount / 3 * static_cast<int>(end - first));
}

void MeshPass::DrawDepth(const std::vector<DrawItem>& items) {
    for (size_t i = 0; i < items.size();) {
        const size_t end = BatchEnd(items, i, true);
        if (!items[i].unlit) {
            state_.BindVao(items[i].mesh->vao);
            DrawInstances(items, i, end);
        }
        i = end;
    }
}

void MeshPass::DrawDepthPrepass(const RenderView& view, const std::vector<DrawItem>& items) {
    if (items.empty()) return;
    state_.UseProgram(depthProgram_);
    glUniformMatrix4fv(depthViewProjU_, 1, GL_FALSE, glm::value_ptr(view.viewProj));
    state_.SetDepth(true, true);
    state_.SetBlend(false);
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
    state_.UseProgram(program_);
    state_.SetDepth(true, !transparent);
    state_.SetBlend(transparent);
    state_.BindTexture(1, shadowTexture_);
    int lastFlags = -1;
    for (size_t i = 0; i < items.size();) {
        // See-through items keep their back-to-front order: one at a time.
        const size_t end = transparent ? i + 1 : BatchEnd(items, i, false);
        const DrawItem& item = items[i];
        state_.SetCull(!transparent && !item.unlit, item.mirrored);
        state_.BindVao(item.mesh->vao);
        const unsigned tex = resources_.TextureFor(item.texture);
        state_.BindTexture(0, tex);
        const int flags =
            (item.unlit ? kUnlit : baseFlags_) | (tex != resources_.white() ? kTextured : 0) | fogFlag_;
        if (flags != lastFlags) {
            glUniform1i(u_[kFlags], flags);
            lastFlags = flags;
        }
        DrawInstances(items, i, end);
        i = end;
    }
}
