// The renderer's shaders, written once for both GLSL 3.30 core and GLSL ES 3.00: each
// body follows a prefix that names the dialect, so a WebGL 2 build compiles the same text.
#include "platform/render/GlShaders.h"

#include <epoxy/gl.h>

#include <string>

namespace GlShaders {

// The prefix decides the dialect; ES also wants every float and sampler's precision.
const char* Prefix(Dialect dialect) {
    return dialect == Dialect::Core330 ? "#version 330 core\n"
                                       : "#version 300 es\n"
                                         "precision highp float;\n"
                                         "precision highp int;\n"
                                         "precision highp sampler2D;\n"
                                         "precision highp sampler2DShadow;\n";
}

namespace {
const char* const kMeshVs = R"(layout(location = 0) in vec3 aPos;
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

const char* const kMeshFs = R"(in vec3 vWorld;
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

const char* const kSkyVs = R"(out vec2 vNdc;
void main() {
    vec2 p = vec2((gl_VertexID << 1) & 2, gl_VertexID & 2) * 2.0 - 1.0;
    vNdc = p;
    // On the far plane: drawn after the scene, it fills only what nothing covers.
    gl_Position = vec4(p, 1.0, 1.0);
}
)";

// A gradient sky with a sun and bands of cloud; "_Rotation" turns it about the vertical.
const char* const kSkyFs = R"(in vec2 vNdc;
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

const char* const kShadowVs = R"(layout(location = 0) in vec3 aPos;
layout(location = 3) in mat4 aModel;
uniform mat4 uLightViewProj;
void main() { gl_Position = uLightViewProj * aModel * vec4(aPos, 1.0); }
)";

const char* const kShadowFs = R"(void main() {}
)";

const char* const kUiVs = R"(layout(location = 0) in vec2 aPos;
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

const char* const kUiFs = R"(in vec2 vUv;
in vec4 vColor;
uniform sampler2D uTex;
out vec4 fragColor;
void main() { fragColor = vColor * texture(uTex, vUv); }
)";
unsigned Compile(Dialect dialect, GLenum type, const char* body, std::string& error) {
    const GLuint s = glCreateShader(type);
    const char* parts[2] = {Prefix(dialect), body};
    glShaderSource(s, 2, parts, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[2048];
        glGetShaderInfoLog(s, sizeof log, nullptr, log);
        error = std::string(type == GL_VERTEX_SHADER ? "vertex" : "fragment") +
                " shader does not compile: " + log;
        glDeleteShader(s);
        return 0;
    }
    return s;
}

}  // namespace

unsigned Link(Dialect dialect, const Source& source, std::string& error) {
    const GLuint v = Compile(dialect, GL_VERTEX_SHADER, source.vertex, error);
    if (!v) return 0;
    const GLuint f = Compile(dialect, GL_FRAGMENT_SHADER, source.fragment, error);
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
        error = std::string(source.name) + " shaders do not link: " + log;
        glDeleteProgram(p);
        return 0;
    }
    return p;
}

const Source kMesh{"mesh", kMeshVs, kMeshFs};
const Source kSky{"sky", kSkyVs, kSkyFs};
const Source kShadow{"shadow", kShadowVs, kShadowFs};
const Source kUi{"ui", kUiVs, kUiFs};
const Source* const kAll[] = {&kMesh, &kSky, &kShadow, &kUi};

}  // namespace GlShaders
