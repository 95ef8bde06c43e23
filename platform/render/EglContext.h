// An OpenGL 3.3 core context without a window: EGL on Mesa's surfaceless platform,
// for headless runs that still render frames (screenshots, tests, benchmarks).
#pragma once
#include <memory>
#include <string>

class EglContext {
public:
    enum class Api { DesktopCore33, Es30 };
    // Null, with the reason in error, when no EGL display or no such context can be had.
    // OpenGL ES 3.0 is what a WebGL 2 build gets: the shaders are checked against it too.
    static std::unique_ptr<EglContext> Create(std::string& error, Api api = Api::DesktopCore33);
    // Sanitizer builds (the tests) have Mesa rasterise on the calling thread: the leak
    // checker stops every thread at exit to scan it, and a crowd of idle rasteriser
    // threads (or the shader cache's writer) can crash it. Call before the first GL context of the process;
    // other builds keep Mesa's threads.
    static void PrepareDriverForSanitizers();
    ~EglContext();
    EglContext(const EglContext&) = delete;
    EglContext& operator=(const EglContext&) = delete;

    bool MakeCurrent();
    // What the driver calls itself ("llvmpipe (LLVM 15.0.6, 256 bits)"), for logs and benchmarks.
    std::string RendererName() const;

private:
    EglContext() = default;
    void* display_ = nullptr;
    void* context_ = nullptr;
};
