// The browser build has no Recast/Detour, yet its scenes carry the "navmesh" section that
// builds one: the section is accepted there and says once that the level runs without
// navigation, so the scene still loads and AI movers stand where they were placed.
#include <string>

#include "core/Engine.h"
#include "core/FieldCodec.h"
#include "core/Log.h"

namespace {
void AcceptWithoutNavigation(Engine&, const Json&, LoadContext& ctx) {
    static bool said = false;
    if (said) return;
    said = true;
    Log::Info("navigation: " + ctx.file + " asks for a nav mesh; the browser build has no navigation");
}

[[maybe_unused]] const bool kRegistered =
    (Engine::RegisterSceneSection("navmesh", &AcceptWithoutNavigation), true);
}  // namespace
