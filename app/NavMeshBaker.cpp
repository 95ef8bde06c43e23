// The nav-mesh bake: a headless engine loads each scene at each level number, builds its
// mesh from the geometry (never from an old bake) and collects the meshes by key.
#include "app/NavMeshBaker.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <vector>

#include "app/EngineSetup.h"
#include "core/Engine.h"
#include "core/IPreferences.h"
#include "core/Log.h"
#include "platform/navigation/NavMeshBake.h"
#include "platform/navigation/RecastNavigation.h"
#include "saved/SaveKeys.h"

namespace {

// Builds navigation meshes offline, so that the game can load them from a file beside each scene.
// BakeNavMeshes picks the scenes through AsksForNavMesh, then loads each one in a new engine per
// level number and files the mesh under a key taken from its geometry. The collected meshes are
// then either written out or, in a check, compared with the file on disk.
bool AsksForNavMesh(const std::filesystem::path& file) {
    std::ifstream in(file);
    // Parsing without exceptions turns a broken file into a discarded value, which is not an
    // object, so the scene is passed over.
    const nlohmann::json doc = nlohmann::json::parse(in, nullptr, false);
    return doc.is_object() && doc.contains("navmesh");
}

}  // namespace

int BakeNavMeshes(const std::string& sceneFolder, int levels, bool check) {
    namespace fs = std::filesystem;
    std::error_code ec;
    std::vector<fs::path> scenes;
    // With `ec` given, a folder that cannot be opened yields no entries instead of throwing; the
    // error is looked at after the loop.
    for (auto& e : fs::directory_iterator(sceneFolder, ec))
        if (e.path().extension() == ".json" && AsksForNavMesh(e.path())) scenes.push_back(e.path());
    if (ec) {
        std::fprintf(stderr, "bake-navmesh: %s cannot be read: %s\n", sceneFolder.c_str(),
                     ec.message().c_str());
        return 2;
    }
    // Directory order is unspecified; sorting keeps the output in the same order on each run.
    std::sort(scenes.begin(), scenes.end());
    int failed = 0;
    for (const fs::path& scene : scenes) {
        const std::string name = scene.stem().string();
        const std::string out = fs::path(scene).replace_extension(".navmesh").string();
        NavMeshBake::Entries entries;
        for (int level = 1; level <= levels; ++level) {
            EngineOptions o;
            o.memoryPrefs = true;
            // Two folders up from the scene file: "assets/scenes/A.json" gives "assets".
            o.assetsDir = scene.parent_path().parent_path().string();
            auto engine = CreateEngine(o);
            // Must be set before the load, which builds the scene for this level.
            engine->Prefs().SetInt(SaveKeys::LevelNumber, level);
            auto* recast = dynamic_cast<RecastNavigation*>(engine->GetService<INavigation>());
            if (!recast) {
                std::fprintf(stderr, "bake-navmesh: the engine has no Recast navigation\n");
                return 2;
            }
            // Must also come before the load, or an earlier bake could be picked up and baked
            // again.
            recast->UseBakedMeshes(false);  // a fresh build, exactly as the scene load makes it
            if (const std::string err = engine->LoadSceneNow(name); !err.empty()) {
                std::fprintf(stderr, "bake-navmesh: %s\n", err.c_str());
                ++failed;
                break;
            }
            if (!recast->HasNavMesh()) {
                std::fprintf(stderr, "bake-navmesh: %s at level %d builds no nav mesh\n", name.c_str(),
                             level);
                ++failed;
                break;
            }
            // Levels with the same geometry share a key and so one entry: three levels, two of
            // them alike, give two meshes.
            entries[recast->GeometryKey()] = recast->SerializeNavMesh();
        }
        std::string error;
        if (check) {
            // The whole maps are compared, so a leftover mesh in the file fails the check just as
            // a missing one does.
            NavMeshBake::Entries onDisk;
            if (!NavMeshBake::ReadFile(out, onDisk, error)) {
                std::fprintf(stderr, "bake-navmesh: %s\n", error.c_str());
                ++failed;
            } else if (onDisk != entries) {
                std::fprintf(stderr, "bake-navmesh: %s is missing or out of date; bake it again\n",
                             out.c_str());
                ++failed;
            }
        } else if (!NavMeshBake::WriteFile(out, entries, error)) {
            std::fprintf(stderr, "bake-navmesh: %s\n", error.c_str());
            ++failed;
        } else {
            std::printf("bake-navmesh: %s: %zu mesh(es)\n", out.c_str(), entries.size());
        }
    }
    // 1 means that some scene failed; 2, returned earlier, means the bake could not run at all.
    return failed == 0 ? 0 : 1;
}
