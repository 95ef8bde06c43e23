// An engine's loader for one kind of named asset (clips, images, models) and the
// assets it loaded, by name: each kind is one AssetStore, kept beside its engine.
#pragma once
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "core/Engine.h"

// `kind` names the asset in messages ("clip", "image", "model"). Loaded assets are
// kept, since an asset never changes once made.
template <class T>
class AssetStore {
public:
    using Loader = std::function<std::shared_ptr<T>(const std::string& name, std::string& error)>;

    // The engine's store of this kind, made on first use.
    static AssetStore& Of(Engine& engine) {
        if (AssetStore* store = engine.GetService<AssetStore>()) return *store;
        engine.SetService<AssetStore>(std::make_shared<AssetStore>());
        return *engine.GetService<AssetStore>();
    }
    // The engine's store, or null when it never made one.
    static AssetStore* Find(Engine* engine) { return engine ? engine->GetService<AssetStore>() : nullptr; }

    // Replaces the loader and forgets what the old one loaded.
    void SetLoader(Loader loader) {
        loader_ = std::move(loader);
        kept_.clear();
    }
    const Loader& loader() const { return loader_; }
    const std::map<std::string, std::shared_ptr<T>>& kept() const { return kept_; }

    // The kept asset, or a fresh one from the loader (`onFresh` sees it before it is kept);
    // null with the reason in `error` when the name does not load.
    template <class OnFresh>
    std::shared_ptr<T> Load(const std::string& name, std::string& error, const char* kind, OnFresh onFresh) {
        if (auto it = kept_.find(name); it != kept_.end()) return it->second;
        if (!loader_) {
            error = std::string("no ") + kind + " loader is set up, so '" + name + "' cannot load";
            return nullptr;
        }
        auto asset = loader_(name, error);
        if (!asset) {
            if (error.empty()) error = std::string("the ") + kind + " '" + name + "' does not load";
            return nullptr;
        }
        onFresh(*asset);
        kept_[name] = asset;
        return asset;
    }
    std::shared_ptr<T> Load(const std::string& name, std::string& error, const char* kind) {
        return Load(name, error, kind, [](T&) {});
    }

private:
    Loader loader_;
    std::map<std::string, std::shared_ptr<T>> kept_;
};
