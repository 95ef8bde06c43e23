// The scene bookkeeping: build list, active scene, templates, listeners and sections.
#include "core/SceneManager.h"

#include <algorithm>

#include "core/CheckedFile.h"
#include "core/Log.h"
#include "core/SceneLoader.h"

namespace {
// Answers by name which scenes the build has, where a scene's file is and which templates the
// active scene brought. The build list is read from build.json on first use and again after
// SetAssetsDir. Request parks one scene name until TakeRequest collects it, and SetActive replaces
// the scene name and its templates together. Section handlers live in a static local made on first
// use, so registering them does not depend on initialization order.
std::unordered_map<std::string, SceneManager::SectionHandler>& SectionHandlers() {
    static std::unordered_map<std::string, SceneManager::SectionHandler> handlers;
    return handlers;
}
}  // namespace

void SceneManager::SetAssetsDir(std::string dir) {
    assetsDir_ = std::move(dir);
    buildListLoaded_ = false;
}

// The file is read on every call and only the parsing is saved: an identical text gives the stored
// document, an edited one is parsed anew. Pass error in empty, as it is tested after parsing.
std::shared_ptr<const Json> SceneManager::ParsedFile(const std::string& file, std::string& error) {
    std::string text;
    if (!CheckedFile::ReadText(file, CheckedFile::kSceneBytes, text, error)) return nullptr;
    if (auto it = parsed_.find(file); it != parsed_.end() && it->second.text == text) return it->second.doc;
    auto doc = std::make_shared<const Json>(SceneLoader::ParseText(text, file, error));
    if (!error.empty()) {
        parsed_.erase(file);
        return nullptr;
    }
    parsed_[file] = ParsedText{std::move(text), doc};
    return doc;
}

const std::vector<std::string>& SceneManager::BuildList() {
    if (buildListLoaded_) return buildList_;
    // Set before reading, so a missing or broken file is logged once and not read again until
    // SetAssetsDir clears the flag.
    buildListLoaded_ = true;
    buildList_.clear();
    runWide_.clear();
    const std::string path = assetsDir_ + "/build.json";
    std::string err;
    Json doc = SceneLoader::ParseFile(path, err);
    if (!err.empty()) {
        Log::Error(err);
        return buildList_;
    }
    if (!doc.is_object() || !doc.contains("scenes") || !doc["scenes"].is_array()) {
        Log::Error(path + ": expected an object with a \"scenes\" list");
        return buildList_;
    }
    for (auto& s : doc["scenes"])
        if (s.is_string()) buildList_.push_back(s.get<std::string>());
    if (doc.contains("runWide")) {
        if (!doc["runWide"].is_array()) {
            Log::Error(path + ": \"runWide\" is a list of prefab names");
        } else {
            for (auto& s : doc["runWide"])
                if (s.is_string()) runWide_.push_back(s.get<std::string>());
        }
    }
    // Clearing the list dropped the scenes added by code, so they are put back, behind the file's
    // own: StartRun takes the front of the list as the first scene.
    for (auto& [name, file] : addedScenes_)
        if (std::find(buildList_.begin(), buildList_.end(), name) == buildList_.end())
            buildList_.push_back(name);
    return buildList_;
}

const std::vector<std::string>& SceneManager::RunWide() {
    BuildList();
    return runWide_;
}

// Adding a name again swaps its file without a second list entry. FileOf prefers that file to the
// scenes folder.
void SceneManager::AddScene(const std::string& sceneName, std::string file) {
    BuildList();
    addedScenes_[sceneName] = std::move(file);
    if (std::find(buildList_.begin(), buildList_.end(), sceneName) == buildList_.end())
        buildList_.push_back(sceneName);
}

std::string SceneManager::FileOf(const std::string& sceneName) const {
    if (auto it = addedScenes_.find(sceneName); it != addedScenes_.end()) return it->second;
    return assetsDir_ + "/scenes/" + sceneName + ".json";
}

void SceneManager::Request(std::string name) {
    pendingScene_ = std::move(name);
    sceneRequested_ = true;
}

// Of several requests made before this call the last one counts. Without a request, name is left
// untouched.
bool SceneManager::TakeRequest(std::string& name) {
    if (!sceneRequested_) return false;
    sceneRequested_ = false;
    name = pendingScene_;
    return true;
}

void SceneManager::SetActive(std::string name, Templates templates) {
    activeScene_ = std::move(name);
    templates_ = std::move(templates);
}

TemplateRef SceneManager::FindTemplate(const std::string& name) const {
    auto it = templates_.find(name);
    return it == templates_.end() ? nullptr : it->second;
}

int SceneManager::AddLoadedListener(std::function<void(const std::string&)> listener) {
    const int id = nextListenerId_++;
    listeners_.emplace_back(id, std::move(listener));
    return id;
}

void SceneManager::RemoveLoadedListener(int id) {
    listeners_.erase(
        std::remove_if(listeners_.begin(), listeners_.end(), [id](const auto& p) { return p.first == id; }),
        listeners_.end());
}

// A listener removed by an earlier one is still called this time; one added waits for the next
// load.
void SceneManager::NotifyLoaded(const std::string& name) {
    // A listener may add or remove listeners: call the ones there were at the start.
    for (auto& [id, listener] : std::vector(listeners_)) listener(name);
}

void SceneManager::RegisterSection(std::string name, SectionHandler handler) {
    SectionHandlers()[std::move(name)] = std::move(handler);
}

// The pointer stays good while other sections are registered, as unordered_map does not move its
// elements; registering the same name again replaces the handler behind it.
const SceneManager::SectionHandler* SceneManager::FindSection(std::string_view name) {
    auto& h = SectionHandlers();
    auto it = h.find(std::string(name));
    return it == h.end() ? nullptr : &it->second;
}
