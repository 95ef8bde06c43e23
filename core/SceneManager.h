// What the engine knows of scenes: the assets folder and its build list, the active scene
// and its templates, a requested load, the scene-loaded listeners and the scene-file
// sections. The load itself (building, waking, tearing down) is the engine's.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/TypeRegistry.h"

class Engine;

class SceneManager {
public:
    using SectionHandler = std::function<void(Engine&, const Json&, LoadContext&)>;
    using Templates = std::unordered_map<std::string, TemplateRef>;

    void SetAssetsDir(std::string dir);
    const std::string& AssetsDir() const { return assetsDir_; }
    // The scene names of assets/build.json in build order, read once per assets folder.
    const std::vector<std::string>& BuildList();
    // The prefabs of assets/build.json's "runWide" list: made once when a run starts.
    const std::vector<std::string>& RunWide();
    // Adds a scene whose file lies outside the assets folder (a test's fixture) to the end
    // of the build list; it loads by name like the shipped ones.
    void AddScene(const std::string& sceneName, std::string file);
    std::string FileOf(const std::string& sceneName) const;

    // A scene file's parsed document. Each file's text and document are kept, and a file
    // whose text is unchanged since it was last parsed is not parsed again: going back to a
    // level (every retry, every Next) reads the file but skips the parse. Null on an error.
    std::shared_ptr<const Json> ParsedFile(const std::string& file, std::string& error);

    void Request(std::string name);
    // The requested scene, once: true and its name when a load was asked for.
    bool TakeRequest(std::string& name);

    const std::string& ActiveScene() const { return activeScene_; }
    void SetActive(std::string name, Templates templates);
    TemplateRef FindTemplate(const std::string& name) const;

    int AddLoadedListener(std::function<void(const std::string&)> listener);
    void RemoveLoadedListener(int id);
    void NotifyLoaded(const std::string& name);

    // Scene-level sections besides objects and templates, registered once per process
    // beside the code that reads them, as component types are.
    static void RegisterSection(std::string name, SectionHandler handler);
    static const SectionHandler* FindSection(std::string_view name);

private:
    std::string assetsDir_;
    std::vector<std::string> buildList_;
    std::vector<std::string> runWide_;
    std::unordered_map<std::string, std::string> addedScenes_;  // name -> file
    struct ParsedText {
        std::string text;
        std::shared_ptr<const Json> doc;
    };
    std::unordered_map<std::string, ParsedText> parsed_;  // file -> its last parse
    bool buildListLoaded_ = false;
    std::string activeScene_;
    std::string pendingScene_;
    bool sceneRequested_ = false;
    Templates templates_;
    std::vector<std::pair<int, std::function<void(const std::string&)>>> listeners_;
    int nextListenerId_ = 1;
};
