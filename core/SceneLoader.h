// Scene files: JSON trees of objects with their components and field values,
// plus named templates. Loading builds everything asleep; the engine wakes it
// only once the whole file loaded without error.
#pragma once
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/FieldCodec.h"

class Engine;
class GameObject;
class Transform;

// Opens the engine's and the objects' sleeping-build calls to the loader alone.
class SceneBuildKey {
    friend class SceneLoader;
    SceneBuildKey() = default;
};

class SceneLoader {
public:
    // Children below children past this many levels are refused as a load error.
    static constexpr int kMaxObjectDepth = 128;

    struct Built {
        std::vector<GameObject*> roots;
        std::unordered_map<std::string, TemplateRef> templates;
        std::string error;                            // "file: at /pointer: reason"
        std::vector<std::function<void()>> whenLive;  // from the sections, run once the scene is live
    };

    // Parses a file; a parse error names the file, line and column.
    static Json ParseFile(const std::string& path, std::string& error);
    static Json ParseText(const std::string& text, const std::string& file, std::string& error);
    // Builds a scene document asleep. On error nothing of it is left behind.
    static Built Build(Engine& engine, const Json& doc, const std::string& file);
    // Builds a template copy asleep (the caller wakes it); null and error on failure.
    static GameObject* BuildTemplate(Engine& engine, const TemplateAsset& asset, Transform* parent,
                                     std::string& error);
    // A prefab: one object tree in <assetsDir>/prefabs/<name>.json, shared by the scenes (a
    // template entry that is a text names one) and by the run's start-up. Null and error on failure.
    static TemplateRef LoadPrefab(const std::string& assetsDir, const std::string& name, std::string& error);
    // Checks a scene file by building it in a scratch engine that borrows the asset folder and
    // loaders of `asking`; returns the error or empty.
    static std::string ValidateFile(Engine& asking, const std::string& path);
};
