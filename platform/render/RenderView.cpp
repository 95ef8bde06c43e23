// View and projection matrices, and culling of boxes against a view volume.
#include "platform/render/RenderView.h"

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>

#include "core/Render.h"
#include "core/Transform.h"

// Builds the matrices that take world points to clip space, and tests boxes against the result.
// CameraView multiplies projection by view, so a point meets the view matrix first. OutsideView
// needs only that product, which lets one test serve perspective and orthographic views alike.
glm::mat4 ViewOf(const Transform& t) {
    return glm::mat4_cast(glm::inverse(t.rotation())) * glm::translate(glm::mat4(1.0f), -t.position());
}

glm::mat4 ProjectionOf(const Camera& cam, float aspect) {
    if (cam.orthographic) {
        const float h = cam.orthographicSize, w = h * aspect;
        return glm::orthoLH_NO(-w, w, -h, h, cam.nearClipPlane, cam.farClipPlane);
    }
    return glm::perspectiveLH_NO(glm::radians(cam.fieldOfView), aspect, cam.nearClipPlane, cam.farClipPlane);
}

RenderView CameraView(const Camera& camera) {
    RenderView view;
    view.camera = &camera;
    view.eye = camera.transform()->position();
    view.viewProj = ProjectionOf(camera, camera.aspect()) * ViewOf(*camera.transform());
    return view;
}

bool OutsideView(const glm::mat4& viewProj, const std::array<glm::vec3, 8>& corners) {
    glm::vec4 clip[8];
    for (size_t i = 0; i < 8; ++i) clip[i] = viewProj * glm::vec4(corners[i], 1.0f);
    for (int axis = 0; axis < 3; ++axis) {
        bool allBelow = true, allAbove = true;
        for (const glm::vec4& c : clip) {
            // All eight corners must be past the same plane. A box straddling two planes near an
            // edge of the volume is kept even if unseen.
            allBelow = allBelow && c[axis] < -c.w;
            allAbove = allAbove && c[axis] > c.w;
        }
        if (allBelow || allAbove) return true;
    }
    return false;
}
