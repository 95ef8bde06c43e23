// The engine: the frame loop (in the order of FramePhase) and the object lifecycle, over
// the parts it composes: the object store, the scheduler of routines and delayed calls,
// the scene manager, the services and the clock.
#pragma once
#include <array>
#include <functional>
#include <glm/fwd.hpp>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/Component.h"
#include "core/FrameClock.h"
#include "core/FramePhase.h"
#include "core/GameObject.h"
#include "core/GuiEvent.h"
#include "core/MainThreadQueue.h"
#include "core/ObjectStore.h"
#include "core/Routine.h"
#include "core/SceneManager.h"
#include "core/Scheduler.h"
#include "core/ServiceRegistry.h"
#include "core/TypeRegistry.h"

class SceneBuildKey;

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

    // ---- services ----
    template <class S>
    void SetService(std::shared_ptr<S> service) {
        services_.Set<S>(std::move(service));
    }
    template <class S>
    S* GetService() const {
        return services_.Get<S>();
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
    // Binds the backend of one of the frame's systems (kFrameSystems says when it runs).
    // Refused, with an error, when the system already has one. Returns whether it was bound.
    bool BindSystem(FrameSystem system, std::function<void()> run);
    void UnbindSystem(FrameSystem system);
    bool HasSystem(FrameSystem system) const;
    // Extra work after the systems of a phase, for what is not one of the frame's systems
    // (tests, tools). Phases that run no hooks (see PhaseRunsHooks) refuse one with an
    // error and return 0; otherwise returns the hook's id.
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
    const std::vector<GameObject*>& Roots() const { return objects_.Roots(); }
    size_t ObjectCount() const { return objects_.Count(); }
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
    const std::string& AssetsDir() const { return scenes_.AssetsDir(); }
    // The scene names of assets/build.json in build order.
    const std::vector<std::string>& BuildList();
    // The prefabs that live for the whole run (assets/build.json "runWide"); see StartRun.
    const std::vector<std::string>& RunWide() { return scenes_.RunWide(); }
    // Adds a scene file from outside the assets folder (a test fixture) to the build list.
    void AddScene(const std::string& name, std::string file) { scenes_.AddScene(name, std::move(file)); }
    // Asks for a scene load at the end of this frame (by name or build position).
    void LoadScene(std::string name);
    void LoadScene(int buildIndex);
    // Loads at once (between frames: start-up, tests). Returns the error, empty on success.
    std::string LoadSceneNow(const std::string& name);
    // Loads a scene from JSON text at once (tests).
    std::string LoadSceneFromText(const std::string& text, const std::string& sceneName = "Test");
    const std::string& ActiveScene() const { return scenes_.ActiveScene(); }
    int AddSceneLoadedListener(std::function<void(const std::string&)> listener);
    void RemoveSceneLoadedListener(int id);
    // Scene-level sections besides objects and templates ("navmesh", "render"...):
    // a handler runs after the scene's objects exist, still asleep and beside the old
    // scene; it reports errors on ctx and leaves work for the live scene on ctx.whenLive.
    using SectionHandler = SceneManager::SectionHandler;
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

    // ---- for the scene loader only (it alone can make the key) ----
    // Objects created between these two are built asleep: no calls until they are woken.
    void BeginBuild(const SceneBuildKey&) { ++buildDepth_; }
    void EndBuild(const SceneBuildKey&) { --buildDepth_; }
    // Removes what a failed load built, with no calls and at once.
    void DiscardSilently(const SceneBuildKey&, const std::vector<GameObject*>& roots);

private:
    // They report their changes (tags, activation, parents, new components) to the lifecycle.
    friend class GameObject;
    friend class Behaviour;
    friend class Transform;
    struct PhaseHook {
        int id;
        FramePhase phase;
        int order;
        // Shared so a hook can run while hooks are added or removed around it.
        std::shared_ptr<std::function<void()>> fn;
    };

    void RunSystem(FrameSystem system);
    void RunHooks(FramePhase phase);
    void RunStarts();
    void RunFixedSteps();
    void RunPhase(uint32_t bit, void (Behaviour::*call)());
    void RunGuiPass();
    void EndFrame();

    // Lifecycle plumbing used by GameObject and Behaviour.
    void Register(Behaviour* b);
    void RefreshLive(Behaviour* b, bool callbacks);
    void ActivateTree(GameObject* root);  // Awake/OnEnable in hierarchy order after creation
    void OnHierarchyActiveChanged(GameObject* root);
    void IndexTag(GameObject* go, const std::string& oldTag) { objects_.Retag(go, oldTag); }
    void RootAdded(GameObject* go) { objects_.AddRoot(go); }
    void RootRemoved(GameObject* go) { objects_.RemoveRoot(go); }
    void DestroyNow(GameObject* go, bool callbacks);
    void FlushDestroys();
    std::string SwitchToScene(const std::string& name, const Json& doc, const std::string& file);

    FrameClock clock_;
    ServiceRegistry services_;
    ObjectStore objects_;
    Scheduler scheduler_{clock_};
    SceneManager scenes_;
    MainThreadQueue mainQueue_;

    // The frame: its phase, its systems and the extra hooks.
    FramePhase phase_ = FramePhase::EndOfFrame;
    std::array<std::function<void()>, kFrameSystemCount> systems_;
    std::vector<PhaseHook> hooks_;
    std::vector<std::shared_ptr<std::function<void()>>>
        hookRun_;  // reused every phase: no allocation per frame
    int nextHookId_ = 1;
    GuiEventSource guiSource_;
    std::vector<GuiEvent> guiEvents_;  // reused every frame
    GuiEvent currentGuiEvent_;

    // The lifecycle: who gets which calls, what starts next, what goes at the end of the frame.
    std::vector<Behaviour*> behaviours_;  // every behaviour, creation order
    std::vector<Behaviour*> updateList_, fixedList_, lateList_, guiList_;
    std::vector<Behaviour*> startQueue_;
    bool listsDirty_ = false;
    std::vector<GameObject*> destroyQueue_;
    std::vector<Component*> componentDestroyQueue_;
    int buildDepth_ = 0;
};
