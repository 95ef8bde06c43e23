// Built-in mesh generation.
#include "platform/render/PrimitiveGeometry.h"

#include <cmath>
#include <glm/geometric.hpp>

namespace {
// Builds vertex and index lists on the CPU for the built-in shapes and for raw triangle lists.
// Flat faces go through AddQuad, round ones through Lathe, which spins a profile about y, with
// AddDisc closing the cylinder's ends. Each helper appends at the current vertex count, so parts
// can be joined in one MeshData. Every path keeps the winding rule of MeshData, that cross(b - a,
// c - a) points outward.
constexpr float kPi = 3.14159265358979f;
constexpr int kSegments = 16;  // around sphere, cylinder and capsule: round enough at game distances
constexpr int kRings = 8;      // from pole to pole of a sphere

void AddQuad(MeshData& m, glm::vec3 a, glm::vec3 b, glm::vec3 c, glm::vec3 d, glm::vec3 n) {
    // a b c d go round the face; the winding is chosen so the face points along n.
    const auto base = static_cast<uint32_t>(m.vertices.size());
    m.vertices.push_back({a, n, {0, 0}});
    m.vertices.push_back({b, n, {1, 0}});
    m.vertices.push_back({c, n, {1, 1}});
    m.vertices.push_back({d, n, {0, 1}});
    // Callers may list corners in either direction. For Plane, b - a is (10, 0, 0) and c - a is
    // (10, 0, 10), so the cross product is (0, -100, 0), against the upward normal, and the
    // reversed order is used.
    const bool outward = glm::dot(glm::cross(b - a, c - a), n) >= 0.0f;
    if (outward) {
        m.indices.insert(m.indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
    } else {
        m.indices.insert(m.indices.end(), {base, base + 2, base + 1, base, base + 3, base + 2});
    }
}

MeshData Box() {
    MeshData m;
    const float h = 0.5f;
    // Six faces with four vertices of their own, 24 in all: sharing corners would force one normal
    // on three faces.
    for (int axis = 0; axis < 3; ++axis) {
        for (int sign = -1; sign <= 1; sign += 2) {
            glm::vec3 n(0.0f);
            n[axis] = static_cast<float>(sign);
            // The two axes across the face, in cyclic order: for y (1) they are z (2) and x (0).
            // Faces with sign -1 come out wound backwards, which AddQuad corrects.
            const int u = (axis + 1) % 3, v = (axis + 2) % 3;
            auto corner = [&](float su, float sv) {
                glm::vec3 p = n * h;
                p[u] = su * h;
                p[v] = sv * h;
                return p;
            };
            AddQuad(m, corner(-1, -1), corner(1, -1), corner(1, 1), corner(-1, 1), n);
        }
    }
    return m;
}

// A surface of revolution about y: profile points (radius, height) from bottom to top.
MeshData Lathe(const std::vector<glm::vec2>& profile, const std::vector<glm::vec2>& normals) {
    // Needs at least two profile points, as v divides by rows - 1, and one non-zero normal for
    // each.
    MeshData m;
    const int rows = static_cast<int>(profile.size());
    for (int r = 0; r < rows; ++r) {
        // The last column repeats the first one's position with u = 1 instead of 0; sharing it
        // would squeeze the whole texture backwards into the last segment. Each row thus has 17
        // vertices.
        for (int s = 0; s <= kSegments; ++s) {
            const float a = 2.0f * kPi * static_cast<float>(s) / kSegments;
            const float ca = std::cos(a), sa = std::sin(a);
            const glm::vec3 p(profile[r].x * ca, profile[r].y, profile[r].x * sa);
            const glm::vec3 n = glm::normalize(glm::vec3(normals[r].x * ca, normals[r].y, normals[r].x * sa));
            m.vertices.push_back(
                {p,
                 n,
                 {static_cast<float>(s) / kSegments, static_cast<float>(r) / static_cast<float>(rows - 1)}});
        }
    }
    const uint32_t stride = kSegments + 1;
    for (uint32_t r = 0; r + 1 < static_cast<uint32_t>(rows); ++r) {
        for (uint32_t s = 0; s < kSegments; ++s) {
            // a and b lie on row r, c and d right above them. The first cell has a = 0, b = 1, c =
            // 17, d = 18, giving triangles 0, 17, 1 and 1, 17, 18.
            const uint32_t a = r * stride + s, b = a + 1, c = a + stride, d = c + 1;
            // Going up the profile and round by rising angle, this winding faces outward.
            m.indices.insert(m.indices.end(), {a, c, b, b, c, d});
        }
    }
    return m;
}

void AddDisc(MeshData& m, float y, float radius, bool up) {
    const glm::vec3 n(0.0f, up ? 1.0f : -1.0f, 0.0f);
    const auto centre = static_cast<uint32_t>(m.vertices.size());
    // The rim gets its own vertices instead of the side wall's, because its normals point along y
    // rather than outward.
    m.vertices.push_back({{0, y, 0}, n, {0.5f, 0.5f}});
    for (int s = 0; s <= kSegments; ++s) {
        const float a = 2.0f * kPi * static_cast<float>(s) / kSegments;
        m.vertices.push_back({{radius * std::cos(a), y, radius * std::sin(a)},
                              n,
                              {0.5f + 0.5f * std::cos(a), 0.5f + 0.5f * std::sin(a)}});
    }
    for (uint32_t s = 0; s < kSegments; ++s) {
        const uint32_t a = centre + 1 + s, b = a + 1;
        // Rising angle turns from +x toward +z, which is clockwise seen from above, so the upper
        // face takes the rim points in reverse.
        if (up) {
            m.indices.insert(m.indices.end(), {centre, b, a});
        } else {
            m.indices.insert(m.indices.end(), {centre, a, b});
        }
    }
}

MeshData Sphere(float radius, float bottom, float top) {
    // A sphere split at its equator, the halves moved to `bottom` and `top`: a capsule
    // when they differ, a sphere when both are 0.
    std::vector<glm::vec2> profile, normals;
    for (int r = 0; r <= kRings; ++r) {
        const float phi = -kPi / 2 + kPi * static_cast<float>(r) / kRings;
        // The equator ring, r = 4, counts as the lower half. For the capsule the heights run from
        // -1 to -0.5, then from 0.5 to 1.
        const float y = radius * std::sin(phi) + (r <= kRings / 2 ? bottom : top);
        profile.push_back({radius * std::cos(phi), y});
        normals.push_back({std::cos(phi), std::sin(phi)});
        // A second equator ring at the upper height makes the capsule's wall straight; without it
        // the wall would lean in to the next, narrower ring.
        if (r == kRings / 2 && top != bottom) {
            profile.push_back({radius, top});
            normals.push_back({1.0f, 0.0f});
        }
    }
    return Lathe(profile, normals);
}

MeshData Cylinder() {
    // Lathe leaves both ends open; the discs below close them.
    MeshData m = Lathe({{0.5f, -1.0f}, {0.5f, 1.0f}}, {{1, 0}, {1, 0}});
    AddDisc(m, 1.0f, 0.5f, true);
    AddDisc(m, -1.0f, 0.5f, false);
    return m;
}

MeshData Plane() {
    MeshData m;
    AddQuad(m, {-5, 0, -5}, {5, 0, -5}, {5, 0, 5}, {-5, 0, 5}, {0, 1, 0});
    return m;
}

MeshData Quad() {
    MeshData m;
    AddQuad(m, {-0.5f, -0.5f, 0}, {0.5f, -0.5f, 0}, {0.5f, 0.5f, 0}, {-0.5f, 0.5f, 0}, {0, 0, -1});
    return m;
}
}  // namespace

MeshData PrimitiveGeometry::Build(PrimitiveMesh mesh) {
    switch (mesh) {
        case PrimitiveMesh::Box:
            return Box();
        case PrimitiveMesh::Sphere:
            return Sphere(0.5f, 0.0f, 0.0f);
        case PrimitiveMesh::Capsule:
            return Sphere(0.5f, -0.5f, 0.5f);
        case PrimitiveMesh::Cylinder:
            return Cylinder();
        case PrimitiveMesh::Plane:
            return Plane();
        case PrimitiveMesh::Quad:
            return Quad();
    }
    // Reached only by a value outside the enumerators, which is drawn as a box.
    return Box();
}

MeshData PrimitiveGeometry::FromTriangles(const std::vector<glm::vec3>& vertices,
                                          const std::vector<int>& indices) {
    MeshData m;
    const auto count = static_cast<int>(vertices.size());
    // Leftover indices that make no full triangle are dropped: 7 indices give two triangles.
    // Adding 2 to i, rather than subtracting from the unsigned size, keeps an empty list from
    // wrapping round.
    for (size_t i = 0; i + 2 < indices.size(); i += 3) {
        const int ia = indices[i], ib = indices[i + 1], ic = indices[i + 2];
        if (ia < 0 || ib < 0 || ic < 0 || ia >= count || ib >= count || ic >= count) continue;
        const glm::vec3 a = vertices[static_cast<size_t>(ia)], b = vertices[static_cast<size_t>(ib)],
                        c = vertices[static_cast<size_t>(ic)];
        const glm::vec3 cross = glm::cross(b - a, c - a);
        const float len = glm::length(cross);
        // Written as a negation so that a NaN length, from a NaN position, is skipped too.
        if (!(len > 0.0f)) continue;  // degenerate: nothing to see, and no normal
        const glm::vec3 n = cross / len;
        const auto base = static_cast<uint32_t>(m.vertices.size());
        // Vertices are repeated per triangle so each keeps its face's normal. The uv is the
        // position seen from above, so a texture spans one unit and is continuous across
        // neighbouring triangles.
        m.vertices.push_back({a, n, {a.x, a.z}});
        m.vertices.push_back({b, n, {b.x, b.z}});
        m.vertices.push_back({c, n, {c.x, c.z}});
        m.indices.insert(m.indices.end(), {base, base + 1, base + 2});
    }
    return m;
}
