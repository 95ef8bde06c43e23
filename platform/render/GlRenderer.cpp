// A frame from the passes: the main camera's scene view with its shadows and sky, then
// the scene's UI, the caller's overlay, the runtime's notices and the ads on top.
#include "platform/render/GlRenderer.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <chrono>
#include <glm/common.hpp>

#include "core/Engine.h"
#include "core/IAdNetworkSdk.h"
#include "core/IInput.h"
#include "core/Log.h"
#include "core/Render.h"
#include "core/RuntimeNotices.h"
#include "core/Settings.h"
#include "core/UISystem.h"
#include "platform/render/AdOverlay.h"

namespace {
// Runs a frame through the render passes and holds the state they share. RenderFrame stores the
// engine, sizes and target in members, draws the main view, then the UI lists in order from back
// to front. The main view and the minimaps both go through RenderSceneView, whose sky flag tells
// them apart. Frame times reported through EndFrame or FrameTook feed the scale chooser, and
// SceneScale reads it for later frames. Init has to succeed before drawing.
double MsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}
}  // namespace

GlRenderer::GlRenderer() = default;
GlRenderer::~GlRenderer() = default;

bool GlRenderer::Init(std::string& error, const std::string& fontPath) {
    if (!meshes_.Init(error) || !sky_.Init(error) || !lighting_.Init(error) || !uiPass_.Init(error) ||
        !present_.Init(error))
        return false;
    resources_.Init();
    std::string fontError;
    // A missing font does not fail Init: font_ stays null, and the drawing code has to cope with
    // that.
    font_ = FontAtlas::Load(fontPath, fontError);
    if (!font_) Log::Error("Render: no UI font, texts are not drawn: " + fontError);
    return true;
}

// With sky false, as for a minimap, the view also goes without shadows, fog, the depth prepass and
// point lights.
void GlRenderer::RenderSceneView(Engine& engine, const RenderView& view, bool sky) {
    const auto prepareStart = std::chrono::steady_clock::now();
    lighting_.Gather(engine, view);
    // A map seen from above needs no lamps: its pixels and draws are spared them.
    if (!passes_.pointLights || !sky) lighting_.DropPointLights();
    // Collecting takes lighting_ as input, so the lights must be gathered, and dropped if
    // unwanted, before this.
    collector_.Collect(engine, view, true, lighting_);
    state_.stats().prepareMs += MsSince(prepareStart);

    GLint target = 0;
    // The caller's framebuffer and viewport are noted here and put back after the shadow step, so
    // the scene lands where the caller pointed whatever that step bound.
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &target);
    int vp[4];
    std::copy(state_.viewport(), state_.viewport() + 4, vp);
    if (sky) {
        lighting_.SetPassEnabled(passes_.shadows);
        lighting_.RenderShadowMap(view, collector_.opaque(), meshes_);
    } else {
        lighting_.SetShadowed(false);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(target));
    state_.SetViewport(vp[0], vp[1], vp[2], vp[3]);

    const RenderSettings& look = RenderSettings::Of(engine);
    // The opaque draw then meets its own depths again; it still passes because RenderFrame sets
    // the depth test to less-or-equal.
    if (passes_.depthPrepass && sky) meshes_.DrawDepthPrepass(view, collector_.opaque());
    meshes_.Begin(view, look, lighting_, look.fog && sky && passes_.fog);
    meshes_.Draw(collector_.opaque(), false);
    // The sky comes after the opaque objects, so it fills only pixels they left open, and before
    // the transparent ones, which must blend over it.
    if (sky && view.camera) sky_.Draw(look, lighting_, *view.camera);
    meshes_.Draw(collector_.transparent(), true);
}

void GlRenderer::EndFrame(std::chrono::steady_clock::time_point frameStart) {
    // A forced or fixed scale has no use for timings, so the costly wait below is skipped.
    if (passes_.renderScale > 0.0f || !scaleSetting_.automatic) return;
    // GL only queues commands; waiting for them makes the time include the actual drawing.
    glFinish();
    FrameTook(MsSince(frameStart));
}

void GlRenderer::FrameTook(double ms) {
    framesReported_ = true;
    scaleChooser_.Report(ms);
}

float GlRenderer::SceneScale(Engine& engine) {
    // A positive value in passes_ overrides the player's setting, capped at full size.
    if (passes_.renderScale > 0.0f) return std::min(passes_.renderScale, 1.0f);
    const std::string& text = Settings::Of(engine).RenderScale();
    // Parsing only when the text changes means a bad setting is logged once, not every frame.
    if (text != scaleText_) {
        scaleText_ = text;
        std::string error;
        if (!ParseRenderScale(text, scaleSetting_, error)) {
            Log::Error("Render: " + error + "; drawing at 1");
            scaleSetting_ = {false, 1.0f};
        }
    }
    if (!scaleSetting_.automatic) return scaleSetting_.fixed;
    // Offscreen pictures (tests, the gallery, benchmarks) report no frame times: they stay at 1.
    return framesReported_ ? scaleChooser_.scale() : 1.0f;
}

