// The present pass's full-screen draw.
#include "platform/render/PresentPass.h"

#include <epoxy/gl.h>

#include "platform/render/GlShaders.h"
#include "platform/render/GlState.h"

// Draws a scene texture over the bound framebuffer with one triangle and no vertex buffer. Init
// must succeed before Draw, since it links the program and makes the vertex array; Draw sets its
// state through the shared GlState.
PresentPass::~PresentPass() {
    glDeleteVertexArrays(1, &vao_);
    if (program_) glDeleteProgram(program_);
}

bool PresentPass::Init(std::string& error) {
    program_ = GlShaders::Link(GlShaders::kBuildDialect, GlShaders::kPresent, error);
    if (!program_) return false;
    texelU_ = glGetUniformLocation(program_, "uTexel");
    smoothU_ = glGetUniformLocation(program_, "uSmooth");
    glUseProgram(program_);
    // The sampler's unit is stored in the program, so setting it once is enough; Draw binds the
    // scene to the same unit 0.
    glUniform1i(glGetUniformLocation(program_, "uScene"), 0);
    glUseProgram(0);
    // Has no attributes, but a core profile context refuses to draw without a vertex array bound.
    glGenVertexArrays(1, &vao_);
    return true;
}

void PresentPass::Draw(unsigned sceneTexture, glm::ivec2 size, bool smoothEdges) {
    state_.UseProgram(program_);
    // One pixel's step in texture coordinates, so neither side of size may be 0.
    glUniform2f(texelU_, 1.0f / static_cast<float>(size.x), 1.0f / static_cast<float>(size.y));
    glUniform1i(smoothU_, smoothEdges ? 1 : 0);
    state_.SetDepth(false, false);
    state_.SetBlend(false);
    state_.SetCull(false, false);
    state_.BindTexture(0, sceneTexture);
    state_.BindVao(vao_);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    state_.CountDraw(1);
}
