// The renderer's shaders, written once for both GLSL 3.30 core and GLSL ES 3.00: each
// body follows a prefix that names the dialect, so a WebGL 2 build compiles the same text.
#include "platform/render/GlShaders.h"

#include <epoxy/gl.h>

#include <string>

namespace GlShaders {

// The prefix decides the dialect; ES also wants every float and sampler's precision.
const char* Prefix(Dialect dialect) {
    // GLSL ES accepts a version line only as the very first line of the source, so this string has
    // to come before any other. The ES fragment stage has no default precision for float, and
    // sampler2DShadow has none in either stage, so shaders that use them would not compile without
    // these lines.
    return dialect == Dialect::Core330 ? "#version 330 core\n"
                                       : "#version 300 es\n"
                                         "precision highp float;\n"
                                         "precision highp int;\n"
                                         "precision highp sampler2D;\n"
                                         "precision highp sampler2DShadow;\n";
}

namespace {
// aModel fills locations 3 to 6, a column each, which is why the colour starts at 7. For a scale
// of 2 along x, the normal's x is divided by 4 and multiplied by 2, so it ends at half, as an
// inverse transpose gives; its length is put right by the normalize in kMeshFs. aUvTransform
// scales by xy and then shifts by zw: a u of 0.25 with scale 2 and shift 0.5 becomes 1.0. The
// roughness floor of 0.045 keeps the highlight's divisor in Reflected above zero. MAPPED has to be
// defined for both stages or for neither, since vTangent passes between them.
const char* const kMeshVs = R"(layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aUv;
// Per instance: placement, colour, emission, texture placement and surface.
layout(location = 3) in mat4 aModel;
layout(location = 7) in vec4 aColor;
layout(location = 8) in vec4 aEmission;
layout(location = 9) in vec4 aUvTransform;
layout(location = 10) in vec4 aSurface;  // metallic, roughness, normal map scale, specular share
layout(location = 11) in vec4 aTangent;  // xyz along the texture's u, w the side v runs to
uniform mat4 uViewProj;
// The depth pre-pass computes the same position in the same way, so depths match exactly.
invariant gl_Position;
out vec3 vWorld;
out vec3 vNormal;
out vec2 vUv;
flat out vec4 vColor;
flat out vec3 vEmission;
flat out vec4 vSurface;
#ifdef MAPPED
out vec4 vTangent;
#endif
void main() {
    vec4 world = aModel * vec4(aPos, 1.0);
    vWorld = world.xyz;
    // Placements are rotations and scales: dividing by the squared scale is the inverse transpose.
    mat3 m = mat3(aModel);
    vNormal = m * (aNormal / vec3(dot(m[0], m[0]), dot(m[1], m[1]), dot(m[2], m[2])));
    vUv = aUv * aUvTransform.xy + aUvTransform.zw;
    // Colours are authored as they look on screen (sRGB); light adds up in linear space. A copy's
    // colours are the same at every corner, so they are converted here, once, not for each pixel.
    vColor = vec4(pow(max(aColor.rgb, vec3(0.0)), vec3(2.2)), aColor.a);
    vEmission = pow(max(aEmission.rgb, vec3(0.0)), vec3(2.2)) * 2.0;
    vSurface = vec4(clamp(aSurface.x, 0.0, 1.0), clamp(aSurface.y, 0.045, 1.0), aSurface.z, clamp(aSurface.w, 0.0, 1.0));
#ifdef MAPPED
    // Tangents follow the surface as drawn; a mirrored placement swaps the side v runs to.
    float handed = dot(cross(m[0], m[1]), m[2]) < 0.0 ? -1.0 : 1.0;
    vTangent = vec4(m * aTangent.xyz, aTangent.w * handed);
#endif
    gl_Position = uViewProj * world;
}
)";

// Shared by every fragment stage: colour spaces, the filmic curve and the sky's colours,
// so that fog, ambient light and the sky itself agree.
const char* const kCommonFs = R"(
// sRGB texels to linear light: a cubic within half an 8-bit step of the exact curve, a few
// multiplies where a power would cost a software rasteriser a logarithm and an exponential.
vec3 TexelToLinear(vec3 c) { return c * (c * (c * 0.305306011 + 0.682171111) + 0.012522878); }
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

// UNLIT skips the lighting only: emission, fog and Finish still apply. SHADOW is read inside the
// SUN block, so alone it changes nothing. uPointCount must not exceed 4, the size of the light
// arrays. A point light's w is its range: with 10, a surface 5 away gets 0.5 squared, a quarter,
// and at 10 nothing. No cosine lies below -1, so a uPointDir.w of -1.5 or less marks a light
// without a cone. Shadows fade over a quarter of their start distance: from 80 m they are half
// gone at 90 and fully gone at 100.
const char* const kMeshFs = R"(in vec3 vWorld;
in vec3 vNormal;
in vec2 vUv;
flat in vec4 vColor;
flat in vec3 vEmission;
flat in vec4 vSurface;
#ifdef MAPPED
in vec4 vTangent;
uniform sampler2D uMetalRough;  // roughness in green, metallic in blue
uniform sampler2D uNormalMap;   // tangent space, +z out of the surface
uniform sampler2D uEmissiveMap;
#endif
// What a draw needs is chosen by defines, not by uniform switches: a software rasteriser
// runs both sides of a branch for every pixel, so a switched-off feature would still cost.
//   TEXTURED base colour from a texture  UNLIT colour as it is  FOG distance fog
//   SUN the sun's light  SHADOW the sun's shadow map  MAPPED metal-rough, normal, emissive maps
uniform sampler2D uTex;
uniform sampler2DShadow uShadowMap;
uniform mat4 uLightViewProj;
uniform vec3 uAmbientSky;
uniform vec3 uAmbientGround;
uniform vec3 uSunDir;
uniform vec3 uSunColor;
// The lights that reach this draw's copies, and only those: most draws get none.
uniform int uPointCount;
uniform vec4 uPointPos[4];
uniform vec4 uPointColor[4];
uniform vec4 uPointDir[4];
uniform vec3 uEye;
uniform vec3 uFogRange;  // start, 1 / (end - start)
uniform vec3 uFogColor;  // the sky at the horizon, without the sun's glow
uniform vec3 uSunGlow;   // the glow's colour where the fog faces the sun
uniform vec3 uSkyZenith;
uniform vec3 uSkyHorizon;
uniform vec4 uShadowParams;  // texel size, normal offset (m), filter radius (texels), fade start (m)
uniform float uExposure;
out vec4 fragColor;
float ShadowTap(vec3 p, vec2 offset) {
    return texture(uShadowMap, vec3(p.xy + offset * uShadowParams.x, p.z));
}
float Shadow(vec3 n, float dist) {
    // Pushed out along the normal by about a texel, so faces do not shadow themselves.
    vec4 s = uLightViewProj * vec4(vWorld + n * uShadowParams.y, 1.0);
    vec3 p = s.xyz * 0.5 + 0.5;  // an orthographic sun: w is 1
    if (p.x < 0.0 || p.x > 1.0 || p.y < 0.0 || p.y > 1.0 || p.z > 1.0) return 1.0;
    p.z -= 0.0008;
    // Three filtered taps (each blends four depth tests) round the point: soft edges, cheaply.
    float r = uShadowParams.z;
    float lit = (ShadowTap(p, vec2(-r, -r * 0.5)) + ShadowTap(p, vec2(r, -r * 0.5)) + ShadowTap(p, vec2(0.0, r))) *
                (1.0 / 3.0);
    // Fades out towards the far edge of the shadowed range rather than stopping at a line.
    float fade = clamp((dist - uShadowParams.w) / (uShadowParams.w * 0.25), 0.0, 1.0);
    return mix(lit, 1.0, fade);
}
// Light that reaches the eye from a direction l: the diffuse part and a microfacet highlight
// (GGX distribution with a combined visibility and Fresnel term that needs no powers), scaled
// so a white matte surface facing a light of 1 returns 1, as the ambient light does.
vec3 Reflected(vec3 n, vec3 v, vec3 l, vec3 diffuse, vec3 f0, float a2, float rough) {
    float nl = max(dot(n, l), 0.0);
    vec3 h = normalize(l + v);
    float nh = max(dot(n, h), 0.0);
    float lh = max(dot(l, h), 0.1);
    float d = nh * nh * (a2 - 1.0) + 1.0;
    float spec = min(a2 / (4.0 * d * d * lh * lh * (rough + 0.5)), 64.0);
    return (diffuse + f0 * spec) * nl;
}
// What the sky and ground give a surface by reflection, for its roughness and viewing angle
// (a fitted curve of the split-sum integral, with the fifth power by squaring).
vec3 EnvironmentShare(vec3 f0, float rough, float nv) {
    vec4 r = rough * vec4(-1.0, -0.0275, -0.572, 0.022) + vec4(1.0, 0.0425, 1.04, -0.04);
    float x = 1.0 - nv, x2 = x * x;
    float a004 = min(r.x * r.x, x2 * x2 * x) * r.x + r.y;
    vec2 ab = vec2(-1.04, 1.04) * a004 + r.zw;
    return f0 * ab.x + ab.y;
}
void main() {
    vec4 base = vColor;
#ifdef TEXTURED
    vec4 t = texture(uTex, vUv);
    base *= vec4(TexelToLinear(t.rgb), t.a);
    if (base.a <= 0.003) discard;
#endif
    vec3 toFrag = vWorld - uEye;
    float dist = length(toFrag);
    vec3 emission = vEmission;
#ifdef MAPPED
    vec4 mr = texture(uMetalRough, vUv);
    float metallic = vSurface.x * mr.b;
    float rough = max(vSurface.y * mr.g, 0.045);
    emission *= TexelToLinear(texture(uEmissiveMap, vUv).rgb);
#else
    float metallic = vSurface.x;
    float rough = vSurface.y;
#endif
    vec3 color = base.rgb;
#ifndef UNLIT
    {
        vec3 n = normalize(vNormal);
        if (!gl_FrontFacing) n = -n;
#ifdef MAPPED
        // The map's normal in the frame of the surface's tangent, its other tangent and its normal.
        vec3 t = vTangent.xyz - n * dot(n, vTangent.xyz);
        t *= inversesqrt(max(dot(t, t), 1e-12));
        vec3 b = cross(n, t) * (vTangent.w < 0.0 ? -1.0 : 1.0);
        vec3 m = texture(uNormalMap, vUv).xyz * 2.0 - 1.0;
        m.xy *= vSurface.z;
        n = normalize(t * m.x + b * m.y + n * max(m.z, 0.0));
#endif
        vec3 v = -toFrag / max(dist, 1e-4);
        float nv = max(dot(n, v), 0.0);
        vec3 diffuse = base.rgb * (1.0 - metallic);
        // Model materials reflect as metal-rough materials do (4 % for non-metals); plain scene
        // paint is matte unless it is given a gloss or metal of its own.
        vec3 f0 = mix(vec3(0.04), base.rgb, metallic) * max(vSurface.w, metallic);
        float a = rough * rough, a2 = a * a;
        // Sky light from above, bounce light from the ground below; the sky's colours mirrored
        // in the surface, blurred towards that light the rougher it is.
        vec3 ambient = mix(uAmbientGround, uAmbientSky, n.y * 0.5 + 0.5);
        vec3 r = reflect(-v, n);
        vec3 mirrored = r.y > 0.0 ? mix(uSkyHorizon, uSkyZenith, r.y) : uAmbientGround;
        vec3 env = mix(mirrored, mix(uAmbientGround, uAmbientSky, r.y * 0.5 + 0.5), rough);
        color = diffuse * ambient + env * EnvironmentShare(f0, rough, nv) * max(vSurface.w, metallic);
#ifdef SUN
#ifdef SHADOW
        float lit = Shadow(n, dist);
#else
        float lit = 1.0;
#endif
        color += Reflected(n, v, uSunDir, diffuse, f0, a2, rough) * uSunColor * lit;
#endif
        for (int i = 0; i < uPointCount; ++i) {
            vec3 toLight = uPointPos[i].xyz - vWorld;
            float d = length(toLight);
            vec3 l = toLight / max(d, 1e-4);
            float fall = clamp(1.0 - d / uPointPos[i].w, 0.0, 1.0);
            fall *= fall;
            if (uPointDir[i].w > -1.5) {
                float c = dot(-l, uPointDir[i].xyz);
                fall *= smoothstep(uPointDir[i].w, uPointDir[i].w + 0.05, c);
            }
            color += Reflected(n, v, l, diffuse, f0, a2, rough) * uPointColor[i].rgb * fall;
        }
    }
#endif
    color += emission;
#ifdef FOG
    {
        float f = clamp((dist - uFogRange.x) * uFogRange.y, 0.0, 1.0);
        // The fog is the sky at the horizon in that direction, glowing towards the sun, so distant
        // buildings melt into the sky behind them.
        vec2 flat2 = toFrag.xz * inversesqrt(max(dot(toFrag.xz, toFrag.xz), 1e-8));
        float s2 = max(dot(flat2, uSunDir.xz) + 0.02 * uSunDir.y, 0.0);
        s2 *= s2;
        float s4 = s2 * s2, s6 = s4 * s2, s64 = s4 * s4;
        s64 *= s64;
        s64 *= s64;
        s64 *= s64;
        vec3 fog = uFogColor + uSunGlow * (s6 * 0.25 + s64 * 0.6);
        color = mix(color, fog, f * f * (3.0 - 2.0 * f));
    }
#endif
    fragColor = vec4(Finish(color, uExposure), base.a);
}
)";

