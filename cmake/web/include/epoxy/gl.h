// The browser build's GL: WebGL 2 through emscripten's OpenGL ES 3.0 headers, where the
// desktop build loads its functions through libepoxy.
#pragma once
#include <GLES3/gl3.h>
