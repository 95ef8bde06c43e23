// What each drawn copy of a mesh carries, read by the mesh shaders per instance.
#pragma once
#include <glm/mat4x4.hpp>
#include <glm/vec4.hpp>

struct InstanceData {
    glm::mat4 model;
    glm::vec4 color;
    glm::vec4 emission;
    glm::vec4 uvTransform;  // scale xy, offset zw
    glm::vec4 surface;      // metallic, roughness, normal map scale, specular share (0 matte, 1 as glTF)
};