// Three vertices without attributes make one triangle that covers the screen: gl_VertexID 0, 1 and
// 2 give (-1, -1), (3, -1) and (-1, 3), and clipping cuts off what sticks out. A single triangle
// has no diagonal seam where pixels would be shaded twice. With z equal to w the depth comes out
// as 1, the value a depth buffer is normally cleared to, so the depth test has to let equal depths
// pass or no sky would appear. The core profile still needs a vertex array bound for the draw,
// even though nothing is read from it.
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

// Positions and placements keep the locations they have in kMeshVs, so one vertex layout serves
// both programs. No invariant is needed here: Shadow compares these depths with a bias of 0.0008,
// not for equality.
const char* const kShadowVs = R"(layout(location = 0) in vec3 aPos;
layout(location = 3) in mat4 aModel;
uniform mat4 uLightViewProj;
void main() { gl_Position = uLightViewProj * aModel * vec4(aPos, 1.0); }
)";

// Writes no colour; the depth comes from rasterising alone. It serves both depth-only programs,
// kShadow and kDepth. As it reads no texture and never discards, a mesh drawn with it covers its
// whole triangles, including texels that kMeshFs would drop for their alpha.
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

// The texture coordinates run past the screen along with the triangle: the corner at (3, -1) gets
// (2, 0) and the one at (-1, 3) gets (0, 2). Across the visible part they therefore go exactly
// from 0 to 1, with (0, 0) at the bottom left, where GL textures start.
const char* const kFullScreenVs = R"(out vec2 vUv;
void main() {
    vec2 p = vec2((gl_VertexID << 1) & 2, gl_VertexID & 2) * 2.0 - 1.0;
    vUv = p * 0.5 + 0.5;
    gl_Position = vec4(p, 0.0, 1.0);
}
)";

