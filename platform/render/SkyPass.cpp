// Drawing the sky behind the scene.
#include "platform/render/SkyPass.h"

#include <epoxy/gl.h>

#include <glm/gtc/quaternion.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "core/Render.h"
#include "core/Transform.h"
#include "platform/render/GlShaders.h"
#include "platform/render/GlState.h"
#include "platform/render/RenderView.h"

SkyPass::~SkyPass() {
    glDeleteVertexArrays(1, &vao_);
    if (program_) glDeleteProgram(program_);
}

bool SkyPass::Init(std::string& error) {
    program_ = GlShaders::Link(GlShaders::Dialect::Core330, GlShaders::kSky, error);
    if (!program_) return false;
    invViewProjU_ = glGetUniformLocation(program_, "uInvViewProj");
    rotationU_ = glGetUniformLocation(program_, "uRotation");
    tintU_ = glGetUniformLocation(program_, "uTint");
    exposureU_ = glGetUniformLocation(program_, "uExposure");
    glGenVertexArrays(1, &vao_);
    return true;
}

void SkyPass::Draw(const RenderSettings& look, const Camera& camera) {
    const Material* sky = look.skybox.get();
    state_.UseProgram(program_);
    // Only the camera's turn matters to the sky, not where it stands.
    const glm::mat4 rotOnly = glm::mat4_cast(glm::inverse(camera.transform()->rotation()));
    const glm::mat4 proj = ProjectionOf(camera, camera.aspect());
    glUniformMatrix4fv(invViewProjU_, 1, GL_FALSE, glm::value_ptr(glm::inverse(proj * rotOnly)));
    glUniform1f(rotationU_, glm::radians(sky ? sky->GetFloat("_Rotation") : 0.0f));
    const glm::vec4 tint = sky && sky->HasProperty("_Tint") ? sky->GetColor("_Tint") : glm::vec4(0.5f);
    glUniform3f(tintU_, tint.r, tint.g, tint.b);
    glUniform1f(exposureU_, sky && sky->HasProperty("_Exposure") ? sky->GetFloat("_Exposure") : 1.0f);
    state_.SetDepth(true, false);
    state_.SetBlend(false);
    state_.SetCull(false, false);
    state_.BindVao(vao_);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    state_.CountDraw(1);
}
