// Where the scene is drawn when it does not go straight to the screen (its edges are to be
// smoothed, or it is drawn at a lower scale): an 8-bit colour texture of finished pixels and
// its depth, which the present pass reads.
#pragma once
#include <glm/vec2.hpp>

class GlState;

class SceneTarget {
public:
    explicit SceneTarget(GlState& state) : state_(state) {}
    ~SceneTarget();
    SceneTarget(const SceneTarget&) = delete;
    SceneTarget& operator=(const SceneTarget&) = delete;

    // Binds the target for drawing at this size, remaking its buffers when the size changed;
    // false when the driver refuses them.
    bool Begin(glm::ivec2 size);
    unsigned texture() const { return texture_; }
    glm::ivec2 size() const { return size_; }

private:
    void Release();
    GlState& state_;
    glm::ivec2 size_{0, 0};
    bool ok_ = false;
    unsigned fbo_ = 0, depthRb_ = 0, texture_ = 0;
};
