// The window runner's loop.
#include "app/WindowRunner.h"

#include <SDL.h>
#include <dlfcn.h>
#include <epoxy/gl.h>
#include <link.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "app/VehicleHud.h"
#include "app/WindowInput.h"
#include "core/Audio.h"
#include "core/IAppServices.h"
#include "core/Log.h"
#include "core/Render.h"
#include "core/RunStart.h"
#include "core/UISystem.h"
#include "platform/ads/SandboxAdNetwork.h"
#include "platform/audio/SdlAudioDevice.h"
#include "platform/render/AdOverlay.h"
#include "platform/render/EglContext.h"
#include "platform/render/GlRenderer.h"
#include "platform/render/PngFile.h"
#include "platform/render/SceneInspector.h"

namespace {
constexpr int kDefaultFrameRate = 60;

// SDL pieces in reverse order of making, whatever way the run ends.
struct SdlWindow {
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
    ~SdlWindow() {
        if (context) SDL_GL_DeleteContext(context);
        if (window) SDL_DestroyWindow(window);
        SDL_Quit();
    }
};

// Mesa's GL drivers leave a few allocations behind when they are unloaded at SDL_Quit,
// which leak checkers then report against a module that no longer exists. Keeping the
// driver libraries mapped until the process ends costs nothing and keeps them accountable.
void KeepGlDriversLoaded() {
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void*) {
            const std::string path = info->dlpi_name ? info->dlpi_name : "";
            const bool driver =
                path.find("_dri.so") != std::string::npos || path.find("libGLX_") != std::string::npos ||
                path.find("libgallium") != std::string::npos || path.find("libLLVM") != std::string::npos;
            if (driver) dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
            return 0;
        },
        nullptr);
}

// The window's back buffer as drawn this frame, rows top to bottom.
Texture ReadWindow(glm::ivec2 pixels) {
    Texture out;
    out.width = pixels.x;
    out.height = pixels.y;
    out.rgba.resize(static_cast<size_t>(pixels.x) * static_cast<size_t>(pixels.y) * 4);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, pixels.x, pixels.y, GL_RGBA, GL_UNSIGNED_BYTE, out.rgba.data());
    const size_t row = static_cast<size_t>(pixels.x) * 4;
    for (int y = 0; y < pixels.y / 2; ++y)
        std::swap_ranges(
            out.rgba.begin() + static_cast<std::ptrdiff_t>(static_cast<size_t>(y) * row),
            out.rgba.begin() + static_cast<std::ptrdiff_t>(static_cast<size_t>(y + 1) * row),
            out.rgba.begin() + static_cast<std::ptrdiff_t>(static_cast<size_t>(pixels.y - 1 - y) * row));
    for (size_t i = 3; i < out.rgba.size(); i += 4) out.rgba[i] = 255;
    return out;
}

double MsBetween(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b) {
    return std::chrono::duration<double, std::milli>(b - a).count();
}
}  // namespace