void GlRenderer::RenderMainView(Engine& engine, const Camera& camera, glm::ivec2 pixels, unsigned target) {
    const RenderView view = CameraView(camera);
    const bool smooth =
        passes_.antialias < 0 ? Settings::Of(engine).RenderAntialias() : passes_.antialias > 0;
    lastScale_ = SceneScale(engine);
    // For example, 1280 by 720 at 0.75 gives 960 by 540. The clamp keeps each side at one pixel or
    // more and no larger than the target.
    const glm::ivec2 size =
        glm::clamp(glm::ivec2(glm::round(glm::vec2(pixels) * lastScale_)), glm::ivec2(1), pixels);
    // Straight to the screen when nothing is to be done to the finished picture.
    if ((!smooth && size == pixels) || !sceneTarget_.Begin(size)) {
        // This path also serves when the offscreen target cannot begin; the scene is then drawn at
        // full size without smoothing.
        glBindFramebuffer(GL_FRAMEBUFFER, target);
        state_.SetViewport(0, 0, pixels.x, pixels.y);
        RenderSceneView(engine, view, true);
        return;
    }
    // glClear leaves depth untouched while depth writes are off, so they must be on first.
    state_.EnableDepthWrite();
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    RenderSceneView(engine, view, true);
    glBindFramebuffer(GL_FRAMEBUFFER, target);
    state_.SetViewport(0, 0, pixels.x, pixels.y);
    present_.Draw(sceneTarget_.texture(), size, smooth);
}

void GlRenderer::PaintMinimap(const UiDrawCommand& cmd) {
    // engine_ is set only while RenderFrame runs; outside it there is no scene to draw.
    if (!passes_.minimaps || !engine_) return;
    const std::optional<RenderView> view = minimapPass_.Begin(cmd, pixels_, screen_, target_);
    if (!view) return;
    // RenderSceneView turns shadowing off for the map, so the earlier state is kept and put back.
    const bool hadShadow = lighting_.hasShadow();
    RenderSceneView(*engine_, *view, false);
    lighting_.SetShadowed(hadShadow);
    minimapPass_.End(pixels_);
}

void GlRenderer::DrawUi(const UiDrawList& list) {
    uiPass_.Draw(list, screen_, this);
}

// The runtime's notices to the player (progress that cannot be saved...) along the top.
void GlRenderer::DrawNotices(Engine& engine) {
    const RuntimeNotices* notices = engine.GetService<RuntimeNotices>();
    if (!notices || notices->Current().empty() || !font_) return;
    // ads_ serves both notices and ads. That works because this list is drawn before RenderFrame
    // clears it for the ads.
    ads_.Clear();
    // Y runs upward, so strips stack down from the top: on a screen 720 high the first covers 680
    // to 720, the second 640 to 680.
    float top = screen_.y;
    for (const std::string& text : notices->Current()) {
        const UIRect line{{0.0f, top - 40.0f}, {screen_.x, top}};
        ads_.AddRect(line, {0.0f, 0.0f, 0.0f, 0.75f}, nullptr);
        ads_.AddText(*font_, text, {line.min + glm::vec2(20, 0), line.max - glm::vec2(20, 0)}, 22.0f,
                     TextAlignment::Center, {1.0f, 0.9f, 0.5f, 1.0f});
        top -= 40.0f;
    }
    DrawUi(ads_);
}

void GlRenderer::RenderFrame(Engine& engine, glm::ivec2 pixels, unsigned target) {
    // Reset before the size check, so a frame with no area reports zeros instead of the last
    // frame's numbers.
    state_.stats() = RenderStats{};
    if (pixels.x <= 0 || pixels.y <= 0) return;
    if (++frame_ % 300 == 0) resources_.Purge();
    engine_ = &engine;
    pixels_ = pixels;
    // UI layout uses this size, while viewports use pixels; the two may differ.
    screen_ = glm::vec2(RenderSettings::Of(engine).screenSize());
    target_ = target;
    glBindFramebuffer(GL_FRAMEBUFFER, target);
    state_.SetViewport(0, 0, pixels.x, pixels.y);
    state_.EnableDepthWrite();
    // The sky lies on the far plane, where the cleared depth is: it must pass there.
    glDepthFunc(GL_LEQUAL);
    Camera* camera = Camera::MainOf(engine);
    if (!camera) {
        // Without a camera tagged as main, the deepest enabled one shows the scene.
        for (Camera* c : Camera::Live(engine))
            if (!camera || c->depth > camera->depth) camera = c;
    }
    // Without any camera the frame is cleared to dark grey and the UI is still drawn.
    const glm::vec4 bg = camera ? camera->backgroundColor : glm::vec4(0.08f, 0.08f, 0.1f, 1.0f);
    glClearColor(bg.r, bg.g, bg.b, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    if (camera && passes_.scene) RenderMainView(engine, *camera, pixels, target);
    const auto uiStart = std::chrono::steady_clock::now();
    const Selectable* pressed = nullptr;
    // A control counts as pressed only while the pointer is held over it; otherwise the UI is
    // built with null.
    if (IInput* in = engine.Input(); in && in->PointerHeld())
        if (UISystem* ui = engine.GetService<UISystem>()) pressed = ui->SelectableAt(in->PointerPosition());
    ui_.Build(engine, font_.get(), pressed);
    state_.stats().uiLayoutMs = MsSince(uiStart);
    DrawUi(ui_);
    DrawUi(overlay_);
    DrawNotices(engine);
    // Ads go over everything the game draws, as the network's own views do on a phone.
    if (const IAdNetworkSdk* ads = engine.GetService<IAdNetworkSdk>()) {
        ads_.Clear();
        AdOverlay::Draw(*ads, screen_, font_.get(), ads_);
        DrawUi(ads_);
    }
    state_.BindVao(0);
    // Dropped so that no engine pointer outlives the frame; PaintMinimap tests for this.
    engine_ = nullptr;
}
