// The lit scene onto the screen: exposure, a filmic curve and sRGB encoding, in one
// full-screen triangle that also scales the scene to the framebuffer's size.
#pragma once
#include <string>

class GlState;

class ToneMapPass {
public:
    explicit ToneMapPass(GlState& state) : state_(state) {}
    ~ToneMapPass();
    ToneMapPass(const ToneMapPass&) = delete;
    ToneMapPass& operator=(const ToneMapPass&) = delete;

    bool Init(std::string& error);
    // Into the bound framebuffer; `srgbTarget`: it encodes by itself (GL_FRAMEBUFFER_SRGB on).
    void Draw(unsigned sceneTexture, float exposure, bool srgbTarget);

private:
    GlState& state_;
    unsigned program_ = 0, vao_ = 0;
    int exposureU_ = -1, encodeU_ = -1;
};
