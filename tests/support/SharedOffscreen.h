// One offscreen context for the whole test binary, for the tests that draw.
#pragma once
#include <string>

#include "platform/render/OffscreenRenderer.h"

// Contexts are slow to make on a software rasteriser, so the tests share one. It is kept until
// the process ends rather than destroyed at exit: the driver's teardown then runs beside the leak
// checker's final scan and has crashed it.
inline OffscreenRenderer* SharedOffscreen() {
    static OffscreenRenderer* const renderer = [] {
        std::string error;
        return OffscreenRenderer::Create(error).release();
    }();
    return renderer;
}

#define REQUIRE_OFFSCREEN()                                                          \
    do {                                                                             \
        if (!SharedOffscreen()) GTEST_SKIP() << "no EGL device to render offscreen"; \
    } while (0)
