// Where the scene is lit before it reaches the screen: a floating-point colour buffer
// (light adds up past 1 before the tone map) with its depth, multisampled when
// anti-aliasing is on, and resolved into a texture the tone map reads.
#pragma once
#include <glm/vec2.hpp>

class GlState;

class SceneTarget {
public:
    explicit SceneTarget(GlState& state) : state_(state) {}
    ~SceneTarget();
    SceneTarget(const SceneTarget&) = delete;
    SceneTarget& operator=(const SceneTarget&) = delete;

    // Binds the target for drawing at this size and sample count (0: no multisampling),
    // remaking its buffers when either changed; false when the driver refuses them.
    bool Begin(glm::ivec2 size, int samples);
    // Resolves the samples into the texture; returns the texture.
    unsigned Resolve();
    glm::ivec2 size() const { return size_; }
    int samples() const { return samples_; }

private:
    void Release();
    GlState& state_;
    glm::ivec2 size_{0, 0};
    int samples_ = -1;
    bool ok_ = false;
    unsigned drawFbo_ = 0, colorRb_ = 0, depthRb_ = 0;  // drawn into (multisampled when asked)
    unsigned resolveFbo_ = 0, texture_ = 0;             // what the tone map samples
};
