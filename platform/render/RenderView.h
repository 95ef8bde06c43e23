// A view into the scene (matrix, eye, camera) and the maths of making and culling by one.
#pragma once
#include <array>
#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

class Camera;
class Transform;

struct RenderView {
    glm::mat4 viewProj{1.0f};
    glm::vec3 eye{0.0f};
    const Camera* camera = nullptr;  // none for views no camera owns (minimaps)
};

// The game's frame is left-handed (+x right, +y up, +z forward), as GL's clip space is.
glm::mat4 ViewOf(const Transform& t);
glm::mat4 ProjectionOf(const Camera& cam, float aspect);
RenderView CameraView(const Camera& camera);
// Whether a box lies wholly beyond one side of the view volume (any projection).
bool OutsideView(const glm::mat4& viewProj, const std::array<glm::vec3, 8>& corners);
