// OpenGL 3.3 core drawing of the scene and the UI.
#include "platform/render/GlRenderer.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "core/Collider.h"
#include "core/Engine.h"
#include "core/IAdNetworkSdk.h"
#include "core/IInput.h"
#include "core/Log.h"
#include "core/MathUtil.h"
#include "core/RuntimeNotices.h"
#include "core/UISystem.h"
#include "platform/physics/VehicleController.h"
#include "platform/render/AdOverlay.h"
#include "platform/render/PrimitiveGeometry.h"
#include "platform/ui/Minimap.h"

namespace {

constexpr int kShadowSize = 512;       // filtered, enough for 45 m of level; 1024 costs 4x the rasterising
constexpr float kShadowRange = 45.0f;  // metres around the view's focus that cast shadows
constexpr int kMaxPointLights = 4;     // the nearest; each costs every lit pixel on a software rasteriser

// ---------------------------------------------------------------- shaders

const char* kMeshVs = R"(#version 330 core
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aUv;
// Per instance: placement, colour, emission and texture placement.
layout(location = 3) in mat4 aModel;
layout(location = 7) in vec4 aColor;
layout(location = 8) in vec4 aEmission;
layout(location = 9) in vec4 aUvTransform;
uniform mat4 uViewProj;
uniform mat4 uLightViewProj;
out vec3 vWorld;
out vec3 vNormal;
out vec2 vUv;
out vec4 vShadow;
flat out vec4 vColor;
flat out vec3 vEmission;
void main() {
    vec4 world = aModel * vec4(aPos, 1.0);
    vWorld = world.xyz;
    // Placements are rotations and scales: dividing by the squared scale is the inverse transpose.
    mat3 m = mat3(aModel);
    vNormal = m * (aNormal / vec3(dot(m[0], m[0]), dot(m[1], m[1]), dot(m[2], m[2])));
    vUv = aUv * aUvTransform.xy + aUvTransform.zw;
    vShadow = uLightViewProj * world;
    vColor = aColor;
    vEmission = aEmission.rgb;
    gl_Position = uViewProj * world;
}
)";

const char* kMeshFs = R"(#version 330 core
in vec3 vWorld;
in vec3 vNormal;
in vec2 vUv;
in vec4 vShadow;
flat in vec4 vColor;
flat in vec3 vEmission;
uniform sampler2D uTex;
uniform sampler2DShadow uShadowMap;
uniform int uFlags;  // 1 textured, 2 unlit, 4 fog, 8 sun, 16 shadow
uniform vec3 uAmbient;
uniform vec3 uSunDir;
uniform vec3 uSunColor;
uniform int uPointCount;
uniform vec4 uPointPos[8];
uniform vec4 uPointColor[8];
uniform vec4 uPointDir[8];
uniform vec3 uEye;
uniform vec3 uFogColor;
uniform vec2 uFogRange;
out vec4 fragColor;
float Shadow(vec3 n) {
    vec3 p = vShadow.xyz / vShadow.w * 0.5 + 0.5;
    if (p.x < 0.0 || p.x > 1.0 || p.y < 0.0 || p.y > 1.0 || p.z > 1.0) return 1.0;
    float bias = max(0.004 * (1.0 - dot(n, uSunDir)), 0.0015);
    // One filtered comparison: the sampler blends the four nearest depth tests.
    return texture(uShadowMap, vec3(p.xy, p.z - bias));
}
void main() {
    vec4 base = vColor;
    if ((uFlags & 1) != 0) base *= texture(uTex, vUv);
    if (base.a <= 0.003) discard;
    vec3 color = base.rgb;
    if ((uFlags & 2) == 0) {
        vec3 n = normalize(vNormal);
        if (!gl_FrontFacing) n = -n;
        vec3 light = uAmbient;
        if ((uFlags & 8) != 0) {
            float d = max(dot(n, uSunDir), 0.0);
            if ((uFlags & 16) != 0 && d > 0.0) d *= Shadow(n);
            light += uSunColor * d;
        }
        for (int i = 0; i < uPointCount; ++i) {
            vec3 toLight = uPointPos[i].xyz - vWorld;
            float dist = length(toLight);
            vec3 l = toLight / max(dist, 1e-4);
            float fall = clamp(1.0 - dist / uPointPos[i].w, 0.0, 1.0);
            fall *= fall;
            if (uPointDir[i].w > -1.5) {
                float c = dot(-l, uPointDir[i].xyz);
                fall *= smoothstep(uPointDir[i].w, uPointDir[i].w + 0.05, c);
            }
            light += uPointColor[i].rgb * max(dot(n, l), 0.0) * fall;
        }
        color *= light;
    }
    color += vEmission;
    if ((uFlags & 4) != 0) {
        float dist = length(vWorld - uEye);
        float f = clamp((uFogRange.y - dist) / max(uFogRange.y - uFogRange.x, 1e-4), 0.0, 1.0);
        color = mix(uFogColor, color, f);
    }
    fragColor = vec4(color, base.a);
}
)";

const char* kSkyVs = R"(#version 330 core
out vec2 vNdc;
void main() {
    vec2 p = vec2((gl_VertexID << 1) & 2, gl_VertexID & 2) * 2.0 - 1.0;
    vNdc = p;
    // On the far plane: drawn after the scene, it fills only what nothing covers.
    gl_Position = vec4(p, 1.0, 1.0);
}
)";

// A gradient sky with a sun and bands of cloud; "_Rotation" turns it about the vertical.
const char* kSkyFs = R"(#version 330 core
in vec2 vNdc;
uniform mat4 uInvViewProj;
uniform float uRotation;
uniform vec3 uTint;
uniform float uExposure;
out vec4 fragColor;
void main() {
    vec4 far = uInvViewProj * vec4(vNdc, 1.0, 1.0);
    vec4 near = uInvViewProj * vec4(vNdc, -1.0, 1.0);
    vec3 d = normalize(far.xyz / far.w - near.xyz / near.w);
    float c = cos(uRotation), s = sin(uRotation);
    d = vec3(c * d.x - s * d.z, d.y, s * d.x + c * d.z);
    float h = d.y;
    vec3 zenith = vec3(0.18, 0.38, 0.78), horizon = vec3(0.68, 0.80, 0.95), ground = vec3(0.36, 0.34, 0.32);
    vec3 sky = h >= 0.0 ? mix(horizon, zenith, pow(h, 0.6)) : mix(horizon, ground, min(-h * 4.0, 1.0));
    float az = atan(d.z, d.x);
    float cloud = smoothstep(0.55, 1.0, sin(az * 7.0) * 0.5 + 0.5) * smoothstep(0.02, 0.12, h) *
                  (1.0 - smoothstep(0.25, 0.5, h));
    sky = mix(sky, vec3(0.95), cloud * 0.7);
    vec3 sunDir = normalize(vec3(0.0, 0.35, 1.0));
    sky += vec3(1.0, 0.9, 0.6) * pow(max(dot(d, sunDir), 0.0), 300.0) * 2.0;
    fragColor = vec4(sky * uTint * 2.0 * uExposure, 1.0);
}
)";

