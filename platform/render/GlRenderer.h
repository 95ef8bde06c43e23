// The OpenGL 3.3 core renderer: draws the main camera's view of the scene (sky, meshes,
// vehicles, sprites, lights, shadows from the main light, fog), then the UI on top,
// into whatever framebuffer is bound. Needs a current context (window or EGL).
// Each pass lives in its own file; this one puts a frame together from them.
#pragma once
#include <chrono>
#include <glm/vec2.hpp>
#include <memory>
#include <string>

#include "platform/render/FontAtlas.h"
#include "platform/render/GlState.h"
#include "platform/render/GpuResources.h"
#include "platform/render/MeshPass.h"
#include "platform/render/MinimapPass.h"
#include "platform/render/PresentPass.h"
#include "platform/render/RenderScale.h"
#include "platform/render/SceneCollector.h"
#include "platform/render/SceneLighting.h"
#include "platform/render/SceneTarget.h"
#include "platform/render/SkyPass.h"
#include "platform/render/UiDrawList.h"
#include "platform/render/UiPass.h"

class Camera;
class Engine;

class GlRenderer : private UiPass::MinimapPainter {
public:
    GlRenderer();
    ~GlRenderer();
    GlRenderer(const GlRenderer&) = delete;
    GlRenderer& operator=(const GlRenderer&) = delete;

    // Compiles the shaders and uploads the built-in meshes; false with the reason on failure.
    // A missing font only costs the text, and is logged.
    bool Init(std::string& error, const std::string& fontPath = FontAtlas::kDefaultFontPath);

    // Draws the frame into the framebuffer `target` of `pixels` size. The UI is laid out on
    // the render settings' screen size and stretched to the framebuffer.
    void RenderFrame(Engine& engine, glm::ivec2 pixels, unsigned target = 0);

    const RenderStats& stats() const { return state_.stats(); }
    // A window calls this once a frame's drawing is sent, before the swap: with an automatic
    // render scale it waits for the drawing to finish and reports the frame's time since
    // `frameStart`, so the scale holds the budget (the swap's wait for the display is left out).
    void EndFrame(std::chrono::steady_clock::time_point frameStart);
    // One frame's time, for an automatic render scale.
    void FrameTook(double ms);
    // The scale the 3D view was last drawn at.
    float lastScale() const { return lastScale_; }
    const RenderScaleChooser& scaleChooser() const { return scaleChooser_; }

    // Passes that can be left out (the benchmark measures what each costs).
    struct Passes {
        bool shadows = true;
        bool minimaps = true;
        bool scene = true;   // off: the UI alone over the camera's background
        int antialias = -1;  // smoothed edges: -1 as the "render.antialias" setting says, 0 off, 1 on
        // The 3D view's size against the framebuffer's (the UI stays sharp): -1 as the
        // "render.scale" setting says (auto: the chooser's scale once frame times come in, else 1).
        float renderScale = -1.0f;
        bool depthPrepass = true;
        bool pointLights = true;  // off: the sun and sky light the view alone
        bool fog = true;          // off: no distance fog whatever the scene says
    };
    Passes& passes() { return passes_; }
    const UiDrawList& uiDrawList() const { return ui_; }
    const FontAtlas* font() const { return font_.get(); }
    // Extra UI drawn over the scene's own (the vehicle's on-screen controls), laid out by the
    // caller in screen pixels before RenderFrame.
    UiDrawList& overlay() { return overlay_; }

private:
    // `sky`: the main view (sky, shadows, fog); otherwise a minimap's.
    void RenderSceneView(Engine& engine, const RenderView& view, bool sky);
    void RenderMainView(Engine& engine, const Camera& camera, glm::ivec2 pixels, unsigned target);
    float SceneScale(Engine& engine);
    void DrawUi(const UiDrawList& list);
    void DrawNotices(Engine& engine);
    void PaintMinimap(const UiDrawCommand& cmd) override;

    GlState state_;
    GpuResources resources_{state_};
    SceneCollector collector_{state_, resources_};
    SceneLighting lighting_{state_};
    MeshPass meshes_{state_, resources_};
    SkyPass sky_{state_};
    SceneTarget sceneTarget_{state_};
    PresentPass present_{state_};
    UiPass uiPass_{state_, resources_};
    MinimapPass minimapPass_{state_};
    Passes passes_;
    std::unique_ptr<FontAtlas> font_;
    UiDrawList ui_;
    UiDrawList overlay_;
    UiDrawList ads_;
    uint64_t frame_ = 0;
    // The frame being drawn, for the minimaps the UI pass hands back.
    Engine* engine_ = nullptr;
    glm::ivec2 pixels_{0, 0};
    glm::vec2 screen_{0.0f};
    unsigned target_ = 0;
    RenderScaleChooser scaleChooser_;
    bool framesReported_ = false;
    // The "render.scale" text last read, and what it says.
    std::string scaleText_;
    RenderScaleSetting scaleSetting_;
    float lastScale_ = 1.0f;
};
