// Fuzz target: scene file text to a loaded scene in a headless engine, then one frame
// of it. A broken file must come back as an error and leave the engine as it was.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "app/EngineSetup.h"
#include "core/Engine.h"
#include "core/Log.h"

namespace {
Engine& FuzzEngine() {
    static std::unique_ptr<Engine> engine = [] {
        Log::SetEchoToStderr(false);
        EngineOptions o;
        o.memoryPrefs = true;
        o.networkReachable = false;  // nothing a scene asks for leaves the machine
        return CreateEngine(o);
    }();
    return *engine;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Engine& engine = FuzzEngine();
    const std::string text(reinterpret_cast<const char*>(data), size);
    if (engine.LoadSceneFromText(text, "Fuzz").empty()) engine.RunFrames(1);
    return 0;
}