const char* kShadowVs = R"(#version 330 core
layout(location = 0) in vec3 aPos;
layout(location = 3) in mat4 aModel;
uniform mat4 uLightViewProj;
void main() { gl_Position = uLightViewProj * aModel * vec4(aPos, 1.0); }
)";

const char* kShadowFs = R"(#version 330 core
void main() {}
)";

const char* kUiVs = R"(#version 330 core
layout(location = 0) in vec2 aPos;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;
uniform vec2 uScreen;
out vec2 vUv;
out vec4 vColor;
void main() {
    vUv = aUv;
    vColor = aColor;
    gl_Position = vec4(aPos / uScreen * 2.0 - 1.0, 0.0, 1.0);
}
)";

const char* kUiFs = R"(#version 330 core
in vec2 vUv;
in vec4 vColor;
uniform sampler2D uTex;
out vec4 fragColor;
void main() { fragColor = vColor * texture(uTex, vUv); }
)";

enum MeshUniform {
    kViewProj,
    kLightViewProj,
    kTex,
    kShadowMap,
    kFlags,
    kAmbient,
    kSunDir,
    kSunColor,
    kPointCount,
    kPointPos,
    kPointColor,
    kPointDir,
    kEye,
    kFogColor,
    kFogRange,
    kMeshUniformCount
};
const char* const kMeshUniformNames[] = {"uViewProj",   "uLightViewProj", "uTex",           "uShadowMap",
                                         "uFlags",      "uAmbient",       "uSunDir",        "uSunColor",
                                         "uPointCount", "uPointPos[0]",   "uPointColor[0]", "uPointDir[0]",
                                         "uEye",        "uFogColor",      "uFogRange"};
enum SkyUniform { kSkyInvViewProj, kSkyRotation, kSkyTint, kSkyExposure };
enum UiUniform { kUiScreen, kUiTex };
enum Flags { kTextured = 1, kUnlit = 2, kFog = 4, kSun = 8, kShadowed = 16 };

unsigned Compile(GLenum type, const char* source, std::string& error) {
    const GLuint s = glCreateShader(type);
    glShaderSource(s, 1, &source, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[2048];
        glGetShaderInfoLog(s, sizeof log, nullptr, log);
        error = std::string("shader does not compile: ") + log;
        glDeleteShader(s);
        return 0;
    }
    return s;
}

unsigned Link(const char* vs, const char* fs, std::string& error) {
    const GLuint v = Compile(GL_VERTEX_SHADER, vs, error);
    if (!v) return 0;
    const GLuint f = Compile(GL_FRAGMENT_SHADER, fs, error);
    if (!f) {
        glDeleteShader(v);
        return 0;
    }
    const GLuint p = glCreateProgram();
    glAttachShader(p, v);
    glAttachShader(p, f);
    glLinkProgram(p);
    glDeleteShader(v);
    glDeleteShader(f);
    GLint ok = 0;
    glGetProgramiv(p, GL_LINK_STATUS, &ok);
    if (!ok) {
        char log[2048];
        glGetProgramInfoLog(p, sizeof log, nullptr, log);
        error = std::string("shader program does not link: ") + log;
        glDeleteProgram(p);
        return 0;
    }
    return p;
}

// What each drawn copy of a mesh carries, read by the vertex shader per instance.
struct InstanceData {
    glm::mat4 model;
    glm::vec4 color;
    glm::vec4 emission;
    glm::vec4 uvTransform;
};

void BindInstanceAttributes(GLuint instanceVbo) {
    glBindBuffer(GL_ARRAY_BUFFER, instanceVbo);
    for (GLuint c = 0; c < 4; ++c) {
        glEnableVertexAttribArray(3 + c);
        glVertexAttribPointer(3 + c, 4, GL_FLOAT, GL_FALSE, sizeof(InstanceData),
                              reinterpret_cast<void*>(offsetof(InstanceData, model) + sizeof(glm::vec4) * c));
        glVertexAttribDivisor(3 + c, 1);
    }
    const std::pair<GLuint, size_t> rest[] = {{7, offsetof(InstanceData, color)},
                                              {8, offsetof(InstanceData, emission)},
                                              {9, offsetof(InstanceData, uvTransform)}};
    for (auto [loc, off] : rest) {
        glEnableVertexAttribArray(loc);
        glVertexAttribPointer(loc, 4, GL_FLOAT, GL_FALSE, sizeof(InstanceData), reinterpret_cast<void*>(off));
        glVertexAttribDivisor(loc, 1);
    }
}

void Upload(GLuint& vao, GLuint& vbo, GLuint& ibo, const MeshData& data, GLuint instanceVbo) {
    glGenVertexArrays(1, &vao);
    glGenBuffers(1, &vbo);
    glGenBuffers(1, &ibo);
    glBindVertexArray(vao);
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(data.vertices.size() * sizeof(MeshVertex)),
                 data.vertices.data(), GL_STATIC_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(data.indices.size() * sizeof(uint32_t)),
                 data.indices.data(), GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(MeshVertex),
                          reinterpret_cast<void*>(offsetof(MeshVertex, position)));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, sizeof(MeshVertex),
                          reinterpret_cast<void*>(offsetof(MeshVertex, normal)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, sizeof(MeshVertex),
                          reinterpret_cast<void*>(offsetof(MeshVertex, uv)));
    BindInstanceAttributes(instanceVbo);
    glBindVertexArray(0);
}

}  // namespace

void GlRenderer::UploadMesh(Mesh& m, const MeshData& data, bool dynamic) {
    Upload(m.vao, m.vbo, m.ibo, data, instanceVbo_);
    if (dynamic) {
        glBindBuffer(GL_ARRAY_BUFFER, m.vbo);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(data.vertices.size() * sizeof(MeshVertex)),
                     data.vertices.data(), GL_DYNAMIC_DRAW);
    }
    vao_ = ~0u;
    m.indexCount = static_cast<int>(data.indices.size());
}

