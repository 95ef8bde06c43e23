// WebGL 2 on the page's canvas through emscripten's HTML5 interface.
#include "platform/render/WebGlCanvas.h"

#include <emscripten/html5.h>

#include <algorithm>
#include <cmath>

namespace {
// A phone's screen at three device pixels per CSS pixel costs nine times the fill of one;
// two looks as sharp at arm's length.
constexpr double kMaxPixelRatio = 2.0;
}  // namespace

bool WebGlCanvas::Create(const std::string& selector, std::string& error) {
    selector_ = selector;
    EmscriptenWebGLContextAttributes attributes;
    emscripten_webgl_init_context_attributes(&attributes);
    attributes.majorVersion = 2;
    attributes.minorVersion = 0;
    attributes.alpha = EM_FALSE;
    attributes.depth = EM_TRUE;
    attributes.stencil = EM_FALSE;
    attributes.antialias = EM_FALSE;  // the renderer draws into its own targets
    attributes.preserveDrawingBuffer = EM_FALSE;
    attributes.powerPreference = EM_WEBGL_POWER_PREFERENCE_HIGH_PERFORMANCE;
    const EMSCRIPTEN_WEBGL_CONTEXT_HANDLE context =
        emscripten_webgl_create_context(selector_.c_str(), &attributes);
    if (context <= 0) {
        error = "this browser gives the page no WebGL 2 context (error " + std::to_string(context) + ")";
        return false;
    }
    if (emscripten_webgl_make_context_current(context) != EMSCRIPTEN_RESULT_SUCCESS) {
        error = "the WebGL 2 context cannot be made current";
        return false;
    }
    context_ = static_cast<int>(context);
    FitToPage();
    return true;
}

bool WebGlCanvas::FitToPage() {
    double cssW = 0.0, cssH = 0.0;
    emscripten_get_element_css_size(selector_.c_str(), &cssW, &cssH);
    const double ratio = std::clamp(emscripten_get_device_pixel_ratio(), 1.0, kMaxPixelRatio);
    const glm::ivec2 want(std::max(1, static_cast<int>(std::lround(cssW * ratio))),
                          std::max(1, static_cast<int>(std::lround(cssH * ratio))));
    cssSize_ = glm::vec2(static_cast<float>(std::max(cssW, 1.0)), static_cast<float>(std::max(cssH, 1.0)));
    if (want == pixels_) return false;
    pixels_ = want;
    emscripten_set_canvas_element_size(selector_.c_str(), pixels_.x, pixels_.y);
    return true;
}
