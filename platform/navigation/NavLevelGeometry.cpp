// Gathering the level's NavGeometry into one triangle soup, and the key of a baked mesh.
#include "platform/navigation/NavLevelGeometry.h"

#include <Recast.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <glm/glm.hpp>
#include <string>

#include "core/Engine.h"
#include "core/FieldCodec.h"
#include "core/GameObject.h"
#include "core/Log.h"
#include "core/MathUtil.h"
#include "core/NavGeometry.h"

namespace nav_level {

namespace {
// A setting or a count as a person would write it: 0.1, 20000, 1e+30.
std::string Short(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", v);
    return text;
}
}  // namespace

bool Gather(Engine& engine, const NavMeshSettings& s, LevelGeometry& geo) {
    // Hierarchy order keeps the triangle order, and with it the mesh, the same every time.
    const float walkableCos = std::cos(s.maxSlope * MathUtil::Deg2Rad);
    auto at = [&geo](int index) {
        const float* p = &geo.verts[static_cast<size_t>(index) * 3];
        return glm::vec3(p[0], p[1], p[2]);
    };
    for (NavGeometry* g : engine.FindObjectsOfType<NavGeometry>()) {
        const size_t first = geo.tris.size();
        std::string error;
        if (!g->AppendTriangles(geo.verts, geo.tris, error)) {
            Log::Error("navigation: NavGeometry on '" + g->gameObject()->Path() + "' left out: " + error);
            continue;
        }
        size_t keep = first;
        for (size_t t = first; t + 2 < geo.tris.size(); t += 3) {
            const glm::vec3 a = at(geo.tris[t]);
            const glm::vec3 b = at(geo.tris[t + 1]);
            const glm::vec3 c = at(geo.tris[t + 2]);
            const glm::vec3 n = glm::cross(b - a, c - a);
            const float len = glm::length(n);
            if (!(len > 1e-9f)) continue;  // a flat box side or a collapsed triangle adds nothing
            for (int k = 0; k < 3; ++k) geo.tris[keep + k] = geo.tris[t + k];
            keep += 3;
            geo.areas.push_back(g->walkable && n.y / len > walkableCos ? RC_WALKABLE_AREA : RC_NULL_AREA);
            geo.triBounds.insert(geo.triBounds.end(), {std::min({a.x, b.x, c.x}), std::min({a.z, b.z, c.z}),
                                                       std::max({a.x, b.x, c.x}), std::max({a.z, b.z, c.z})});
        }
        geo.tris.resize(keep);
    }
    if (geo.tris.empty()) {
        Log::Error("navigation: the scene has no NavGeometry to build a nav mesh from");
        return false;
    }
    return true;
}

bool ParseSettings(const Json& section, LoadContext& ctx, NavMeshSettings& out) {
    if (!section.is_object()) {
        ctx.Fail("expected an object of nav mesh settings, got " + JsonTypeName(section));
        return false;
    }
    struct Rule {
        const char* name;
        float NavMeshSettings::*member;
        bool (*ok)(float);
        const char* must;
    };
    // Outside these the grid sizes Recast works with overflow, or one build runs for minutes.
    static const Rule rules[] = {
        {"agentRadius", &NavMeshSettings::agentRadius, [](float v) { return v >= 0.0f && v <= 50.0f; },
         "must be from 0 to 50"},
        {"agentHeight", &NavMeshSettings::agentHeight, [](float v) { return v > 0.0f && v <= 100.0f; },
         "must be above 0 and at most 100"},
        {"maxClimb", &NavMeshSettings::maxClimb, [](float v) { return v >= 0.0f && v <= 100.0f; },
         "must be from 0 to 100"},
        {"maxSlope", &NavMeshSettings::maxSlope, [](float v) { return v > 0.0f && v < 90.0f; },
         "must be above 0 and below 90 degrees"},
        {"cellSize", &NavMeshSettings::cellSize, [](float v) { return v >= 0.01f && v <= 10.0f; },
         "must be from 0.01 to 10"},
        {"cellHeight", &NavMeshSettings::cellHeight, [](float v) { return v >= 0.01f && v <= 10.0f; },
         "must be from 0.01 to 10"},
    };
    NavMeshSettings parsed;
    for (auto it = section.begin(); it != section.end(); ++it) {
        PlaceGuard g(ctx, it.key());
        const Rule* rule = nullptr;
        for (const Rule& r : rules)
            if (it.key() == r.name) rule = &r;
        if (!rule) {
            ctx.Fail("unknown nav mesh setting '" + it.key() + "'");
            return false;
        }
        float value = 0.0f;
        if (auto e = reflect_detail::ExpectFloat(it.value(), value); !e.empty()) {
            ctx.Fail(e);
            return false;
        }
        if (!rule->ok(value)) {
            ctx.Fail(std::string(rule->name) + " " + rule->must + ", got " + it.value().dump());
            return false;
        }
        parsed.*(rule->member) = value;
    }
    // Every tile carries a border as wide as the agent, in cells: a wide agent on a fine
    // grid multiplies the work of every tile.
    const double radiusCells = std::ceil(static_cast<double>(parsed.agentRadius) / parsed.cellSize);
    if (radiusCells > kMaxRadiusCells) {
        PlaceGuard g(ctx, section.contains("agentRadius") ? "agentRadius" : "cellSize");
        ctx.Fail("agentRadius " + Short(parsed.agentRadius) + " is " + Short(radiusCells) +
                 " cells at a cellSize of " + Short(parsed.cellSize) + "; at most " +
                 std::to_string(kMaxRadiusCells));
        return false;
    }
    out = parsed;
    return true;
}

uint64_t KeyOf(const LevelGeometry& geo, const NavMeshSettings& s) {
    uint64_t h = 1469598103934665603ull;
    auto mix = [&h](const void* p, size_t n) {
        const auto* b = static_cast<const unsigned char*>(p);
        for (size_t i = 0; i < n; ++i) {
            h ^= b[i];
            h *= 1099511628211ull;
        }
    };
    // Sizes as 64-bit values, so a 32-bit browser build mixes the same bytes as the desktop.
    const uint64_t recipe[] = {
        kBuildRecipe, static_cast<uint64_t>(kTileSize), static_cast<uint64_t>(kMaxVertsPerPoly),
        static_cast<uint64_t>(geo.verts.size()), static_cast<uint64_t>(geo.tris.size())};
    mix(recipe, sizeof recipe);
    const float settings[] = {s.agentRadius, s.agentHeight, s.maxClimb, s.maxSlope, s.cellSize, s.cellHeight};
    mix(settings, sizeof settings);
    mix(geo.verts.data(), geo.verts.size() * sizeof(float));
    mix(geo.tris.data(), geo.tris.size() * sizeof(int));
    mix(geo.areas.data(), geo.areas.size());
    return h;
}

}  // namespace nav_level
