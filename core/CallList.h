// Calls bound in scene data: a button's clicks, a slider's changes, any list of
// operations a component runs on cue.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "core/Json.h"
#include "core/Ref.h"

class Engine;
class GameObject;

// One bound call: an operation of a component type on a target object, with
// an optional fixed argument (a level number, a paging distance, a name).
// A bound call. Scene files write one of three forms:
//   {"target": "/Path", "type": "T", "op": "Op", "arg": ...}   an operation of a component there
//   {"target": "@T", "op": "Op", "arg": ...}                    of T's live instance, found when it runs
//                                                               (a manager kept alive from an earlier scene)
//   {"target": "/Path", "op": "SetActive", "arg": true|false}   the object's own activation
struct CallBinding {
    Ref<GameObject> target;
    std::string typeName;
    std::string operation;
    Json argument;  // null: no fixed argument
    bool hasArgument = false;
    bool liveInstance = false;  // target is "@typeName"
    Engine* engine = nullptr;   // where a live instance is looked for: the engine the binding loaded in
    bool activation = false;    // SetActive on the target object itself
};

// A list of bound calls plus listeners added in code (button clicks,
// slider value changes).
class CallList {
public:
    std::vector<CallBinding> bindings;
    void AddListener(std::function<void(const Json&)> listener) { listeners_.push_back(std::move(listener)); }
    void AddListener(std::function<void()> listener) {
        listeners_.push_back([l = std::move(listener)](const Json&) { l(); });
    }
    void RemoveAllListeners() { listeners_.clear(); }
    // Runs every binding (a binding without a fixed argument gets dynamicArg)
    // then every listener.
    void Invoke(const Json& dynamicArg = nullptr) const;
    size_t ListenerCount() const { return listeners_.size(); }

private:
    std::vector<std::function<void(const Json&)>> listeners_;
};