int RunWindowed(const EngineOptions& options, const WindowRunOptions& run, std::string& whyNoWindow) {
    EglContext::PrepareDriverForSanitizers();
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER) != 0) {
        whyNoWindow = SDL_GetError();
        SDL_Quit();
        return kNoWindow;
    }
    SdlWindow sdl;
    // SDL falls back to drivers that open no real window; for a player that is no display.
    const std::string driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
    if (driver == "offscreen" || driver == "dummy" || driver.empty()) {
        whyNoWindow = "no window system to open a window on";
        return kNoWindow;
    }
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    // The tone map writes linear light; an sRGB back buffer encodes it (else the shader does).
    SDL_GL_SetAttribute(SDL_GL_FRAMEBUFFER_SRGB_CAPABLE, 1);
    sdl.window =
        SDL_CreateWindow("Mission Drive", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, run.width,
                         run.height, SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!sdl.window) {
        whyNoWindow = SDL_GetError();
        return kNoWindow;
    }
    sdl.context = SDL_GL_CreateContext(sdl.window);
    if (!sdl.context) {
        whyNoWindow = std::string("no OpenGL 3.3 core context: ") + SDL_GetError();
        return kNoWindow;
    }
    KeepGlDriversLoaded();
    const bool vsync = SDL_GL_SetSwapInterval(1) == 0;

    GlRenderer renderer;
    std::string error;
    if (!renderer.Init(error)) {
        whyNoWindow = error;
        return kNoWindow;
    }

    EngineOptions windowed = options;
    windowed.headless = false;
    auto engine = CreateEngine(windowed);
    auto input = std::make_shared<WindowInput>();
    engine->SetService<IInput>(input);
    // Sound through the machine's output when it has one; the null device stays otherwise.
    std::shared_ptr<SdlAudioDevice> audio;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) audio = SdlAudioDevice::Open();
    if (audio) UseAudioDevice(*engine, audio);

    glm::ivec2 pixels, units;
    auto resize = [&] {
        SDL_GL_GetDrawableSize(sdl.window, &pixels.x, &pixels.y);
        SDL_GetWindowSize(sdl.window, &units.x, &units.y);
        const glm::ivec2 screen = UiScreenFor(pixels);
        RenderSettings::Of(*engine).SetScreenSize(screen.x, screen.y);
        input->SetScreen(units, screen);
    };
    resize();

    if (const std::string err = StartRun(*engine, run.scene); !err.empty()) {
        Log::Error(err);
        return 1;
    }

    SandboxAdNetwork* sandbox = engine->GetService<SandboxAdNetwork>();
    VehicleHud hud;
    SceneInspector inspector(sdl.window, sdl.context);
    if (run.inspector) inspector.Open();
    Engine* raw = engine.get();
    double stepMs = 0.0;
    // The frame is drawn as the engine's Render system, after the frame's updates.
    UseRenderer(*engine, [&] {
        input->SetDriving(hud.Update(*raw, *input, renderer.overlay(), renderer.font()));
        renderer.RenderFrame(*raw, pixels, 0);
    });

    const long long frameLimit = run.seconds > 0.0 ? static_cast<long long>(run.seconds * 60.0 + 0.5) : -1;
    long long frames = 0;
    double shotClock = 0.0;
    double lastFrameMs = 0.0;
    int shots = 0;
    auto last = std::chrono::steady_clock::now();
    bool quit = false;
    while (!quit && (frameLimit < 0 || frames < frameLimit)) {
        SDL_Event e;
        while (SDL_PollEvent(&e)) {
            if (e.type == SDL_QUIT) quit = true;
            if (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) resize();
            if (inspector.HandleEvent(e)) continue;
            // A full-screen ad takes the clicks: its close button, or the ad itself.
            if (sandbox && sandbox->Covering()) {
                if (e.type == SDL_MOUSEBUTTONUP && e.button.button == SDL_BUTTON_LEFT) {
                    const glm::vec2 screen(RenderSettings::Of(*engine).screenSize());
                    const glm::vec2 k = screen / glm::vec2(std::max(units.x, 1), std::max(units.y, 1));
                    const glm::vec2 p(static_cast<float>(e.button.x) * k.x,
                                      screen.y - static_cast<float>(e.button.y) * k.y);
                    if (AdOverlay::LayoutFor(screen).close.Contains(p)) {
                        sandbox->Close();
                    } else {
                        sandbox->Click();
                    }
                }
                if (e.type != SDL_KEYUP) continue;  // a key let go during the ad must not stay held
            }
            // A tap on the banner is the banner's: the ad network takes it as an ad click.
            if (sandbox && sandbox->BannerVisible() &&
                (e.type == SDL_MOUSEBUTTONDOWN || e.type == SDL_MOUSEBUTTONUP || e.type == SDL_FINGERDOWN ||
                 e.type == SDL_FINGERUP)) {
                const glm::vec2 screen(RenderSettings::Of(*engine).screenSize());
                const bool finger = e.type == SDL_FINGERDOWN || e.type == SDL_FINGERUP;
                const glm::vec2 k = screen / glm::vec2(std::max(units.x, 1), std::max(units.y, 1));
                const glm::vec2 p = finger
                                        ? glm::vec2(e.tfinger.x * screen.x, screen.y - e.tfinger.y * screen.y)
                                        : glm::vec2(static_cast<float>(e.button.x) * k.x,
                                                    screen.y - static_cast<float>(e.button.y) * k.y);
                if (UISystem::BannerBandFor(screen).Contains(p)) {
                    if (e.type == SDL_MOUSEBUTTONUP || e.type == SDL_FINGERUP) sandbox->Click();
                    continue;
                }
            }
            input->HandleEvent(e);
        }
        const auto start = std::chrono::steady_clock::now();
        // A test run steps fixed frames; a player's run follows the clock, held to a tenth
        // of a second so a stall does not throw the cars through the ground.
        const float dt = frameLimit >= 0
                             ? 1.0f / 60.0f
                             : static_cast<float>(std::clamp(MsBetween(last, start) / 1000.0, 0.0, 0.1));
        lastFrameMs = MsBetween(last, start);
        last = start;
        const bool adCovers = sandbox && sandbox->PausesGame();
        if (IAudioSystem* audio = engine->GetService<IAudioSystem>(); audio && audio->Suspended() != adCovers)
            audio->SetSuspended(adCovers);
        if (adCovers) {
            // The phone pauses the app under a full-screen ad: no game frames, no sound, only the ad's clock.
            sandbox->PumpWhilePaused(dt);
            renderer.RenderFrame(*engine, pixels, 0);
        } else {
            engine->Step(dt);
        }
        const auto stepped = std::chrono::steady_clock::now();
        stepMs = MsBetween(start, stepped);
        inspector.Draw(*engine, renderer.stats(), lastFrameMs, stepMs);
        if (run.screenshotEvery > 0.0 && !run.screenshotDir.empty()) {
            shotClock += dt;
            if (shotClock + 1e-9 >= run.screenshotEvery) {
                shotClock -= run.screenshotEvery;
                char name[32];
                std::snprintf(name, sizeof name, "window-%04d.png", ++shots);
                std::error_code ec;
                std::filesystem::create_directories(run.screenshotDir, ec);
                std::string err;
                if (!PngFile::Write((std::filesystem::path(run.screenshotDir) / name).string(),
                                    ReadWindow(pixels), err))
                    Log::Error("Render: window screenshot not saved: " + err);
            }
        }
        renderer.EndFrame(start);
        SDL_GL_SwapWindow(sdl.window);
        ++frames;
        if (engine->App() && engine->App()->QuitRequested()) quit = true;
        // Without vsync (some X servers), hold to the game's frame rate ourselves.
        const int fps =
            engine->Clock().targetFrameRate() > 0 ? engine->Clock().targetFrameRate() : kDefaultFrameRate;
        if (!vsync && frameLimit < 0) {
            const auto due = start + std::chrono::microseconds(1000000 / fps);
            std::this_thread::sleep_until(due);
        }
    }
    engine->UnbindSystem(FrameSystem::Render);
    std::printf("window: ran %lld frames; scene '%s'\n", frames, engine->ActiveScene().c_str());
    engine.reset();
    return 0;
}

// Leak checking in sanitizer builds: SDL's session-bus connection keeps a buffer that
// libdbus frees only at its own shutdown, which SDL never calls.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libdbus-1.so\n";
}
