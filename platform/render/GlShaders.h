// The renderer's shader programs as source text, and their compiling and linking in
// either of the two GLSL dialects the game targets (desktop 3.30 core, ES 3.00).
#pragma once
#include <string>

namespace GlShaders {

enum class Dialect { Core330, Es300 };
// The dialect of the GL this build draws with: ES 3.00 for the browser's WebGL 2.
#ifdef __EMSCRIPTEN__
inline constexpr Dialect kBuildDialect = Dialect::Es300;
#else
inline constexpr Dialect kBuildDialect = Dialect::Core330;
#endif

// One program's two stages, without the version line (the dialect's prefix adds it), and the
// defines that pick a variant of them.
struct Source {
    const char* name;
    const char* vertex;
    const char* fragment;
    const char* defines;
};

// Lit, fogged, shadowed instanced meshes with metal-rough materials, as variants that each
// draw pays only for what it uses (LinkMesh); kMesh itself is the one with every feature off.
extern const Source kMesh;
extern const Source kSky;      // the sky behind everything
extern const Source kShadow;   // depth only, from the sun
extern const Source kDepth;    // depth only, from the camera (the pre-pass)
extern const Source kUi;       // textured, coloured 2D triangles
extern const Source kPresent;  // the finished scene picture to the screen, scaled and smoothed
extern const Source* const kAll[6];

// The lit mesh program's features, combined as bits.
enum MeshFeature : unsigned {
    kMeshMapped = 1,    // metal-rough, normal and emissive textures
    kMeshTextured = 2,  // base colour texture
    kMeshUnlit = 4,
    kMeshFog = 8,
    kMeshSun = 16,
    kMeshShadow = 32,
};
inline constexpr unsigned kMeshFeatureCount = 64;
// The same features with those that cannot apply dropped (no maps when unlit, no shadow
// without the sun), so equivalent draws share one program.
unsigned CanonicalMeshFeatures(unsigned features);
std::string MeshDefines(unsigned features);
// The linked mesh program with those features, or 0 with the reason in error.
unsigned LinkMesh(Dialect dialect, unsigned features, std::string& error);

const char* Prefix(Dialect dialect);
// The linked program, or 0 with the compiler's or linker's words in error.
unsigned Link(Dialect dialect, const Source& source, std::string& error);

}  // namespace GlShaders
