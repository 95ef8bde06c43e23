// The live components of one type in an engine (enabled, on a shown object, not
// destroyed), kept by the components' own enable and disable calls, so that a pass that
// runs every frame (drawing, lighting) reads its list instead of walking the scene.
#pragma once
#include <algorithm>
#include <memory>
#include <vector>

#include "core/Engine.h"

template <class T>
class LiveList {
public:
    // In the order they came live; empty when none ever has.
    static const std::vector<T*>& Of(const Engine& engine) {
        static const std::vector<T*> kNone;
        const LiveList* list = engine.GetService<LiveList>();
        return list ? list->items_ : kNone;
    }
    // From the component's OnEnable and OnDisable.
    static void Add(Engine& engine, T* item) {
        LiveList* list = engine.GetService<LiveList>();
        if (!list) {
            auto made = std::make_shared<LiveList>();
            list = made.get();
            engine.SetService<LiveList>(std::move(made));
        }
        if (std::find(list->items_.begin(), list->items_.end(), item) == list->items_.end())
            list->items_.push_back(item);
    }
    static void Remove(Engine& engine, T* item) {
        if (LiveList* list = engine.GetService<LiveList>())
            list->items_.erase(std::remove(list->items_.begin(), list->items_.end(), item),
                               list->items_.end());
    }

private:
    std::vector<T*> items_;
};