void GlRenderer::DeleteMesh(Mesh& m) {
    glDeleteVertexArrays(1, &m.vao);
    glDeleteBuffers(1, &m.vbo);
    glDeleteBuffers(1, &m.ibo);
    if (vao_ == m.vao) vao_ = ~0u;
    m = Mesh{};
}

namespace {

// The game's frame is left-handed (+x right, +y up, +z forward), as GL's clip space is.
glm::mat4 ViewOf(const Transform& t) {
    return glm::mat4_cast(glm::inverse(t.rotation())) * glm::translate(glm::mat4(1.0f), -t.position());
}

glm::mat4 ProjectionOf(const Camera& cam, float aspect) {
    if (cam.orthographic) {
        const float h = cam.orthographicSize, w = h * aspect;
        return glm::orthoLH_NO(-w, w, -h, h, cam.nearClipPlane, cam.farClipPlane);
    }
    return glm::perspectiveLH_NO(glm::radians(cam.fieldOfView), aspect, cam.nearClipPlane, cam.farClipPlane);
}

}  // namespace

bool OutsideView(const glm::mat4& viewProj, const std::array<glm::vec3, 8>& corners) {
    glm::vec4 clip[8];
    for (size_t i = 0; i < 8; ++i) clip[i] = viewProj * glm::vec4(corners[i], 1.0f);
    for (int axis = 0; axis < 3; ++axis) {
        bool allBelow = true, allAbove = true;
        for (const glm::vec4& c : clip) {
            allBelow = allBelow && c[axis] < -c.w;
            allAbove = allAbove && c[axis] > c.w;
        }
        if (allBelow || allAbove) return true;
    }
    return false;
}

namespace {

double MsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

GlRenderer::GlRenderer() = default;

GlRenderer::~GlRenderer() {
    // The context may already be gone when a window closes first; deleting names then is harmless.
    for (Mesh& m : primitives_) {
        glDeleteVertexArrays(1, &m.vao);
        glDeleteBuffers(1, &m.vbo);
        glDeleteBuffers(1, &m.ibo);
    }
    for (auto& [key, entry] : colliderMeshes_) {
        glDeleteVertexArrays(1, &entry.second.vao);
        glDeleteBuffers(1, &entry.second.vbo);
        glDeleteBuffers(1, &entry.second.ibo);
    }
    for (auto& [key, entry] : modelMeshes_) DeleteMesh(entry.mesh);
    for (auto& [key, copy] : skinned_)
        for (Mesh& m : copy.meshes) DeleteMesh(m);
    for (auto& [key, t] : textures_) glDeleteTextures(1, &t.id);
    glDeleteVertexArrays(1, &uiMesh_.vao);
    glDeleteBuffers(1, &uiMesh_.vbo);
    glDeleteBuffers(1, &uiMesh_.ibo);
    glDeleteVertexArrays(1, &skyVao_);
    glDeleteBuffers(1, &instanceVbo_);
    glDeleteTextures(1, &white_);
    glDeleteTextures(1, &shadowTex_);
    glDeleteFramebuffers(1, &shadowFbo_);
    for (unsigned p : {meshProgram_, skyProgram_, shadowProgram_, uiProgram_})
        if (p) glDeleteProgram(p);
}

bool GlRenderer::Init(std::string& error, const std::string& fontPath) {
    meshProgram_ = Link(kMeshVs, kMeshFs, error);
    if (meshProgram_) skyProgram_ = Link(kSkyVs, kSkyFs, error);
    if (skyProgram_) shadowProgram_ = Link(kShadowVs, kShadowFs, error);
    if (shadowProgram_) uiProgram_ = Link(kUiVs, kUiFs, error);
    if (!uiProgram_) return false;
    for (int i = 0; i < kMeshUniformCount; ++i)
        meshU_[i] = glGetUniformLocation(meshProgram_, kMeshUniformNames[i]);
    skyU_[kSkyInvViewProj] = glGetUniformLocation(skyProgram_, "uInvViewProj");
    skyU_[kSkyRotation] = glGetUniformLocation(skyProgram_, "uRotation");
    skyU_[kSkyTint] = glGetUniformLocation(skyProgram_, "uTint");
    skyU_[kSkyExposure] = glGetUniformLocation(skyProgram_, "uExposure");
    shadowU_[1] = glGetUniformLocation(shadowProgram_, "uLightViewProj");
    uiU_[kUiScreen] = glGetUniformLocation(uiProgram_, "uScreen");
    uiU_[kUiTex] = glGetUniformLocation(uiProgram_, "uTex");
    glUseProgram(meshProgram_);
    glUniform1i(meshU_[kTex], 0);
    glUniform1i(meshU_[kShadowMap], 1);
    glUseProgram(uiProgram_);
    glUniform1i(uiU_[kUiTex], 0);
    glUseProgram(0);

    glGenBuffers(1, &instanceVbo_);
    for (int i = 0; i < 6; ++i) {
        const MeshData data = PrimitiveGeometry::Build(static_cast<PrimitiveMesh>(i));
        Upload(primitives_[i].vao, primitives_[i].vbo, primitives_[i].ibo, data, instanceVbo_);
        primitives_[i].indexCount = static_cast<int>(data.indices.size());
    }
    glGenVertexArrays(1, &skyVao_);

    glGenVertexArrays(1, &uiMesh_.vao);
    glGenBuffers(1, &uiMesh_.vbo);
    glGenBuffers(1, &uiMesh_.ibo);
    glBindVertexArray(uiMesh_.vao);
    glBindBuffer(GL_ARRAY_BUFFER, uiMesh_.vbo);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, uiMesh_.ibo);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(UiVertex),
                          reinterpret_cast<void*>(offsetof(UiVertex, position)));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(UiVertex),
                          reinterpret_cast<void*>(offsetof(UiVertex, uv)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, sizeof(UiVertex),
                          reinterpret_cast<void*>(offsetof(UiVertex, color)));
    glBindVertexArray(0);

    const uint8_t whitePixel[4] = {255, 255, 255, 255};
    glGenTextures(1, &white_);
    glBindTexture(GL_TEXTURE_2D, white_);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, whitePixel);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);

    glGenTextures(1, &shadowTex_);
    glBindTexture(GL_TEXTURE_2D, shadowTex_);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, kShadowSize, kShadowSize, 0, GL_DEPTH_COMPONENT,
                 GL_FLOAT, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
    glGenFramebuffers(1, &shadowFbo_);
    glBindFramebuffer(GL_FRAMEBUFFER, shadowFbo_);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, shadowTex_, 0);
    glDrawBuffer(GL_NONE);
    glReadBuffer(GL_NONE);
    const bool shadowOk = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    if (!shadowOk) {
        Log::Error("Render: no shadow map framebuffer; scenes draw without shadows");
        glDeleteFramebuffers(1, &shadowFbo_);
        shadowFbo_ = 0;
    }

    std::string fontError;
    font_ = FontAtlas::Load(fontPath, fontError);
    if (!font_) Log::Error("Render: no UI font, texts are not drawn: " + fontError);
    return true;
}

