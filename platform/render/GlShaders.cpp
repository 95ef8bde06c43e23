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
out vec3 vWorld;
out vec3 vNormal;
out vec2 vUv;
flat out vec4 vColor;
flat out vec3 vEmission;
void main() {
    vec4 world = aModel * vec4(aPos, 1.0);
    vWorld = world.xyz;
    // Placements are rotations and scales: dividing by the squared scale is the inverse transpose.
    mat3 m = mat3(aModel);
    vNormal = m * (aNormal / vec3(dot(m[0], m[0]), dot(m[1], m[1]), dot(m[2], m[2])));
    vUv = aUv * aUvTransform.xy + aUvTransform.zw;
    vColor = aColor;
    vEmission = aEmission.rgb;
    gl_Position = uViewProj * world;
}
)";

// Shared by every fragment stage: colour spaces, the filmic curve and the sky's colours,
// so that fog, ambient light and the sky itself agree.
const char* const kCommonFs = R"(
vec3 ToLinear(vec3 c) { return pow(max(c, vec3(0.0)), vec3(2.2)); }
vec3 ToSrgb(vec3 c) {
    c = clamp(c, 0.0, 1.0);
    return mix(c * 12.92, 1.055 * pow(c, vec3(1.0 / 2.4)) - 0.055, step(vec3(0.0031308), c));
}
// A filmic curve: a toe that keeps shadows coloured and a shoulder that rolls highlights off.
vec3 ToneMap(vec3 x) {
    return clamp((x * (2.51 * x + 0.03)) / (x * (2.43 * x + 0.59) + 0.14), 0.0, 1.0);
}
// The sky along a direction: ground below the horizon, horizon to zenith above, and the
// sun's glow around its direction. Colours are linear.
vec3 SkyColor(vec3 d, vec3 zenith, vec3 horizon, vec3 ground, vec3 sunDir, vec3 sunTint) {
    float h = d.y;
    vec3 sky = h >= 0.0 ? mix(horizon, zenith, pow(min(h, 1.0), 0.55)) : mix(horizon, ground, min(-h * 5.0, 1.0));
    float s = max(dot(d, sunDir), 0.0);
    return sky + sunTint * (pow(s, 6.0) * 0.25 + pow(s, 64.0) * 0.6);
}
)";

