// A preferences store whose folder lives in memory and is copied out to lasting storage after
// every frame (or lone write) that changed an entry: the browser build's SQLite file sits on the
// page's memory file system, mirrored to IndexedDB, so a closed tab loses no more than a killed
// desktop game would.
#pragma once
#include <functional>
#include <memory>

#include "core/IPreferences.h"

class MirroredPreferences : public IPreferences {
public:
    // `mirror` copies the saved-data folder out; it is called after the store has committed.
    MirroredPreferences(std::shared_ptr<IPreferences> store, std::function<void()> mirror);

    int32_t GetInt(std::string_view key) override { return store_->GetInt(key); }
    void SetInt(std::string_view key, int32_t value) override;
    float GetFloat(std::string_view key) override { return store_->GetFloat(key); }
    void SetFloat(std::string_view key, float value) override;
    bool HasKey(std::string_view key) override { return store_->HasKey(key); }
    void BeginFrame() override;
    void EndFrame() override;
    std::vector<PrefEntry> All() override { return store_->All(); }

    // How often the folder has been handed to the mirror.
    int Mirrors() const { return mirrors_; }

private:
    void Changed();
    void Mirror();

    std::shared_ptr<IPreferences> store_;
    std::function<void()> mirror_;
    bool inFrame_ = false;
    bool changed_ = false;
    int mirrors_ = 0;
};