// ---------------------------------------------------------------- state tracking

void GlRenderer::UseProgram(unsigned program) {
    if (program_ == program) return;
    glUseProgram(program);
    program_ = program;
    ++stats_.stateChanges;
}

void GlRenderer::BindVao(unsigned vao) {
    if (vao_ == vao) return;
    glBindVertexArray(vao);
    vao_ = vao;
    ++stats_.stateChanges;
}

void GlRenderer::BindTexture(int unit, unsigned texture) {
    if (tex_[unit] == texture) return;
    glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
    glBindTexture(GL_TEXTURE_2D, texture);
    tex_[unit] = texture;
    ++stats_.stateChanges;
}

void GlRenderer::SetBlend(bool on) {
    if (blend_ == static_cast<int>(on)) return;
    if (on) {
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    } else {
        glDisable(GL_BLEND);
    }
    blend_ = on;
    ++stats_.stateChanges;
}

void GlRenderer::SetDepth(bool test, bool write) {
    if (depthTest_ != static_cast<int>(test)) {
        test ? glEnable(GL_DEPTH_TEST) : glDisable(GL_DEPTH_TEST);
        depthTest_ = test;
        ++stats_.stateChanges;
    }
    if (depthWrite_ != static_cast<int>(write)) {
        glDepthMask(write ? GL_TRUE : GL_FALSE);
        depthWrite_ = write;
        ++stats_.stateChanges;
    }
}

void GlRenderer::SetCull(bool on, bool mirrored) {
    if (cull_ != static_cast<int>(on)) {
        on ? glEnable(GL_CULL_FACE) : glDisable(GL_CULL_FACE);
        cull_ = on;
        ++stats_.stateChanges;
    }
    // Meshes face outward by cross(b - a, c - a); in a left-handed view that winds clockwise.
    const int cw = mirrored ? 0 : 1;
    if (on && frontCw_ != cw) {
        glFrontFace(cw ? GL_CW : GL_CCW);
        frontCw_ = cw;
        ++stats_.stateChanges;
    }
}

void GlRenderer::SetViewport(int x, int y, int w, int h) {
    if (viewport_[0] == x && viewport_[1] == y && viewport_[2] == w && viewport_[3] == h) return;
    glViewport(x, y, w, h);
    viewport_[0] = x, viewport_[1] = y, viewport_[2] = w, viewport_[3] = h;
    ++stats_.stateChanges;
}

// ---------------------------------------------------------------- resources

unsigned GlRenderer::TextureFor(const std::shared_ptr<Texture>& texture) {
    if (!texture || texture->width <= 0 || texture->height <= 0 ||
        texture->rgba.size() < static_cast<size_t>(texture->width) * static_cast<size_t>(texture->height) * 4)
        return white_;
    auto it = textures_.find(texture.get());
    if (it != textures_.end() && it->second.source.lock() == texture) return it->second.id;
    if (it != textures_.end()) {
        // The address was reused by a new texture: the old upload is stale.
        glDeleteTextures(1, &it->second.id);
        textures_.erase(it);
    }
    GLuint id = 0;
    glGenTextures(1, &id);
    glBindTexture(GL_TEXTURE_2D, id);
    tex_[0] = ~0u;
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, texture->width, texture->height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 texture->rgba.data());
    glGenerateMipmap(GL_TEXTURE_2D);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // Scrolling textures move by their offset, so they wrap.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    textures_[texture.get()] = {texture, id};
    return id;
}

void GlRenderer::PurgeTextures() {
    for (auto it = textures_.begin(); it != textures_.end();) {
        if (it->second.source.expired()) {
            glDeleteTextures(1, &it->second.id);
            if (tex_[0] == it->second.id) tex_[0] = ~0u;
            it = textures_.erase(it);
        } else {
            ++it;
        }
    }
    for (auto it = colliderMeshes_.begin(); it != colliderMeshes_.end();) {
        if (!it->second.first) {
            glDeleteVertexArrays(1, &it->second.second.vao);
            glDeleteBuffers(1, &it->second.second.vbo);
            glDeleteBuffers(1, &it->second.second.ibo);
            if (vao_ == it->second.second.vao) vao_ = ~0u;
            it = colliderMeshes_.erase(it);
        } else {
            ++it;
        }
    }
}

const GlRenderer::Mesh* GlRenderer::MeshFor(const MeshCollider& collider) {
    auto it = colliderMeshes_.find(&collider);
    if (it != colliderMeshes_.end() && it->second.first.Get() == &collider) return &it->second.second;
    if (it != colliderMeshes_.end()) {
        glDeleteVertexArrays(1, &it->second.second.vao);
        glDeleteBuffers(1, &it->second.second.vbo);
        glDeleteBuffers(1, &it->second.second.ibo);
        colliderMeshes_.erase(it);
    }
    const MeshData data = PrimitiveGeometry::FromTriangles(collider.vertices, collider.triangles);
    Mesh m;
    Upload(m.vao, m.vbo, m.ibo, data, instanceVbo_);
    vao_ = ~0u;
    m.indexCount = static_cast<int>(data.indices.size());
    auto& slot = colliderMeshes_[&collider];
    slot = {Ref<MeshCollider>(const_cast<MeshCollider*>(&collider)), m};
    return &slot.second;
}

// ---------------------------------------------------------------- scene

void GlRenderer::AddItem(const Mesh& mesh, const glm::mat4& model, const Material* material,
                         const glm::vec4& tint, bool unlit, const View& view, bool cull,
                         const std::array<glm::vec3, 8>* corners, bool blended, int sortingOrder) {
    if (cull && corners && OutsideView(view.viewProj, *corners)) {
        ++stats_.meshesCulled;
        return;
    }
    DrawItem item{&mesh, model, tint, glm::vec3(0.0f), nullptr, {1, 1, 0, 0},
                  unlit, false, 0.0f, sortingOrder};
    if (material) {
        item.color = material->color * tint;
        if (material->HasProperty("_EmissionColor"))
            item.emission = glm::vec3(material->GetColor("_EmissionColor"));
        item.texture = material->mainTexture;
        item.uvTransform = {material->mainTextureScale, material->mainTextureOffset};
    }
    item.mirrored = glm::determinant(glm::mat3(model)) < 0.0f;
    item.depth = glm::length(glm::vec3(model[3]) - view.eye);
    if (item.color.a <= 0.0f) return;
    ++stats_.meshesDrawn;
    (blended || item.color.a < 0.999f ? transparent_ : opaque_).push_back(std::move(item));
}

