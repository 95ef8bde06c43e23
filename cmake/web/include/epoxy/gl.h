// The browser build's GL: WebGL 2 through emscripten's OpenGL ES 3.0 headers, where the
// desktop build loads its functions through libepoxy.
#pragma once
#include <GLES3/gl3.h>

// The two desktop names the renderer uses. ES names the default framebuffer's colour GL_BACK;
// WebGL's default framebuffer is never sRGB, so the renderer never switches sRGB writes on,
// and the name only has to exist.
#ifndef GL_BACK_LEFT
#define GL_BACK_LEFT GL_BACK
#endif
#ifndef GL_FRAMEBUFFER_SRGB
#define GL_FRAMEBUFFER_SRGB 0x8DB9
#endif
