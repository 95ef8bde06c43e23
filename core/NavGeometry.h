// NavGeometry: marks a scene object's shape as level geometry for the nav mesh:
// ground to walk on, or an obstacle to walk around.
#pragma once
#include <glm/vec3.hpp>
#include <string>
#include <vector>

#include "core/Component.h"

enum class NavShape { Box = 0, Plane = 1, Mesh = 2 };

class NavGeometry : public Component {
public:
    NavShape shape = NavShape::Box;
    // Box: full extents. Plane: x by z, facing up. Both in local units around `center`.
    glm::vec3 size{1.0f};
    glm::vec3 center{0.0f};
    // Mesh: local vertices and three indices per triangle (a, b, c). A triangle
    // can be ground only when cross(b - a, c - a) points up.
    std::vector<glm::vec3> vertices;
    std::vector<int> indices;
    // False: an obstacle. It blocks the way, and nothing on top of it is walkable.
    bool walkable = true;

    // Appends this geometry's world-space triangles (vertices as x, y, z floats,
    // three vertex indices per triangle). False, with the reason, for broken data.
    bool AppendTriangles(std::vector<float>& verts, std::vector<int>& tris, std::string& error) const;
};