void GlRenderer::AddVehicle(const VehicleController& car, const View& view, bool cull) {
    const Transform* t = car.transform();
    // A car that brings its own model draws that; a bare one is built from primitives.
    bool hasModel = false;
    for (Renderer* r : car.gameObject()->GetComponentsInChildren<Renderer>())
        if (r->isActiveAndEnabled()) hasModel = true;
    glm::vec3 lo(-0.8f, 0.0f, -1.4f), hi(0.8f, 0.0f, 1.4f);
    if (!car.wheels.empty()) {
        lo = hi = car.wheels[0].position;
        for (const VehicleWheel& w : car.wheels) {
            lo = glm::min(lo, w.position);
            hi = glm::max(hi, w.position);
        }
    }
    const float r = car.wheelRadius;
    const glm::mat4 world = t->LocalToWorld();
    if (!hasModel) {
        const float bodyBottom = lo.y - car.suspensionRestLength + r * 0.6f;
        const glm::vec3 bodySize(hi.x - lo.x + 0.2f, 0.55f, hi.z - lo.z + 2.0f * r + 0.5f);
        const glm::vec3 bodyCentre((lo.x + hi.x) * 0.5f, bodyBottom + bodySize.y * 0.5f,
                                   (lo.z + hi.z) * 0.5f);
        Material body;
        body.color = {0.78f, 0.12f, 0.1f, 1.0f};
        const glm::mat4 bodyModel = glm::scale(glm::translate(world, bodyCentre), bodySize);
        AddItem(primitives_[static_cast<int>(PrimitiveMesh::Box)], bodyModel, &body, glm::vec4(1.0f), false,
                view, false, nullptr);
        Material cabin;
        cabin.color = {0.15f, 0.2f, 0.28f, 1.0f};
        const glm::vec3 cabinSize(bodySize.x * 0.85f, 0.5f, bodySize.z * 0.5f);
        const glm::vec3 cabinCentre(bodyCentre.x, bodyCentre.y + bodySize.y * 0.5f + cabinSize.y * 0.5f,
                                    bodyCentre.z - bodySize.z * 0.08f);
        AddItem(primitives_[static_cast<int>(PrimitiveMesh::Box)],
                glm::scale(glm::translate(world, cabinCentre), cabinSize), &cabin, glm::vec4(1.0f), false,
                view, false, nullptr);
    }
    Material tyre;
    tyre.color = {0.08f, 0.08f, 0.08f, 1.0f};
    for (int i = 0; i < car.WheelCount(); ++i) {
        const VehicleWheel& w = car.wheels[static_cast<size_t>(i)];
        if (GameObject* model = w.model.Get(); model && model->GetComponentInChildren<Renderer>()) continue;
        // Off the physics world a wheel hangs at rest below its top; so does one whose reported
        // place is not a number or far from the car, rather than streaking across the view.
        const glm::vec3 rest = t->TransformPoint(w.position) - t->up() * car.suspensionRestLength;
        glm::vec3 centre = car.IsDrivable() ? car.WheelPosition(i) : rest;
        const float reach =
            glm::length(w.position) + car.suspensionRestLength + car.maxSuspensionTravel + r + 1.0f;
        if (!(glm::length(centre - t->position()) <= reach * std::max(1.0f, glm::length(t->lossyScale()))))
            centre = rest;
        // The cylinder's axis is its y; a wheel turns about the car's x.
        glm::mat4 m = glm::translate(glm::mat4(1.0f), centre) * glm::mat4_cast(car.WheelRotation(i)) *
                      glm::rotate(glm::mat4(1.0f), glm::half_pi<float>(), glm::vec3(0, 0, 1));
        m = glm::scale(m, glm::vec3(2.0f * r, 0.14f, 2.0f * r));
        AddItem(primitives_[static_cast<int>(PrimitiveMesh::Cylinder)], m, &tyre, glm::vec4(1.0f), false,
                view, false, nullptr);
    }
    (void)cull;
}

