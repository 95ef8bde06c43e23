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
// The depth pre-pass computes the same position in the same way, so depths match exactly.
invariant gl_Position;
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
// sRGB's curve from square roots, within a quarter of an 8-bit step of the exact power, which
// costs a software rasteriser several times as much for every pixel it finishes.
vec3 ToSrgb(vec3 c) {
    c = clamp(c, 0.0, 1.0);
    vec3 s1 = sqrt(c), s2 = sqrt(s1), s3 = sqrt(s2);
    vec3 curve = 0.662002687 * s1 + 0.684122060 * s2 - 0.323583601 * s3 - 0.0225411470 * c;
    return mix(c * 12.92, curve, step(vec3(0.0031308), c));
}
// A filmic curve: a toe that keeps shadows coloured and a shoulder that rolls highlights off.
vec3 ToneMap(vec3 x) {
    return clamp((x * (2.51 * x + 0.03)) / (x * (2.43 * x + 0.59) + 0.14), 0.0, 1.0);
}
// Linear light as the screen shows it: exposed, tone-mapped and sRGB-encoded where it is shaded,
// so no floating-point buffer or full-screen pass is needed; blending then works on screen values.
vec3 Finish(vec3 linear, float exposure) { return ToSrgb(ToneMap(linear * exposure)); }
// The sky along a direction: ground below the horizon, horizon to zenith above, and the
// sun's glow around its direction. Colours are linear.
vec3 SkyColor(vec3 d, vec3 zenith, vec3 horizon, vec3 ground, vec3 sunDir, vec3 sunTint) {
    float h = d.y;
    vec3 sky = h >= 0.0 ? mix(horizon, zenith, pow(min(h, 1.0), 0.55)) : mix(horizon, ground, min(-h * 5.0, 1.0));
    // The glow's powers by squaring: the same values as pow(), for a few multiplies.
    float s2 = max(dot(d, sunDir), 0.0);
    s2 *= s2;
    float s4 = s2 * s2, s6 = s4 * s2, s64 = s4 * s4;
    s64 *= s64;
    s64 *= s64;
    s64 *= s64;
    return sky + sunTint * (s6 * 0.25 + s64 * 0.6);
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
uniform int uFlags;  // 1 textured, 2 unlit, 4 fog, 8 sun, 16 shadow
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
    fragColor = vec4(Finish(color, uExposure), base.a);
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
uniform float uExposure;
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
    fragColor = vec4(Finish(sky, uExposure), 1.0);
}
)";

const char* const kShadowVs = R"(layout(location = 0) in vec3 aPos;
layout(location = 3) in mat4 aModel;
uniform mat4 uLightViewProj;
void main() { gl_Position = uLightViewProj * aModel * vec4(aPos, 1.0); }
)";

const char* const kShadowFs = R"(void main() {}
)";

// The camera's depth of opaque meshes, before they are shaded: each pixel is then shaded once.
const char* const kDepthVs = R"(layout(location = 0) in vec3 aPos;
layout(location = 3) in mat4 aModel;
uniform mat4 uViewProj;
invariant gl_Position;
void main() {
    vec4 world = aModel * vec4(aPos, 1.0);
    gl_Position = uViewProj * world;
}
)";

const char* const kFullScreenVs = R"(out vec2 vUv;
void main() {
    vec2 p = vec2((gl_VertexID << 1) & 2, gl_VertexID & 2) * 2.0 - 1.0;
    vUv = p * 0.5 + 0.5;
    gl_Position = vec4(p, 0.0, 1.0);
}
)";

// The finished scene picture onto the screen: stretched to the framebuffer when it was drawn
// smaller, and with its edges smoothed when asked. The smoothing finds where brightness
// changes sharply across a pixel and blends along that edge, the way multisampling would,
// for the price of a few reads of a picture that is already there.
const char* const kPresentFs = R"(in vec2 vUv;
uniform sampler2D uScene;
uniform vec2 uTexel;  // one texel of the scene picture, in its coordinates
uniform int uSmooth;
out vec4 fragColor;
float Luma(vec3 c) { return dot(c, vec3(0.299, 0.587, 0.114)); }
void main() {
    vec3 c = texture(uScene, vUv).rgb;
    if (uSmooth == 0) {
        fragColor = vec4(c, 1.0);
        return;
    }
    // Each corner read falls between four texels, so four reads see the whole neighbourhood.
    float nw = Luma(texture(uScene, vUv + vec2(-0.5, 0.5) * uTexel).rgb);
    float ne = Luma(texture(uScene, vUv + vec2(0.5, 0.5) * uTexel).rgb);
    float sw = Luma(texture(uScene, vUv + vec2(-0.5, -0.5) * uTexel).rgb);
    float se = Luma(texture(uScene, vUv + vec2(0.5, -0.5) * uTexel).rgb);
    float m = Luma(c);
    float lo = min(m, min(min(nw, ne), min(sw, se)));
    float hi = max(m, max(max(nw, ne), max(sw, se)));
    // Flat areas and faint texture keep their pixel as it is.
    if (hi - lo < max(0.04, hi * 0.12)) {
        fragColor = vec4(c, 1.0);
        return;
    }
    // Across the edge the brightness changes most; blur along it, further the sharper it runs.
    vec2 dir = vec2((sw + se) - (nw + ne), (nw + sw) - (ne + se));
    float bias = max((nw + ne + sw + se) * 0.03125, 0.0078125);
    dir = clamp(dir / (min(abs(dir.x), abs(dir.y)) + bias), vec2(-8.0), vec2(8.0)) * uTexel;
    vec3 near = 0.5 * (texture(uScene, vUv - dir * (1.0 / 6.0)).rgb + texture(uScene, vUv + dir * (1.0 / 6.0)).rgb);
    vec3 far = near * 0.5 + 0.25 * (texture(uScene, vUv - dir * 0.5).rgb + texture(uScene, vUv + dir * 0.5).rgb);
    // The longer blur is kept only where it stays inside the neighbourhood's range.
    float lf = Luma(far);
    fragColor = vec4(lf < lo || lf > hi ? near : far, 1.0);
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
const Source kDepth{"depth", kDepthVs, kShadowFs};
const Source kUi{"ui", kUiVs, kUiFs};
const Source kPresent{"present", kFullScreenVs, kPresentFs};
const Source* const kAll[] = {&kMesh, &kSky, &kShadow, &kDepth, &kUi, &kPresent};

}  // namespace GlShaders