const char* const kMeshFs = R"(in vec3 vWorld;
in vec3 vNormal;
in vec2 vUv;
flat in vec4 vColor;
flat in vec3 vEmission;
uniform sampler2D uTex;
uniform sampler2DShadow uShadowMap;
uniform mat4 uLightViewProj;
uniform int uFlags;  // 1 textured, 2 unlit, 4 fog, 8 sun, 16 shadow, 32 finish here (tone map, sRGB)
uniform vec3 uAmbientSky;
uniform vec3 uAmbientGround;
uniform vec3 uSunDir;
uniform vec3 uSunColor;
uniform int uPointCount;
uniform vec4 uPointPos[8];
uniform vec4 uPointColor[8];
uniform vec4 uPointDir[8];
uniform vec3 uEye;
uniform vec2 uFogRange;
uniform vec3 uSkyZenith;
uniform vec3 uSkyHorizon;
uniform vec3 uSkyGround;
uniform vec4 uShadowParams;  // texel size, normal offset (m), filter radius (texels), fade start (m)
uniform float uExposure;
out vec4 fragColor;
float ShadowTap(vec3 p, vec2 offset) {
    return texture(uShadowMap, vec3(p.xy + offset * uShadowParams.x, p.z));
}
float Shadow(vec3 n) {
    // Pushed out along the normal by about a texel, so faces do not shadow themselves.
    vec4 s = uLightViewProj * vec4(vWorld + n * uShadowParams.y, 1.0);
    vec3 p = s.xyz / s.w * 0.5 + 0.5;
    if (p.x < 0.0 || p.x > 1.0 || p.y < 0.0 || p.y > 1.0 || p.z > 1.0) return 1.0;
    p.z -= 0.0008;
    // Five filtered taps (each blends four depth tests): soft edges at little cost.
    float r = uShadowParams.z;
    float lit = ShadowTap(p, vec2(0.0)) * 2.0 + ShadowTap(p, vec2(r, r * 0.4)) + ShadowTap(p, vec2(-r, -r * 0.4)) +
                ShadowTap(p, vec2(-r * 0.4, r)) + ShadowTap(p, vec2(r * 0.4, -r));
    lit /= 6.0;
    // Fades out towards the far edge of the shadowed range rather than stopping at a line.
    float fade = clamp((length(vWorld - uEye) - uShadowParams.w) / (uShadowParams.w * 0.25), 0.0, 1.0);
    return mix(lit, 1.0, fade);
}
void main() {
    vec4 base = vColor;
    if ((uFlags & 1) != 0) base *= texture(uTex, vUv);
    if (base.a <= 0.003) discard;
    // Colours are authored as they look on screen (sRGB); light adds up in linear space.
    vec3 albedo = ToLinear(base.rgb);
    vec3 color = albedo;
    vec3 sunTint = uSunColor * 0.08;
    if ((uFlags & 2) == 0) {
        vec3 n = normalize(vNormal);
        if (!gl_FrontFacing) n = -n;
        // Sky light from above, bounce light from the ground below.
        vec3 light = mix(uAmbientGround, uAmbientSky, n.y * 0.5 + 0.5);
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
        color = albedo * light;
    }
    color += ToLinear(vEmission) * 2.0;
    if ((uFlags & 4) != 0) {
        vec3 toFrag = vWorld - uEye;
        float dist = length(toFrag);
        vec3 d = toFrag / max(dist, 1e-4);
        // The fog is the sky at the horizon in that direction, so distant buildings melt into it.
        vec3 fog = SkyColor(normalize(vec3(d.x, 0.0, d.z) + vec3(0.0, 0.02, 0.0)), uSkyZenith, uSkyHorizon,
                            uSkyGround, uSunDir, sunTint);
        float f = clamp((dist - uFogRange.x) / max(uFogRange.y - uFogRange.x, 1e-4), 0.0, 1.0);
        color = mix(color, fog, f * f * (3.0 - 2.0 * f));
    }
    if ((uFlags & 32) != 0) color = ToSrgb(ToneMap(color * uExposure));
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

// The gradient sky with the sun's disc and bands of cloud; "_Rotation" turns the clouds
// about the vertical. The sun stays where the scene's sun light is.
const char* const kSkyFs = R"(in vec2 vNdc;
uniform mat4 uInvViewProj;
uniform float uRotation;
uniform vec3 uSkyZenith;
uniform vec3 uSkyHorizon;
uniform vec3 uSkyGround;
uniform vec3 uSunDir;
uniform vec3 uSunColor;
out vec4 fragColor;
void main() {
    vec4 far = uInvViewProj * vec4(vNdc, 1.0, 1.0);
    vec4 near = uInvViewProj * vec4(vNdc, -1.0, 1.0);
    vec3 d = normalize(far.xyz / far.w - near.xyz / near.w);
    vec3 sunTint = uSunColor * 0.08;
    vec3 sky = SkyColor(d, uSkyZenith, uSkyHorizon, uSkyGround, uSunDir, sunTint);
    float c = cos(uRotation), s = sin(uRotation);
    vec3 r = vec3(c * d.x - s * d.z, d.y, s * d.x + c * d.z);
    float az = atan(r.z, r.x);
    float h = d.y;
    float cloud = smoothstep(0.55, 1.0, sin(az * 7.0) * 0.5 + 0.5) * smoothstep(0.02, 0.12, h) *
                  (1.0 - smoothstep(0.25, 0.5, h));
    sky = mix(sky, uSkyHorizon * 1.25 + sunTint * 0.3, cloud * 0.6);
    sky += uSunColor * smoothstep(0.9995, 0.9998, dot(d, uSunDir)) * 4.0;
    fragColor = vec4(sky, 1.0);
}
)";

const char* const kShadowVs = R"(layout(location = 0) in vec3 aPos;
layout(location = 3) in mat4 aModel;
uniform mat4 uLightViewProj;
void main() { gl_Position = uLightViewProj * aModel * vec4(aPos, 1.0); }
)";

const char* const kShadowFs = R"(void main() {}
)";

const char* const kFullScreenVs = R"(out vec2 vUv;
void main() {
    vec2 p = vec2((gl_VertexID << 1) & 2, gl_VertexID & 2) * 2.0 - 1.0;
    vUv = p * 0.5 + 0.5;
    gl_Position = vec4(p, 0.0, 1.0);
}
)";

// The lit scene (linear light, any brightness) to the screen: exposure, the filmic curve,
// and sRGB, by the framebuffer itself when it is an sRGB one, else here.
const char* const kToneMapFs = R"(in vec2 vUv;
uniform sampler2D uScene;
uniform float uExposure;
uniform int uEncode;
out vec4 fragColor;
void main() {
    vec3 c = ToneMap(texture(uScene, vUv).rgb * uExposure);
    fragColor = vec4(uEncode != 0 ? ToSrgb(c) : c, 1.0);
}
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
    const char* parts[3] = {Prefix(dialect), type == GL_FRAGMENT_SHADER ? kCommonFs : "", body};
    glShaderSource(s, 3, parts, nullptr);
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
const Source kToneMap{"tone map", kFullScreenVs, kToneMapFs};
const Source* const kAll[] = {&kMesh, &kSky, &kShadow, &kUi, &kToneMap};

}  // namespace GlShaders
