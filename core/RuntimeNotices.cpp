// The list of notices for the player, kept as one of the engine's services.
#include "core/RuntimeNotices.h"

#include <algorithm>
#include <memory>

#include "core/Engine.h"
#include "core/Log.h"

void RuntimeNotices::Post(const std::string& text) {
    if (std::find(notices_.begin(), notices_.end(), text) != notices_.end()) return;
    notices_.push_back(text);
    Log::Error("Notice for the player: " + text);
}

RuntimeNotices& RuntimeNotices::Of(Engine& engine) {
    if (RuntimeNotices* n = engine.GetService<RuntimeNotices>()) return *n;
    engine.SetService<RuntimeNotices>(std::make_shared<RuntimeNotices>());
    return *engine.GetService<RuntimeNotices>();
}
