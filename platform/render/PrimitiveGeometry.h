// Vertex data of the built-in meshes (box, sphere, cylinder, capsule, plane, quad) and
// of triangle lists from scene data, ready for a vertex buffer.
#pragma once
#include <cstdint>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>
#include <vector>

#include "core/Render.h"

struct MeshVertex {
    glm::vec3 position;
    glm::vec3 normal;
    glm::vec2 uv;
    // Along the texture's u, w the side v runs to (+1 or -1): only normal-mapped meshes use it.
    glm::vec4 tangent{1.0f, 0.0f, 0.0f, 1.0f};
};

struct MeshData {
    std::vector<MeshVertex> vertices;
    // Three per triangle; cross(b - a, c - a) points out of the surface.
    std::vector<uint32_t> indices;
};

class PrimitiveGeometry {
public:
    // The same sizes as MeshRenderer's bounds: box and sphere 1 across, cylinder and
    // capsule 1 across and 2 high, plane 10 by 10 facing up, quad 1 by 1 facing -z.
    static MeshData Build(PrimitiveMesh mesh);
    // Flat-shaded triangles from scene vertices and indices; triangles whose indices fall
    // outside the vertex list are left out, so broken data draws what is sound of it.
    static MeshData FromTriangles(const std::vector<glm::vec3>& vertices, const std::vector<int>& indices);
};
