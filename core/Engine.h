// The engine: owns the scene objects, the frame loop (in the order of
// FramePhase), routines, delayed calls, scene loading and the services.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "core/Component.h"
#include "core/FrameClock.h"
#include "core/FramePhase.h"
#include "core/GameObject.h"
#include "core/GuiEvent.h"
#include "core/MainThreadQueue.h"
#include "core/Routine.h"
#include "core/Transform.h"
#include "core/TypeRegistry.h"

class IPreferences;
class IInput;
class IAppServices;
class IWebClient;
class IReachability;

class Engine {
public:
    Engine();
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // The engine that game code talks to; the most recently created one.
    static Engine& Get();
    static Engine* Current();

    // ---- services ----
    template <class S>
    void SetService(std::shared_ptr<S> service) {
        services_[typeid(S)] = std::static_pointer_cast<void>(std::move(service));
        serviceOrder_.push_back(typeid(S));
    }
    template <class S>
    S* GetService() const {
        auto it = services_.find(typeid(S));
        return it == services_.end() ? nullptr : static_cast<S*>(it->second.get());
    }
    IPreferences& Prefs() const;
    IInput* Input() const;
    IAppServices* App() const;
    IWebClient* Web() const;
    IReachability* Reachability() const;
    MainThreadQueue& MainQueue() { return mainQueue_; }

    // ---- frame ----
    FrameClock& Clock() { return clock_; }
    const FrameClock& Clock() const { return clock_; }
    // Runs one frame of the given real length (headless: a fixed 1/60 s).
    void Step(float unscaledDt);
    void RunFrames(int frames, float unscaledDt = 1.0f / 60.0f);
    // Extra work at a step of the frame (physics in FixedStep, animation, render...).
    int AddPhaseHook(FramePhase phase, std::function<void()> hook, int order = 0);
    void RemovePhaseHook(int id);
    FramePhase CurrentPhase() const { return phase_; }
    // The event the immediate-mode GUI pass is handling; OnGUI runs once per event.
    const GuiEvent& CurrentGuiEvent() const { return currentGuiEvent_; }

    // ---- objects ----
    GameObject* CreateGameObject(std::string name, Transform* parent = nullptr);
    void Destroy(GameObject* object);
    void Destroy(Component* component);
    // Keeps a root object (and everything under it) across scene loads.
    void KeepAlive(GameObject* object);
    // By name, or by path from the scene root ("/A/B"); active objects only.
    GameObject* Find(std::string_view nameOrPath) const;
    // By path from the scene root, active or not.
    GameObject* FindByPath(std::string_view path) const;
    GameObject* FindWithTag(std::string_view tag) const;
    std::vector<GameObject*> FindGameObjectsWithTag(std::string_view tag) const;
    const std::vector<GameObject*>& Roots() const { return roots_; }
    size_t ObjectCount() const { return pool_.size(); }
    template <class T>
    T* FindObjectOfType(bool includeInactive = false) const {
        T* found = nullptr;
        WalkHierarchy([&](GameObject* go) {
            if (!includeInactive && !go->activeInHierarchy()) return false;
            found = go->GetComponent<T>();
            return found != nullptr;
        });
        return found;
    }
    template <class T>
    std::vector<T*> FindObjectsOfType(bool includeInactive = false) const {
        std::vector<T*> out;
        WalkHierarchy([&](GameObject* go) {
            if (!includeInactive && !go->activeInHierarchy()) return false;
            for (T* c : go->GetComponents<T>()) out.push_back(c);
            return false;
        });
        return out;
    }
    // The first component of a registered type in hierarchy order (kept-alive included).
    Component* FindComponentByType(const TypeInfo& type, bool includeInactive = false) const;
    // Visits every object in hierarchy order until the visitor returns true.
    void WalkHierarchy(const std::function<bool(GameObject*)>& visit) const;

    // Copies a template into the scene, optionally under a parent; the copy keeps
    // its local placement. Returns null (and logs) when the template does not load.
    GameObject* Instantiate(const TemplateAsset& asset, Transform* parent = nullptr);
    GameObject* Instantiate(const TemplateAsset& asset, const glm::vec3& position, const glm::quat& rotation,
                            Transform* parent = nullptr);

