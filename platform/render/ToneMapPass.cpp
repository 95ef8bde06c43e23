// The tone map's full-screen draw.
#include "platform/render/ToneMapPass.h"

#include <epoxy/gl.h>

#include "platform/render/GlShaders.h"
#include "platform/render/GlState.h"

// Draws the scene texture over the bound framebuffer with one triangle that needs no vertex
// buffer; Init must have linked the program before Draw runs.
ToneMapPass::~ToneMapPass() {
    glDeleteVertexArrays(1, &vao_);
    if (program_) glDeleteProgram(program_);
}

bool ToneMapPass::Init(std::string& error) {
    program_ = GlShaders::Link(GlShaders::kBuildDialect, GlShaders::kToneMap, error);
    if (!program_) return false;
    exposureU_ = glGetUniformLocation(program_, "uExposure");
    encodeU_ = glGetUniformLocation(program_, "uEncode");
    // glUniform acts on the current program, so it is made current just to point the sampler at
    // unit 0, where Draw binds the scene.
    glUseProgram(program_);
    glUniform1i(glGetUniformLocation(program_, "uScene"), 0);
    glUseProgram(0);
    glGenVertexArrays(1, &vao_);
    return true;
}

void ToneMapPass::Draw(unsigned sceneTexture, float exposure, bool srgbTarget) {
    state_.UseProgram(program_);
    glUniform1f(exposureU_, exposure);
    // Exactly one side encodes: GL for an sRGB target, the shader otherwise. Doing both would
    // brighten the picture twice.
    glUniform1i(encodeU_, srgbTarget ? 0 : 1);
    state_.SetDepth(false, false);
    state_.SetBlend(false);
    state_.SetCull(false, false);
    state_.BindTexture(0, sceneTexture);
    state_.BindVao(vao_);
    if (srgbTarget) glEnable(GL_FRAMEBUFFER_SRGB);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    // Left on, this would also encode later draws into sRGB buffers.
    if (srgbTarget) glDisable(GL_FRAMEBUFFER_SRGB);
    state_.CountDraw(1);
}