void GlRenderer::AddRig(const SkinnedMeshRenderer& r, const View& view, bool cull) {
    const Material* material = r.sharedMaterial.get();
    const Transform* root = r.rootBone.Get() ? r.rootBone.Get() : r.transform();
    // Without bones below it, the rig shows as its mesh on the object.
    if (root->children().empty()) {
        const auto corners = r.WorldCorners();
        AddItem(primitives_[static_cast<int>(r.mesh)], r.transform()->LocalToWorld(), material,
                glm::vec4(1.0f), false, view, cull, &corners);
        return;
    }
    // Each bone shows as a capsule from its joint to its child's.
    constexpr float kBoneRadius = 0.07f;
    const Mesh& capsule = primitives_[static_cast<int>(PrimitiveMesh::Capsule)];
    auto visit = [&](auto&& self, const Transform& bone) -> void {
        if (!bone.gameObject()->activeInHierarchy()) return;
        for (const Transform* child : bone.children()) {
            const glm::vec3 a = bone.position(), b = child->position();
            const glm::vec3 d = b - a;
            const float len = glm::length(d);
            if (len > 0.01f) {
                const glm::vec3 dir = d / len, up(0, 1, 0);
                const float c = glm::dot(up, dir);
                glm::quat q(1, 0, 0, 0);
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

void GlRenderer::CollectScene(Engine& engine, const View& view, bool cull) {
    opaque_.clear();
    transparent_.clear();
    for (MeshRenderer* r : engine.FindObjectsOfType<MeshRenderer>()) {
        if (!r->enabled()) continue;
        if (r->model) {
            AddModel(*r, view, cull);
            continue;
        }
        const Mesh* mesh = &primitives_[static_cast<int>(r->mesh)];
        // Level geometry authored as triangles draws as those triangles.
        if (const MeshCollider* mc = r->GetComponent<MeshCollider>(); mc && !mc->triangles.empty())
            mesh = MeshFor(*mc);
        if (mesh->indexCount == 0) continue;
        const auto corners = r->WorldCorners();
        AddItem(*mesh, r->transform()->LocalToWorld(), r->sharedMaterial.get(), glm::vec4(1.0f), false, view,
                cull, &corners);
    }
    for (SkinnedMeshRenderer* r : engine.FindObjectsOfType<SkinnedMeshRenderer>()) {
        if (!r->enabled()) continue;
        if (r->model) {
            AddSkinnedModel(engine, *r, view, cull);
        } else {
            AddRig(*r, view, cull);
        }
    }
    for (SpriteRenderer* s : engine.FindObjectsOfType<SpriteRenderer>()) {
        if (!s->enabled() || !s->sprite || s->sprite->pixelsPerUnit <= 0.0f) continue;
        const Sprite& sp = *s->sprite;
        const glm::vec3 size(sp.width / sp.pixelsPerUnit * (s->flipX ? -1.0f : 1.0f),
                             sp.height / sp.pixelsPerUnit * (s->flipY ? -1.0f : 1.0f), 1.0f);
        Material m;
        if (s->sharedMaterial) m = *s->sharedMaterial;
        m.mainTexture = sp.texture;
        if (sp.texture && sp.texture->width > 0 && sp.texture->height > 0) {
            const float w = static_cast<float>(sp.texture->width), h = static_cast<float>(sp.texture->height);
            // Quad uv (0,0) is its bottom-left; texture rows run top to bottom.
            m.mainTextureScale = {sp.width / w, -sp.height / h};
            m.mainTextureOffset = {sp.x / w, (sp.y + sp.height) / h};
        }
        const auto corners = s->WorldCorners();
        // Sprites blend with what is behind them whatever their alpha.
        AddItem(primitives_[static_cast<int>(PrimitiveMesh::Quad)],
                glm::scale(s->transform()->LocalToWorld(), size), &m, s->color, true, view, cull, &corners,
                true, s->sortingOrder);
    }
    for (VehicleController* car : engine.FindObjectsOfType<VehicleController>())
        if (car->enabled()) AddVehicle(*car, view, cull);

    // Fewer switches: opaque items grouped by mesh and texture; see-through ones back to front.
    // Opaque items in batches of one mesh, texture and look, nearest first inside each so the
    // depth test spares the rasteriser what lies behind.
    std::sort(opaque_.begin(), opaque_.end(), [](const DrawItem& a, const DrawItem& b) {
        if (a.mesh != b.mesh) return a.mesh < b.mesh;
        if (a.texture.get() != b.texture.get()) return a.texture.get() < b.texture.get();
        if (a.unlit != b.unlit) return a.unlit < b.unlit;
        if (a.mirrored != b.mirrored) return a.mirrored < b.mirrored;
        return a.depth < b.depth;
    });
    // Sprites by their sorting order first, as authored; then farthest first.
    std::sort(transparent_.begin(), transparent_.end(), [](const DrawItem& a, const DrawItem& b) {
        if (a.sortingOrder != b.sortingOrder) return a.sortingOrder < b.sortingOrder;
        return a.depth > b.depth;
    });
}

void GlRenderer::SetupLights(Engine& engine, const View& view) {
    hasSun_ = false;
    pointCount_ = 0;
    const Light* sun = nullptr;
    std::vector<const Light*> points;
    for (Light* l : engine.FindObjectsOfType<Light>()) {
        if (!l->enabled() || l->intensity <= 0.0f) continue;
        if (l->type == LightType::Directional) {
            if (!sun || l->intensity > sun->intensity) sun = l;
        } else {
            points.push_back(l);
        }
    }
    if (sun) {
        hasSun_ = true;
        sunDir_ = -glm::normalize(sun->transform()->forward());
        sunColor_ = glm::vec3(sun->color) * sun->intensity;
    }
    // The nearest lights to the eye light the view.
    std::sort(points.begin(), points.end(), [&](const Light* a, const Light* b) {
        return glm::length(a->transform()->position() - view.eye) <
               glm::length(b->transform()->position() - view.eye);
    });
    for (const Light* l : points) {
        if (pointCount_ == kMaxPointLights) break;
        pointPos_[pointCount_] = glm::vec4(l->transform()->position(), std::max(l->range, 0.01f));
        pointColor_[pointCount_] = glm::vec4(glm::vec3(l->color) * l->intensity, 1.0f);
        pointDir_[pointCount_] =
            l->type == LightType::Spot
                ? glm::vec4(glm::normalize(l->transform()->forward()),
                            std::cos(glm::radians(std::clamp(l->spotAngle, 1.0f, 179.0f) * 0.5f)))
                : glm::vec4(0, 0, 1, -2.0f);
        ++pointCount_;
    }
}

void GlRenderer::RenderShadowMap(const View& view) {
    hasShadow_ = false;
    if (!passes_.shadows || !hasSun_ || !shadowFbo_ || !view.camera || opaque_.empty()) return;
    const glm::vec3 focus = view.eye + view.camera->forward() * (kShadowRange * 0.5f);
    const glm::vec3 up = std::fabs(sunDir_.y) > 0.99f ? glm::vec3(0, 0, 1) : glm::vec3(0, 1, 0);
    const glm::mat4 lightView = glm::lookAtLH(focus + sunDir_ * 100.0f, focus, up);
    lightViewProj_ =
        glm::orthoLH_NO(-kShadowRange, kShadowRange, -kShadowRange, kShadowRange, 1.0f, 250.0f) * lightView;
    glBindFramebuffer(GL_FRAMEBUFFER, shadowFbo_);
    SetViewport(0, 0, kShadowSize, kShadowSize);
    SetDepth(true, true);
    SetBlend(false);
    glClear(GL_DEPTH_BUFFER_BIT);
    UseProgram(shadowProgram_);
    glUniformMatrix4fv(shadowU_[1], 1, GL_FALSE, glm::value_ptr(lightViewProj_));
    // Both faces cast: thin planes and quads would leak light otherwise.
    SetCull(false, false);
    for (size_t i = 0; i < opaque_.size();) {
        const size_t end = BatchEnd(opaque_, i, true);
        if (!opaque_[i].unlit) {
            BindVao(opaque_[i].mesh->vao);
            DrawInstances(opaque_, i, end);
        }
        i = end;
    }
    hasShadow_ = true;
}

void GlRenderer::DrawSky(Engine& engine, const View& view, const Camera& camera) {
    const RenderSettings& rs = RenderSettings::Of(engine);
    const Material* sky = rs.skybox.get();
    UseProgram(skyProgram_);
    // Only the camera's turn matters to the sky, not where it stands.
    const glm::mat4 rotOnly = glm::mat4_cast(glm::inverse(camera.transform()->rotation()));
    const glm::mat4 proj = ProjectionOf(camera, camera.aspect());
    glUniformMatrix4fv(skyU_[kSkyInvViewProj], 1, GL_FALSE, glm::value_ptr(glm::inverse(proj * rotOnly)));
    glUniform1f(skyU_[kSkyRotation], glm::radians(sky ? sky->GetFloat("_Rotation") : 0.0f));
    const glm::vec4 tint = sky && sky->HasProperty("_Tint") ? sky->GetColor("_Tint") : glm::vec4(0.5f);
    glUniform3f(skyU_[kSkyTint], tint.r, tint.g, tint.b);
    glUniform1f(skyU_[kSkyExposure],
                sky && sky->HasProperty("_Exposure") ? sky->GetFloat("_Exposure") : 1.0f);
    SetDepth(true, false);
    SetBlend(false);
    SetCull(false, false);
    BindVao(skyVao_);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    ++stats_.drawCalls;
    ++stats_.triangles;
    (void)view;
}

size_t GlRenderer::BatchEnd(const std::vector<DrawItem>& items, size_t first, bool depthOnly) const {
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

void GlRenderer::DrawInstances(const std::vector<DrawItem>& items, size_t first, size_t end) {
    static_assert(sizeof(InstanceData) == sizeof(instances_[0]));
    instances_.resize(end - first);
    for (size_t i = first; i < end; ++i) {
        const DrawItem& d = items[i];
        const InstanceData data{d.model, d.color, glm::vec4(d.emission, 0.0f), d.uvTransform};
        std::memcpy(instances_[i - first].data(), &data, sizeof data);
    }
    glBindBuffer(GL_ARRAY_BUFFER, instanceVbo_);
    // A fresh store each batch, so the driver never waits on the previous draw's copy.
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(instances_.size() * sizeof(InstanceData)),
                 instances_.data(), GL_STREAM_DRAW);
    const int indexCount = items[first].mesh->indexCount;
    glDrawElementsInstanced(GL_TRIANGLES, indexCount, GL_UNSIGNED_INT, nullptr,
                            static_cast<GLsizei>(end - first));
    ++stats_.drawCalls;
    stats_.triangles += indexCount / 3 * static_cast<int>(end - first);
}

void GlRenderer::DrawItems(const View& view, bool transparent) {
    const std::vector<DrawItem>& items = transparent ? transparent_ : opaque_;
    if (items.empty()) return;
    UseProgram(meshProgram_);
    SetDepth(true, !transparent);
    SetBlend(transparent);
    BindTexture(1, hasShadow_ ? shadowTex_ : white_);
    const int baseFlags = (hasSun_ ? kSun : 0) | (hasShadow_ ? kShadowed : 0);
    int lastFlags = -1;
    for (size_t i = 0; i < items.size();) {
        // See-through items keep their back-to-front order: one at a time.
        const size_t end = transparent ? i + 1 : BatchEnd(items, i, false);
        const DrawItem& item = items[i];
        SetCull(!transparent && !item.unlit, item.mirrored);
        BindVao(item.mesh->vao);
        const unsigned tex = TextureFor(item.texture);
        BindTexture(0, tex);
        const int flags = (item.unlit ? kUnlit : baseFlags) | (tex != white_ ? kTextured : 0) | fogFlag_;
        if (flags != lastFlags) {
            glUniform1i(meshU_[kFlags], flags);
            lastFlags = flags;
        }
        DrawInstances(items, i, end);
        i = end;
    }
    (void)view;
}

void GlRenderer::RenderSceneView(Engine& engine, const View& view, const Camera* camera, bool sky) {
    const auto prepareStart = std::chrono::steady_clock::now();
    CollectScene(engine, view, true);
    SetupLights(engine, view);
    stats_.prepareMs += MsSince(prepareStart);

    GLint target = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &target);
    GLint vp[4];
    std::copy(viewport_, viewport_ + 4, vp);
    if (sky) RenderShadowMap(view);
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(target));
    SetViewport(vp[0], vp[1], vp[2], vp[3]);

    const RenderSettings& rs = RenderSettings::Of(engine);
    fogFlag_ = rs.fog && sky ? kFog : 0;
    UseProgram(meshProgram_);
    glUniformMatrix4fv(meshU_[kViewProj], 1, GL_FALSE, glm::value_ptr(view.viewProj));
    glUniformMatrix4fv(meshU_[kLightViewProj], 1, GL_FALSE, glm::value_ptr(lightViewProj_));
    glUniform3fv(meshU_[kEye], 1, glm::value_ptr(view.eye));
    glUniform3fv(meshU_[kAmbient], 1, glm::value_ptr(glm::vec3(rs.ambientLight)));
    glUniform3fv(meshU_[kSunDir], 1, glm::value_ptr(sunDir_));
    glUniform3fv(meshU_[kSunColor], 1, glm::value_ptr(sunColor_));
    glUniform3fv(meshU_[kFogColor], 1, glm::value_ptr(glm::vec3(rs.fogColor)));
    glUniform2f(meshU_[kFogRange], rs.fogStart, rs.fogEnd);
    glUniform1i(meshU_[kPointCount], pointCount_);
    if (pointCount_ > 0) {
        glUniform4fv(meshU_[kPointPos], pointCount_, glm::value_ptr(pointPos_[0]));
        glUniform4fv(meshU_[kPointColor], pointCount_, glm::value_ptr(pointColor_[0]));
        glUniform4fv(meshU_[kPointDir], pointCount_, glm::value_ptr(pointDir_[0]));
    }
    DrawItems(view, false);
    if (sky && camera) DrawSky(engine, view, *camera);
    DrawItems(view, true);
}

// ---------------------------------------------------------------- UI

void GlRenderer::DrawUi(Engine& engine, const UiDrawList& list, glm::ivec2 pixels, unsigned target) {
    if (list.indices().empty() && list.commands().empty()) return;
    const glm::vec2 screen(RenderSettings::Of(engine).screenSize());
    auto bindUi = [&] {
        UseProgram(uiProgram_);
        glUniform2f(uiU_[kUiScreen], screen.x, screen.y);
        SetDepth(false, false);
        SetBlend(true);
        SetCull(false, false);
        BindVao(uiMesh_.vao);
    };
    bindUi();
    // One upload per list; the buffers grow and are reused across frames.
    glBindBuffer(GL_ARRAY_BUFFER, uiMesh_.vbo);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, uiMesh_.ibo);
    const size_t vbytes = list.vertices().size() * sizeof(UiVertex),
                 ibytes = list.indices().size() * sizeof(uint32_t);
    if (vbytes > uiVertexCapacity_) {
        uiVertexCapacity_ = vbytes * 2;
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(uiVertexCapacity_), nullptr, GL_STREAM_DRAW);
    }
    if (ibytes > uiIndexCapacity_) {
        uiIndexCapacity_ = ibytes * 2;
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(uiIndexCapacity_), nullptr,
                     GL_STREAM_DRAW);
    }
    glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(vbytes), list.vertices().data());
    glBufferSubData(GL_ELEMENT_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(ibytes), list.indices().data());

    const auto& cmds = list.commands();
    for (size_t i = 0; i < cmds.size();) {
        const UiDrawCommand& cmd = cmds[i];
        if (cmd.minimap) {
            if (passes_.minimaps) DrawMinimap(engine, cmd, pixels, screen, target);
            bindUi();
            ++i;
            continue;
        }
        // Neighbours with one texture are contiguous in the index list: one draw for all.
        uint32_t count = cmd.count;
        size_t j = i + 1;
        while (j < cmds.size() && !cmds[j].minimap && cmds[j].texture == cmd.texture &&
               cmds[j].first == cmd.first + count) {
            count += cmds[j].count;
            ++j;
        }
        if (count > 0) {
            BindTexture(0, TextureFor(cmd.texture));
            glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(count), GL_UNSIGNED_INT,
                           reinterpret_cast<void*>(static_cast<uintptr_t>(cmd.first) * sizeof(uint32_t)));
            ++stats_.drawCalls;
            stats_.triangles += static_cast<int>(count / 3);
        }
        i = j;
    }
}

