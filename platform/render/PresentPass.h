// The finished scene picture onto the screen in one full-screen triangle: stretched when the
// scene was drawn at a lower scale than the framebuffer, its edges smoothed when asked.
#pragma once
#include <glm/vec2.hpp>
#include <string>

class GlState;

class PresentPass {
public:
    explicit PresentPass(GlState& state) : state_(state) {}
    ~PresentPass();
    PresentPass(const PresentPass&) = delete;
    PresentPass& operator=(const PresentPass&) = delete;

    bool Init(std::string& error);
    // Into the bound framebuffer's viewport; `size` is the scene picture's in pixels.
    void Draw(unsigned sceneTexture, glm::ivec2 size, bool smoothEdges);

private:
    GlState& state_;
    unsigned program_ = 0, vao_ = 0;
    int texelU_ = -1, smoothU_ = -1;
};
