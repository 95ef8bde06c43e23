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
#include "platform/render/SceneLighting.h"

// Draws one triangle without a vertex buffer, handing the shader a matrix that turns screen
// positions into view directions, and the colours SceneLighting holds. Init has to succeed first,
// as Draw uses the program unchecked. Draw belongs after the scene's solid geometry and after the
// lighting has gathered this view, since the depth already written is what keeps the sky off
// covered pixels.
SkyPass::~SkyPass() {
    glDeleteVertexArrays(1, &vao_);
    if (program_) glDeleteProgram(program_);
}

bool SkyPass::Init(std::string& error) {
    program_ = GlShaders::Link(GlShaders::kBuildDialect, GlShaders::kSky, error);
    if (!program_) return false;
    invViewProjU_ = glGetUniformLocation(program_, "uInvViewProj");
    rotationU_ = glGetUniformLocation(program_, "uRotation");
    zenithU_ = glGetUniformLocation(program_, "uSkyZenith");
    horizonU_ = glGetUniformLocation(program_, "uSkyHorizon");
    groundU_ = glGetUniformLocation(program_, "uSkyGround");
    sunDirU_ = glGetUniformLocation(program_, "uSunDir");
    sunColorU_ = glGetUniformLocation(program_, "uSunColor");
    exposureU_ = glGetUniformLocation(program_, "uExposure");
    // It holds no attributes, but a core profile context does not draw without a vertex array
    // bound.
    glGenVertexArrays(1, &vao_);
    return true;
}

void SkyPass::Draw(const RenderSettings& look, const SceneLighting& lighting, const Camera& camera) {
    const Material* sky = look.skybox.get();
    state_.UseProgram(program_);
    // Only the camera's turn matters to the sky, not where it stands.
    const glm::mat4 rotOnly = glm::mat4_cast(glm::inverse(camera.transform()->rotation()));
    const glm::mat4 proj = ProjectionOf(camera, camera.aspect());
    // With no translation in the product, the inverse takes a clip-space point to an offset from
    // the camera along the world's axes, which serves as the view direction.
    glUniformMatrix4fv(invViewProjU_, 1, GL_FALSE, glm::value_ptr(glm::inverse(proj * rotOnly)));
    // The material holds degrees: 90 reaches the shader as about 1.571, and a missing skybox means
    // no turn.
    glUniform1f(rotationU_, glm::radians(sky ? sky->GetFloat("_Rotation") : 0.0f));
    const auto set = [](int location, glm::vec3 v) { glUniform3f(location, v.x, v.y, v.z); };
    set(zenithU_, lighting.skyZenith());
    set(horizonU_, lighting.skyHorizon());
    set(groundU_, lighting.skyGround());
    set(sunDirU_, lighting.sunDirection());
    set(sunColorU_, lighting.sunColor());
    glUniform1f(exposureU_, lighting.exposure());
    // Depth is tested but not written, so the sky leaves the scene's depth as it was.
    state_.SetDepth(true, false);
    state_.SetBlend(false);
    state_.SetCull(false, false);
    state_.BindVao(vao_);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    state_.CountDraw(1);
}
