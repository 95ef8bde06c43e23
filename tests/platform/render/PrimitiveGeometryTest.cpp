// The built-in meshes face outward and fill the bounds renderers report; triangles from
// scene data skip what is broken instead of reading past the vertex list.
#include <gtest/gtest.h>

#include <glm/geometric.hpp>

#include "platform/render/PrimitiveGeometry.h"

namespace {

struct PrimitiveCase {
    const char* name;
    PrimitiveMesh mesh;
    glm::vec3 min, max;
};
void PrintTo(const PrimitiveCase& c, std::ostream* os) {
    *os << c.name;
}

class Primitive : public ::testing::TestWithParam<PrimitiveCase> {};

TEST_P(Primitive, FacesOutwardWithItsNormalsAndFillsItsBounds) {
    const PrimitiveCase& c = GetParam();
    const MeshData m = PrimitiveGeometry::Build(c.mesh);
    ASSERT_FALSE(m.indices.empty());
    ASSERT_EQ(m.indices.size() % 3, 0u);
    glm::vec3 lo(1e9f), hi(-1e9f);
    for (const MeshVertex& v : m.vertices) {
        lo = glm::min(lo, v.position);
        hi = glm::max(hi, v.position);
        EXPECT_NEAR(glm::length(v.normal), 1.0f, 1e-4f);
    }
    for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(lo[k], c.min[k], 1e-4f) << c.name << " axis " << k;
        EXPECT_NEAR(hi[k], c.max[k], 1e-4f) << c.name << " axis " << k;
    }
    for (size_t i = 0; i < m.indices.size(); i += 3) {
        const MeshVertex &a = m.vertices[m.indices[i]], &b = m.vertices[m.indices[i + 1]],
                         &d = m.vertices[m.indices[i + 2]];
        const glm::vec3 face = glm::cross(b.position - a.position, d.position - a.position);
        if (glm::length(face) < 1e-7f) continue;  // a pole's sliver
        // The winding agrees with the vertex normals: both point out of the surface.
        EXPECT_GT(glm::dot(face, a.normal + b.normal + d.normal), 0.0f) << c.name << " triangle " << i / 3;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Meshes, Primitive,
    ::testing::Values(PrimitiveCase{"Box", PrimitiveMesh::Box, glm::vec3(-0.5f), glm::vec3(0.5f)},
                      PrimitiveCase{"Sphere", PrimitiveMesh::Sphere, glm::vec3(-0.5f), glm::vec3(0.5f)},
                      PrimitiveCase{"Cylinder", PrimitiveMesh::Cylinder, {-0.5f, -1, -0.5f}, {0.5f, 1, 0.5f}},
                      PrimitiveCase{"Capsule", PrimitiveMesh::Capsule, {-0.5f, -1, -0.5f}, {0.5f, 1, 0.5f}},
                      PrimitiveCase{"Plane", PrimitiveMesh::Plane, {-5, 0, -5}, {5, 0, 5}},
                      PrimitiveCase{"Quad", PrimitiveMesh::Quad, {-0.5f, -0.5f, 0}, {0.5f, 0.5f, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PrimitiveTriangles, SceneTrianglesKeepTheirWindingAndSkipBrokenIndices) {
    const std::vector<glm::vec3> verts{{0, 0, 0}, {0, 0, 1}, {1, 0, 0}, {2, 0, 2}};
    // One good upward triangle, one index past the end, one negative, one degenerate, one left over.
    const std::vector<int> idx{0, 1, 2, 0, 1, 9, -1, 1, 2, 0, 0, 1, 2, 3};
    const MeshData m = PrimitiveGeometry::FromTriangles(verts, idx);
    ASSERT_EQ(m.indices.size(), 3u);
    EXPECT_GT(m.vertices[0].normal.y, 0.99f) << "cross(b - a, c - a) points up";
}

}  // namespace