void GlRenderer::DrawMinimap(Engine& engine, const UiDrawCommand& cmd, glm::ivec2 pixels, glm::vec2 screen,
                             unsigned target) {
    const glm::vec2 k = glm::vec2(pixels) / screen;
    const int x = static_cast<int>(std::floor(cmd.rect.min.x * k.x)),
              y = static_cast<int>(std::floor(cmd.rect.min.y * k.y));
    const int w = static_cast<int>(std::ceil(cmd.rect.size().x * k.x)),
              h = static_cast<int>(std::ceil(cmd.rect.size().y * k.y));
    if (w <= 0 || h <= 0) return;
    const Transform& t = *cmd.minimap->transform();
    // A top-down view from where the minimap hovers, as wide as it is high above its target.
    const float half = std::max(cmd.minimap->height * 0.5f, 1.0f);
    const float aspect = static_cast<float>(w) / static_cast<float>(h);
    View view;
    view.viewProj = glm::orthoLH_NO(-half * aspect, half * aspect, -half, half, 0.3f,
                                    cmd.minimap->height * 3.0f + 10.0f) *
                    ViewOf(t);
    view.eye = t.position();
    view.camera = nullptr;
    glBindFramebuffer(GL_FRAMEBUFFER, target);
    SetViewport(x, y, w, h);
    glEnable(GL_SCISSOR_TEST);
    glScissor(x, y, w, h);
    glClearColor(0.12f, 0.14f, 0.16f, 1.0f);
    glDepthMask(GL_TRUE);
    depthWrite_ = 1;
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    const bool hadShadow = hasShadow_;
    hasShadow_ = false;
    RenderSceneView(engine, view, nullptr, false);
    hasShadow_ = hadShadow;
    glDisable(GL_SCISSOR_TEST);
    SetViewport(0, 0, pixels.x, pixels.y);
    ++stats_.stateChanges;
}