// The finished scene picture onto the screen: stretched to the framebuffer when it was drawn
// smaller, and with its edges smoothed when asked. The smoothing finds where brightness
// changes sharply across a pixel and blends along that edge, the way multisampling would.
// A software rasteriser runs every branch for every pixel, so the smoothing is one fixed
// path: four unfiltered neighbours to find the edge, two filtered reads along it.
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
    ivec2 last = textureSize(uScene, 0) - 1;
    ivec2 p = clamp(ivec2(vUv / uTexel), ivec2(0), last);
    float n = Luma(texelFetch(uScene, min(p + ivec2(0, 1), last), 0).rgb);
    float s = Luma(texelFetch(uScene, max(p - ivec2(0, 1), ivec2(0)), 0).rgb);
    float e = Luma(texelFetch(uScene, min(p + ivec2(1, 0), last), 0).rgb);
    float w = Luma(texelFetch(uScene, max(p - ivec2(1, 0), ivec2(0)), 0).rgb);
    float m = Luma(c);
    float lo = min(m, min(min(n, s), min(e, w)));
    float hi = max(m, max(max(n, s), max(e, w)));
    // Along the edge: square to the way brightness changes, further the sharper it runs.
    vec2 dir = vec2(s - n, e - w);
    float bias = max((n + s + e + w) * 0.03125, 0.0078125);
    dir = clamp(dir / (min(abs(dir.x), abs(dir.y)) + bias), vec2(-4.0), vec2(4.0)) * uTexel;
    vec3 blur = 0.5 * (texture(uScene, vUv - dir * (1.0 / 6.0)).rgb + texture(uScene, vUv + dir * (1.0 / 6.0)).rgb);
    // Flat areas and faint texture keep their pixel as it is; a blur that leaves the
    // neighbourhood's range is not an edge's.
    float lb = Luma(blur);
    bool edge = hi - lo >= max(0.04, hi * 0.12) && lb >= lo && lb <= hi;
    fragColor = vec4(edge ? blur : c, 1.0);
}
)";