    // ---- scenes ----
    void SetAssetsDir(std::string dir);
    const std::string& AssetsDir() const { return assetsDir_; }
    // The scene names of assets/build.json in build order.
    const std::vector<std::string>& BuildList();
    // Asks for a scene load at the end of this frame (by name or build position).
    void LoadScene(std::string name);
    void LoadScene(int buildIndex);
    // Loads at once (between frames: start-up, tests). Returns the error, empty on success.
    std::string LoadSceneNow(const std::string& name);
    // Loads a scene from JSON text at once (tests).
    std::string LoadSceneFromText(const std::string& text, const std::string& sceneName = "Test");
    const std::string& ActiveScene() const { return activeScene_; }
    int AddSceneLoadedListener(std::function<void(const std::string&)> listener);
    void RemoveSceneLoadedListener(int id);
    // Scene-level sections besides objects and templates ("navmesh", "render"...):
    // a handler runs after the scene's objects exist, still asleep and beside the old
    // scene; it reports errors on ctx and leaves work for the live scene on ctx.whenLive.
    using SectionHandler = std::function<void(Engine&, const Json&, LoadContext&)>;
    static void RegisterSceneSection(std::string name, SectionHandler handler);
    static const SectionHandler* FindSceneSection(std::string_view name);
    const TemplateRef FindTemplate(const std::string& name) const;

    // ---- routines and delayed calls (reached through Behaviour) ----
    void StartRoutine(Behaviour* owner, Routine routine);
    void StopRoutines(Behaviour* owner);
    size_t RoutineCount() const;
    void Invoke(Behaviour* owner, std::string_view op, float delay, float rate);
    void CancelInvoke(Behaviour* owner, std::string_view op);  // empty op: all of owner's
    bool IsInvoking(const Behaviour* owner, std::string_view op) const;

private:
    friend class GameObject;
    friend class Behaviour;
    friend class Transform;
    friend class SceneLoader;
    friend class SceneLoaderAccess;
    struct RoutineState;
    struct DelayedCall;
    struct PhaseHook {
        int id;
        FramePhase phase;
        int order;
        // Shared so a hook can run while hooks are added or removed around it.
        std::shared_ptr<std::function<void()>> fn;
    };

    void RunHooks(FramePhase phase);
    void RunStarts();
    void RunFixedSteps();
    void RunPhase(uint32_t bit, void (Behaviour::*call)());
    void RunRoutines();
    void RunGuiPass();
    void RunDelayedCalls();
    void EndFrame();
    void ResumeRoutine(RoutineState& state);
    void DrainPendingFirstSteps();
    void FinishRoutine(RoutineState& state);

    // Lifecycle plumbing used by GameObject and Behaviour.
    void Register(Behaviour* b);
    void RefreshLive(Behaviour* b, bool callbacks);
    void ActivateTree(GameObject* root);  // Awake/OnEnable in hierarchy order after creation
    void OnHierarchyActiveChanged(GameObject* root);
    void IndexTag(GameObject* go, const std::string& oldTag, bool add);
    void DropDestroyedFromTagIndex();
    void RootAdded(GameObject* go);
    void RootRemoved(GameObject* go);
    void DestroyNow(GameObject* go, bool callbacks);
    void FlushDestroys();
    void UnloadSceneObjects();
    std::string SwitchToScene(const std::string& name, const Json& doc, const std::string& file);

    FrameClock clock_;
    FramePhase phase_ = FramePhase::EndOfFrame;
    MainThreadQueue mainQueue_;
    std::unordered_map<std::type_index, std::shared_ptr<void>> services_;
    std::vector<std::type_index> serviceOrder_;
    std::vector<PhaseHook> hooks_;
    std::vector<std::shared_ptr<std::function<void()>>>
        hookRun_;  // reused every phase: no allocation per frame
    int nextHookId_ = 1;
    GuiEventSource guiSource_;
    std::vector<GuiEvent> guiEvents_;  // reused every frame
    GuiEvent currentGuiEvent_;

    std::vector<std::unique_ptr<GameObject>> pool_;
    std::vector<GameObject*> roots_;
    std::unordered_map<std::string, std::vector<GameObject*>> tagIndex_;
    // Objects destroyed since the last flush, with the tag list that still holds them.
    using TagDrop = std::pair<std::vector<GameObject*>*, GameObject*>;
    std::vector<TagDrop> tagDrops_;
    std::vector<GameObject*> destroyQueue_;
    std::vector<Component*> componentDestroyQueue_;

    std::vector<Behaviour*> behaviours_;  // every behaviour, creation order
    std::vector<Behaviour*> updateList_, fixedList_, lateList_, guiList_;
    std::vector<Behaviour*> startQueue_;
    bool listsDirty_ = false;

    std::vector<std::unique_ptr<RoutineState>> routines_;
    std::vector<RoutineState*> pendingFirstSteps_;
    int routineDepth_ = 0;
    uint64_t nextRoutineId_ = 1;
    std::vector<std::unique_ptr<DelayedCall>> delayed_;

    std::string assetsDir_;
    std::vector<std::string> buildList_;
    bool buildListLoaded_ = false;
    std::string activeScene_;
    std::string pendingScene_;
    bool sceneRequested_ = false;
    std::unordered_map<std::string, TemplateRef> templates_;
    std::vector<std::pair<int, std::function<void(const std::string&)>>> sceneListeners_;
    int nextListenerId_ = 1;
    Engine* previous_ = nullptr;
    bool tearingDown_ = false;
    int buildDepth_ = 0;
};
