// Start-up of a run: run-wide objects from their prefabs, then the first scene.
#include "core/RunStart.h"

#include "core/Engine.h"
#include "core/SceneLoader.h"

std::string StartRun(Engine& engine, const std::string& scene) {
    std::string first = scene;
    if (first.empty()) {
        const auto& list = engine.BuildList();
        if (list.empty()) return "the build list " + engine.AssetsDir() + "/build.json names no scene";
        first = list.front();
    }
    // Made before the scene, as if they had come with a scene before it: a scene's own copy,
    // should one come, meets a live instance and removes itself.
    for (const std::string& name : engine.RunWide()) {
        std::string err;
        TemplateRef prefab = SceneLoader::LoadPrefab(engine.AssetsDir(), name, err);
        if (!prefab) return err;
        if (!engine.Instantiate(*prefab))
            return engine.AssetsDir() + "/build.json: run-wide prefab '" + name + "' did not build";
    }
    return engine.LoadSceneNow(first);
}