// Positions are in the units of uScreen with the origin at the bottom left and y upwards: on a
// 1920 by 1080 screen, (960, 270) lands at (0, -0.5). Only the ratio to uScreen counts, so the
// same layout stretches to a framebuffer of another size.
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

// The product goes out without Finish, so UI colours are screen values already and the scene's
// exposure does not touch them. Texture and vertex alpha multiply, 0.5 and 0.5 giving 0.25. A
// plain coloured shape needs a white texel to sample, as there is no untextured path.
const char* const kUiFs = R"(in vec2 vUv;
in vec4 vColor;
uniform sampler2D uTex;
out vec4 fragColor;
void main() { fragColor = vColor * texture(uTex, vUv); }
)";
// Builds one stage and returns its shader, which the caller then owns, or 0 with the driver's log
// in error. On success error is left as it was, so callers have to test the returned name and not
// the text.
unsigned Compile(Dialect dialect, GLenum type, const char* defines, const char* body, std::string& error) {
    const GLuint s = glCreateShader(type);
    // GL joins the four strings in this order: the version line first, then the defines, so that
    // the #ifdef lines in the body see them, then the helpers the fragment bodies call. The null
    // lengths below mean that each string must end in a zero, so none may be a null pointer.
    const char* parts[4] = {Prefix(dialect), defines, type == GL_FRAGMENT_SHADER ? kCommonFs : "", body};
    glShaderSource(s, 4, parts, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        // A longer log is cut to fit, and GL ends it with a zero either way, so it can be appended
        // as a string.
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

// Compiles both stages with the same defines, so that what the vertex stage puts out matches what
// the fragment stage takes in. The caller owns the returned program and has to delete it. When a
// stage fails, Compile has already filled error.
unsigned Link(Dialect dialect, const Source& source, std::string& error) {
    const GLuint v = Compile(dialect, GL_VERTEX_SHADER, source.defines, source.vertex, error);
    if (!v) return 0;
    const GLuint f = Compile(dialect, GL_FRAGMENT_SHADER, source.defines, source.fragment, error);
    if (!f) {
        // The vertex stage did compile, so it has to be released here or it would leak.
        glDeleteShader(v);
        return 0;
    }
    const GLuint p = glCreateProgram();
    glAttachShader(p, v);
    glAttachShader(p, f);
    glLinkProgram(p);
    // Attached shaders are only marked for deletion; GL frees them when the program goes, so
    // deleting the program later is all the cleanup left, whether or not the link worked.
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

// With empty defines every #ifdef feature is off, but UNLIT is off too, so this variant is still
// lit by the ambient and point lights.
const Source kMesh{"mesh", kMeshVs, kMeshFs, ""};
const Source kSky{"sky", kSkyVs, kSkyFs, ""};
const Source kShadow{"shadow", kShadowVs, kShadowFs, ""};
// kDepthVs and kMeshVs have to compute gl_Position by the same expressions from the same inputs.
// The invariant qualifier promises equal results only then, so a change to one must be made in the
// other, or the pre-pass depths stop matching the shaded meshes.
const Source kDepth{"depth", kDepthVs, kShadowFs, ""};
const Source kUi{"ui", kUiVs, kUiFs, ""};
const Source kPresent{"present", kFullScreenVs, kPresentFs, ""};
// The header declares this array with six entries, so adding a program here without changing the
// size there does not compile. The mesh appears only in its featureless form; its other variants
// come from LinkMesh.
const Source* const kAll[] = {&kMesh, &kSky, &kShadow, &kDepth, &kUi, &kPresent};

// Works on the bits alone, so it is cheap enough to form a lookup key. Unlit, mapped, sun and
// shadow together, 4 + 1 + 16 + 32 = 53, come down to 4, and shadow alone comes down to 0. Texture
// and fog survive, since unlit draws use them too.
unsigned CanonicalMeshFeatures(unsigned features) {
    // Drops bits that name no feature. This works as a mask only while the count is a power of
    // two: 64 - 1 is 63, the six low bits.
    features &= kMeshFeatureCount - 1;
    // Unlit colour takes no light, so no maps, sun or shadow either; no sun casts no shadow.
    if (features & kMeshUnlit) features &= ~(kMeshMapped | kMeshSun | kMeshShadow);
    if (!(features & kMeshSun)) features &= ~kMeshShadow;
    return features;
}

// Gives one line for each set bit: 10, which is textured and fog, yields "#define TEXTURED 1" and
// "#define FOG 1". The bits are taken as they come, so dropping features that cannot apply is left
// to the caller.
std::string MeshDefines(unsigned features) {
    // The order has to follow the MeshFeature bits, as the position of a name is its bit number. A
    // new feature needs its name here, a higher loop bound and a doubled kMeshFeatureCount.
    static const char* const kNames[] = {"MAPPED", "TEXTURED", "UNLIT", "FOG", "SUN", "SHADOW"};
    std::string defines;
    for (unsigned bit = 0; bit < 6; ++bit)
        if (features & (1u << bit)) defines += std::string("#define ") + kNames[bit] + " 1\n";
    return defines;
}

// Each call compiles and links a new program, even for features seen before. Sharing one between
// equivalent draws is up to the caller, who can key it by CanonicalMeshFeatures.
unsigned LinkMesh(Dialect dialect, unsigned features, std::string& error) {
    // Kept in a named variable because the Source below only points into its text, which has to
    // live until Link returns. GL copies the source strings, so nothing needs it afterwards.
    const std::string defines = MeshDefines(CanonicalMeshFeatures(features));
    const Source variant{kMesh.name, kMesh.vertex, kMesh.fragment, defines.c_str()};
    return Link(dialect, variant, error);
}

}  // namespace GlShaders