// ---------------------------------------------------------------- frame

void GlRenderer::RenderFrame(Engine& engine, glm::ivec2 pixels, unsigned target) {
    stats_ = RenderStats{};
    if (pixels.x <= 0 || pixels.y <= 0) return;
    if (++frame_ % 300 == 0) {
        PurgeTextures();
        PurgeModelMeshes();
    }
    glBindFramebuffer(GL_FRAMEBUFFER, target);
    SetViewport(0, 0, pixels.x, pixels.y);
    glDepthMask(GL_TRUE);
    depthWrite_ = 1;
    // The sky lies on the far plane, where the cleared depth is: it must pass there.
    glDepthFunc(GL_LEQUAL);
    Camera* camera = Camera::MainOf(engine);
    if (!camera) {
        // Without a camera tagged as main, the deepest enabled one shows the scene.
        for (Camera* c : Camera::allCameras(engine))
            if (!camera || c->depth > camera->depth) camera = c;
    }
    const glm::vec4 bg = camera ? camera->backgroundColor : glm::vec4(0.08f, 0.08f, 0.1f, 1.0f);
    glClearColor(bg.r, bg.g, bg.b, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    if (camera && passes_.scene) {
        View view;
        view.camera = camera;
        view.eye = camera->transform()->position();
        view.viewProj = ProjectionOf(*camera, camera->aspect()) * ViewOf(*camera->transform());
        RenderSceneView(engine, view, camera, true);
    }
    const auto uiStart = std::chrono::steady_clock::now();
    const Selectable* pressed = nullptr;
    if (IInput* in = engine.Input(); in && in->PointerHeld())
        if (UISystem* ui = engine.GetService<UISystem>()) pressed = ui->SelectableAt(in->PointerPosition());
    ui_.Build(engine, font_.get(), pressed);
    stats_.uiLayoutMs = MsSince(uiStart);
    DrawUi(engine, ui_, pixels, target);
    DrawUi(engine, overlay_, pixels, target);
    // The runtime's notices to the player (progress that cannot be saved...) along the top.
    if (const RuntimeNotices* notices = engine.GetService<RuntimeNotices>();
        notices && !notices->Current().empty() && font_) {
        ads_.Clear();
        const glm::vec2 screen(RenderSettings::Of(engine).screenSize());
        float top = screen.y;
        for (const std::string& text : notices->Current()) {
            const UIRect line{{0.0f, top - 40.0f}, {screen.x, top}};
            ads_.AddRect(line, {0.0f, 0.0f, 0.0f, 0.75f}, nullptr);
            ads_.AddText(*font_, text, {line.min + glm::vec2(20, 0), line.max - glm::vec2(20, 0)}, 22.0f,
                         TextAlignment::Center, {1.0f, 0.9f, 0.5f, 1.0f});
            top -= 40.0f;
        }
        DrawUi(engine, ads_, pixels, target);
    }
    // Ads go over everything the game draws, as the network's own views do on a phone.
    if (const IAdNetworkSdk* ads = engine.GetService<IAdNetworkSdk>()) {
        ads_.Clear();
        AdOverlay::Draw(*ads, glm::vec2(RenderSettings::Of(engine).screenSize()), font_.get(), ads_);
        DrawUi(engine, ads_, pixels, target);
    }
    BindVao(0);
}
