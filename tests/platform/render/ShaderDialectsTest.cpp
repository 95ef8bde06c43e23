// Every shader program compiles and links in both dialects the game targets: desktop
// GLSL 3.30 core, and GLSL ES 3.00 in an OpenGL ES 3.0 context (what WebGL 2 runs).
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "platform/render/EglContext.h"
#include "platform/render/GlShaders.h"

namespace {

struct DialectCase {
    const char* name;
    EglContext::Api api;
    GlShaders::Dialect dialect;
};

class ShaderDialects : public ::testing::TestWithParam<DialectCase> {};

TEST_P(ShaderDialects, EveryProgramCompilesAndLinks) {
    const DialectCase c = GetParam();
    EglContext::PrepareDriverForSanitizers();
    std::string error;
    auto context = EglContext::Create(error, c.api);
    if (!context) GTEST_SKIP() << "no " << c.name << " context here: " << error;
    for (const GlShaders::Source* source : GlShaders::kAll) {
        std::string why;
        const unsigned program = GlShaders::Link(c.dialect, *source, why);
        EXPECT_NE(program, 0u) << source->name << " in " << c.name << ": " << why;
    }
    // Every variant of the lit mesh program a draw can ask for, each once.
    std::set<unsigned> variants;
    for (unsigned features = 0; features < GlShaders::kMeshFeatureCount; ++features)
        variants.insert(GlShaders::CanonicalMeshFeatures(features));
    for (unsigned features : variants) {
        std::string why;
        const unsigned program = GlShaders::LinkMesh(c.dialect, features, why);
        EXPECT_NE(program, 0u) << "mesh variant\n"
                               << GlShaders::MeshDefines(features) << "in " << c.name << ": " << why;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Dialects, ShaderDialects,
    ::testing::Values(DialectCase{"Core330", EglContext::Api::DesktopCore33, GlShaders::Dialect::Core330},
                      DialectCase{"Es300", EglContext::Api::Es30, GlShaders::Dialect::Es300}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
