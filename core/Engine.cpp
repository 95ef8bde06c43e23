// The frame loop and the object lifecycle. The order of a frame lives here and
// nowhere else: see Engine::Step and FramePhase.
#include "core/Engine.h"

#include <algorithm>
#include <fstream>
#include <sstream>

#include "core/IAppServices.h"
#include "core/IInput.h"
#include "core/IPreferences.h"
#include "core/IWebClient.h"
#include "core/Log.h"
#include "core/SceneLoader.h"
#include "core/Transform.h"

// Drives the frame and carries objects through their lives. Step runs the phases in order, calling
// bound systems, hooks and the behaviours listed per phase, then frees what was destroyed and
// makes a requested scene switch. RefreshLive turns changes of the enabled flag and the hierarchy
// into Awake, OnEnable and OnDisable and queues Start for RunStarts. Destruction makes its calls
// and marks things dead at once, while FlushDestroys later clears the lists and frees the memory.
// Objects being built stay asleep until ActivateTree wakes them.
Engine::Engine() = default;

const char* FramePhaseName(FramePhase phase) {
    switch (phase) {
        case FramePhase::PlatformEvents:
            return "PlatformEvents";
        case FramePhase::Start:
            return "Start";
        case FramePhase::FixedStep:
            return "FixedStep";
        case FramePhase::Update:
            return "Update";
        case FramePhase::Routines:
            return "Routines";
        case FramePhase::Animation:
            return "Animation";
        case FramePhase::LateUpdate:
            return "LateUpdate";
        case FramePhase::Render:
            return "Render";
        case FramePhase::EndOfFrame:
            return "EndOfFrame";
    }
    return "?";
}

Engine::~Engine() {
    // Systems capture their backends; none may run once teardown begins.
    for (auto& system : systems_) system = nullptr;
    // Objects go first, while the services they may call in OnDisable still exist.
    for (GameObject* root : std::vector<GameObject*>(objects_.Roots())) DestroyNow(root, true);
    // DestroyNow has only marked the objects dead, so routines are destroyed while the memory they
    // may point to still exists. Clear then frees the objects, and the services go last because
    // component destructors, such as a collider's, may still call one.
    scheduler_.DestroyRoutines();
    objects_.Clear();
    services_.ReleaseAll();
}

IPreferences& Engine::Prefs() const {
    auto* p = GetService<IPreferences>();
    // The method returns a reference, so it has no way to report a missing store. Code that can do
    // without one asks GetService directly, as Step does.
    if (!p) {
        Log::Error("no preferences store is set up; the engine cannot run without one");
        std::abort();
    }
    return *p;
}
IInput* Engine::Input() const {
    return GetService<IInput>();
}
IAppServices* Engine::App() const {
    return GetService<IAppServices>();
}
IWebClient* Engine::Web() const {
    return GetService<IWebClient>();
}
IReachability* Engine::Reachability() const {
    return GetService<IReachability>();
}

// ---------------------------------------------------------------- frame

void Engine::Step(float unscaledDt) {
    if (unscaledDt < 0.0f) unscaledDt = 0.0f;
    clock_.BeginFrame(unscaledDt);
    Log::SetFrame(clock_.frameCount());
    // Looked up once so that BeginFrame and EndFrame reach the same store. Going through Prefs()
    // would abort when there is none.
    auto* prefs = GetService<IPreferences>();
    if (prefs) prefs->BeginFrame();

    phase_ = FramePhase::PlatformEvents;
    if (auto* input = Input()) input->Sample();
    if (auto* web = Web()) web->Poll();
    // Draining after the input sample and the web poll lets work they post to the queue run in
    // this same frame.
    mainQueue_.Drain();
    RunSystem(FrameSystem::UIInput);
    RunHooks(FramePhase::PlatformEvents);

    phase_ = FramePhase::Start;
    // Starts come before the fixed steps and Update because RunPhase skips behaviours that have
    // not started. One enabled during the last frame's Update gets its Start here and its first
    // Update further down.
    RunStarts();

    phase_ = FramePhase::FixedStep;
    RunFixedSteps();  // each: physics-step calls, FrameSystem::Physics, hooks

    phase_ = FramePhase::Update;
    RunPhase(kPhaseUpdate, &Behaviour::Update);
    RunSystem(FrameSystem::Tweens);
    RunSystem(FrameSystem::Navigation);
    RunHooks(FramePhase::Update);

    phase_ = FramePhase::Routines;
    scheduler_.RunRoutines();
    scheduler_.RunDelayedCalls();

    phase_ = FramePhase::Animation;
    RunSystem(FrameSystem::Animation);
    RunHooks(FramePhase::Animation);

    phase_ = FramePhase::LateUpdate;
    RunPhase(kPhaseLateUpdate, &Behaviour::LateUpdate);

    phase_ = FramePhase::Render;
    RunSystem(FrameSystem::Audio);
    RunSystem(FrameSystem::Render);
    RunHooks(FramePhase::Render);
    RunGuiPass();

    phase_ = FramePhase::EndOfFrame;
    // The preferences close their frame after this, so values written from OnDestroy or from a new
    // scene's Awake still belong to the current frame.
    EndFrame();
    if (prefs) prefs->EndFrame();
}

void Engine::RunFrames(int frames, float dt) {
    for (int i = 0; i < frames; ++i) Step(dt);
}

// The first backend keeps its slot until UnbindSystem empties it; a later bind is logged and
// answered with false.
bool Engine::BindSystem(FrameSystem system, std::function<void()> run) {
    auto& slot = systems_[static_cast<size_t>(system)];
    if (slot) {
        Log::Error(std::string("the ") + FrameSystemOf(system).name +
                   " system already has a backend; a second one is not bound");
        return false;
    }
    slot = std::move(run);
    return true;
}

void Engine::UnbindSystem(FrameSystem system) {
    systems_[static_cast<size_t>(system)] = nullptr;
}

bool Engine::HasSystem(FrameSystem system) const {
    return static_cast<bool>(systems_[static_cast<size_t>(system)]);
}

void Engine::RunSystem(FrameSystem system) {
    if (auto& run = systems_[static_cast<size_t>(system)]) run();
}

// Returns the id RemovePhaseHook needs, or 0 when the phase runs no hooks.
int Engine::AddPhaseHook(FramePhase phase, std::function<void()> hook, int order) {
    if (!PhaseRunsHooks(phase)) {
        Log::Error(
            std::string("a hook for the ") + FramePhaseName(phase) +
            " phase would never run: hooks run in PlatformEvents, FixedStep, Update, Animation and Render");
        return 0;
    }
    const int id = nextHookId_++;
    hooks_.push_back({id, phase, order, std::make_shared<std::function<void()>>(std::move(hook))});
    // The stable sort keeps hooks of equal order in the sequence they were added: A with order 5,
    // then B and C with order 0, run as B, C, A.
    std::stable_sort(hooks_.begin(), hooks_.end(), [](const PhaseHook& a, const PhaseHook& b) {
        return a.phase != b.phase ? a.phase < b.phase : a.order < b.order;
    });
    return id;
}

void Engine::RemovePhaseHook(int id) {
    // Passes in progress hold their own pointers in hookRun_, so those are emptied first. This has
    // to come before the erase, since the match needs the function pointer still stored in hooks_.
    for (auto& h : hooks_)
        if (h.id == id)
            for (auto& pending : hookRun_)
                if (pending == h.fn) pending.reset();
    hooks_.erase(
        std::remove_if(hooks_.begin(), hooks_.end(), [id](const PhaseHook& h) { return h.id == id; }),
        hooks_.end());
}

void Engine::RunHooks(FramePhase phase) {
    // Hooks may add or remove hooks; walk the ones of this phase as they were at its start.
    // A hook removed meanwhile has its slot emptied, so it does not run after removal.
    const size_t first = hookRun_.size();
    // hookRun_ works as a stack, so a hook may start another pass. If the outer pass filled slots
    // 0 to 2, the inner one begins at 3 and cuts the list back to 3 when it ends, leaving the
    // outer slots as they were.
    for (auto& h : hooks_)
        if (h.phase == phase) hookRun_.push_back(h.fn);
    for (size_t i = first; i < hookRun_.size(); ++i) {
        // The copy keeps the function alive while it runs, even if the hook removes itself, and
        // stays valid if a nested pass makes hookRun_ grow and move.
        const auto fn = hookRun_[i];
        if (fn && *fn) (*fn)();
    }
    hookRun_.resize(first);
}

void Engine::RunStarts() {
    // Starts that create objects whose Start is due are run in this same step.
    for (size_t i = 0; i < startQueue_.size(); ++i) {
        // Reached by index, with the size read anew each round, because a Start may append to the
        // queue and move its storage.
        Behaviour* b = startQueue_[i];
        if (!b->IsAlive()) continue;
        // Cleared before the live test, so a behaviour disabled before its turn can be queued
        // again by RefreshLive when it is next enabled.
        b->startQueued_ = false;
        if (!b->live_ || b->started_) continue;
        // Set before the call, so a Start that disables and enables its own behaviour does not
        // queue a second Start.
        b->started_ = true;
        b->Start();
    }
    startQueue_.clear();
}

void Engine::RunFixedSteps() {
    // Fixed-step code sees bodies where the simulation left them; the rest of the frame sees
    // them part of the way on to their next step, so motion is even at any frame rate.
    bool first = true;
    // A frame may run no step or several. The stepped poses are restored just before the first
    // one, while the shown poses are set after the loop even when no step ran.
    while (clock_.BeginFixedStep()) {
        if (first) RunSystem(FrameSystem::SteppedPoses);
        first = false;
        RunPhase(kPhaseFixedUpdate, &Behaviour::FixedUpdate);
        RunSystem(FrameSystem::Physics);
        RunHooks(FramePhase::FixedStep);
        clock_.EndFixedStep();
    }
    RunSystem(FrameSystem::ShownPoses);
}

void Engine::RunPhase(uint32_t bit, void (Behaviour::*call)()) {
    // Any bit other than the first three selects the GUI list, so callers must pass exactly one
    // phase bit.
    std::vector<Behaviour*>* list = bit == kPhaseUpdate        ? &updateList_
                                    : bit == kPhaseFixedUpdate ? &fixedList_
                                    : bit == kPhaseLateUpdate  ? &lateList_
                                                               : &guiList_;
    // Behaviours added during the walk are not started yet, so a fixed count is enough.
    const size_t n = list->size();
    for (size_t i = 0; i < n; ++i) {
        // Behaviours are reached by index because a call may append to the list and move its
        // storage. Nothing may be erased during the walk: destroying clears live_, which makes the
        // test below skip the entry, and the erasing is left to FlushDestroys.
        Behaviour* b = (*list)[i];
        if (b->live_ && b->started_) (b->*call)();
    }
}

void Engine::RunGuiPass() {
    guiSource_.Collect(Input(), guiEvents_);
    // The whole GUI list runs once per event, so three events in a frame mean three OnGUI calls
    // for a live, started behaviour.
    for (const GuiEvent& e : guiEvents_) {
        currentGuiEvent_ = e;
        RunPhase(kPhaseGui, &Behaviour::OnGUI);
    }
    // Code that asks for the current event outside the pass gets a default one instead of the last
    // one handled.
    currentGuiEvent_ = GuiEvent{};
}

void Engine::EndFrame() {
    // Objects destroyed during the frame are gone before a scene switch begins. One request is
    // taken per frame, and a load that fails is logged.
    FlushDestroys();
    if (std::string name; scenes_.TakeRequest(name))
        if (const std::string err = LoadSceneNow(name); !err.empty()) Log::Error(err);
}

// ---------------------------------------------------------------- lifecycle

void Engine::Register(Behaviour* b) {
    behaviours_.push_back(b);
    if (b->phases_ & kPhaseUpdate) updateList_.push_back(b);
    if (b->phases_ & kPhaseFixedUpdate) fixedList_.push_back(b);
    if (b->phases_ & kPhaseLateUpdate) lateList_.push_back(b);
    if (b->phases_ & kPhaseGui) guiList_.push_back(b);
}

// Brings a behaviour's live state into line with its flag and its object. Awake needs just a live
// object, so a disabled behaviour on a shown object wakes at once, and a later SetEnabled(true)
// brings OnEnable and a queued Start. With callbacks false the state changes but none of the
// behaviour's methods are called.
void Engine::RefreshLive(Behaviour* b, bool callbacks) {
    GameObject* go = b->gameObject_;
    const bool objectLive = b->IsAlive() && go->IsAlive() && go->activeInHierarchy_ && !go->building_;
    if (objectLive && !b->awoken_) {
        b->awoken_ = true;
        if (callbacks) b->Awake();
    }
    // Worked out again after Awake, which may have disabled the behaviour, hidden its object or
    // destroyed either.
    const bool shouldLive =
        b->enabled_ && b->IsAlive() && go->IsAlive() && go->activeInHierarchy_ && !go->building_;
    if (shouldLive && !b->live_) {
        // Set before OnEnable, so a behaviour that disables itself in there is seen as live and
        // gets its OnDisable. The test after the call then finds live_ false and queues no Start.
        b->live_ = true;
        if (callbacks) b->OnEnable();
        if (b->live_ && !b->started_ && !b->startQueued_) {
            b->startQueued_ = true;
            startQueue_.push_back(b);
        }
    } else if (!shouldLive && b->live_) {
        b->live_ = false;
        if (callbacks) b->OnDisable();
    }
    // Hiding the object (not just disabling the component) ends its routines.
    if (!go->activeInHierarchy_ || !b->IsAlive()) scheduler_.StopRoutines(b);
}

void Engine::OnHierarchyActiveChanged(GameObject* go) {
    if (!go->IsAlive()) return;
    Transform* parent = go->transform_->parent();
    const bool parentActive = parent ? parent->gameObject()->activeInHierarchy_ : true;
    const bool now = go->activeSelf_ && parentActive;
    // The walk ends where nothing changes. A child switched off by its own flag stays inactive
    // when its parent is shown, so its descendants need no visit.
    if (now == go->activeInHierarchy_) return;
    go->activeInHierarchy_ = now;
    // An object still being built just records the new state; ActivateTree wakes its behaviours
    // later.
    if (!go->building_) {
        // Components may add components or objects from their calls: walk copies.
        std::vector<Behaviour*> list;
        for (auto& c : go->components_)
            if (auto* b = dynamic_cast<Behaviour*>(c.get())) list.push_back(b);
        for (Behaviour* b : list)
            if (b->IsAlive()) RefreshLive(b, true);
    }
    // Copied because the calls made further down may add, move or detach children.
    const std::vector<Transform*> children = go->transform_->children();
    for (Transform* child : children) OnHierarchyActiveChanged(child->gameObject());
}

void Engine::ActivateTree(GameObject* go) {
    // Must be cleared first, since RefreshLive treats an object under construction as not live.
    // The walk goes from parent to child because a child's active state is worked out from its
    // parent's.
    go->building_ = false;
    Transform* parent = go->transform_->parent();
    go->activeInHierarchy_ = go->activeSelf_ && (!parent || parent->gameObject()->activeInHierarchy_);
    std::vector<Behaviour*> list;
    for (auto& c : go->components_)
        if (auto* b = dynamic_cast<Behaviour*>(c.get())) list.push_back(b);
    for (Behaviour* b : list)
        if (b->IsAlive() && go->IsAlive()) RefreshLive(b, true);
    const std::vector<Transform*> children = go->transform_->children();
    // Children that the calls above created outside a build are already awake, so only those still
    // marked as building are activated.
    for (Transform* child : children)
        if (child->gameObject()->building_) ActivateTree(child->gameObject());
}

GameObject* Engine::CreateGameObject(std::string name, Transform* parent) {
    auto go = std::unique_ptr<GameObject>(new GameObject(*this, std::move(name)));
    GameObject* raw = go.get();
    if (parent) {
        raw->transform_->parent_ = parent;
        parent->children_.push_back(raw->transform_);
        raw->activeInHierarchy_ = parent->gameObject()->activeInHierarchy_;
        // A child of a sleeping object, or one created during a build, sleeps as well, so its
        // behaviours are not woken before the tree is complete.
        raw->building_ = parent->gameObject()->building_ || buildDepth_ > 0;
    } else {
        raw->building_ = buildDepth_ > 0;
    }
    return objects_.Add(std::move(go), parent == nullptr);
}

void Engine::KeepAlive(GameObject* go) {
    if (!go) return;
    // The mark goes on the root because a scene switch tests only roots. Keeping one child
    // therefore keeps its whole tree, siblings included.
    Transform* root = go->transform_->root();
    root->gameObject()->keptAlive_ = true;
}

void Engine::Destroy(GameObject* go) {
    // The alive test makes a second Destroy of the same object do nothing, so it is not queued
    // twice.
    if (!go || !go->IsAlive()) return;
    DestroyNow(go, true);
    // Memory stays until the end of the frame so raw pointers held inside the current call stay valid.
    destroyQueue_.push_back(go);
}

void Engine::Destroy(Component* c) {
    // A transform cannot be destroyed by itself, because the engine reaches parents and children
    // through it for as long as the object exists.
    if (!c || !c->IsAlive() || dynamic_cast<Transform*>(c)) return;
    if (auto* b = dynamic_cast<Behaviour*>(c)) {
        if (b->live_) {
            b->live_ = false;
            b->OnDisable();
        }
        // OnDestroy goes only to behaviours that had their Awake. The component is marked
        // destroyed after the calls, so it still counts as alive while they run.
        if (b->awoken_) b->OnDestroy();
        scheduler_.StopRoutines(b);
        scheduler_.CancelInvoke(b, {});
    }
    c->MarkDestroyed();
    componentDestroyQueue_.push_back(c);
    listsDirty_ = true;
}

void Engine::DestroyNow(GameObject* go, bool callbacks) {
    // A call made during the walk may already have destroyed a child in the copied list. Its
    // memory is kept until the flush, so it can still be asked and is then passed over.
    if (!go->IsAlive()) return;
    // Children first is what most scripts expect from OnDestroy of a parent.
    const std::vector<Transform*> children = go->transform_->children();
    for (Transform* child : children) DestroyNow(child->gameObject(), callbacks);
    for (auto& c : go->components_) {
        if (!c->IsAlive()) continue;
        if (auto* b = dynamic_cast<Behaviour*>(c.get())) {
            if (b->live_) {
                b->live_ = false;
                if (callbacks) b->OnDisable();
            }
            if (b->awoken_ && callbacks) b->OnDestroy();
            // Delayed calls are not cancelled here; FlushDestroys drops those of dead behaviours
            // in one go.
            scheduler_.StopRoutines(b);
        }
        c->MarkDestroyed();
    }
    objects_.ForgetTag(go);
    go->MarkDestroyed();
    listsDirty_ = true;
}

void Engine::FlushDestroys() {
    if (destroyQueue_.empty() && componentDestroyQueue_.empty() && !listsDirty_) return;
    auto dead = [](Behaviour* b) { return !b->IsAlive(); };
    // The lists are cleaned before anything is freed, because the test reads the alive flag from
    // the behaviours themselves.
    for (auto* list : {&behaviours_, &updateList_, &fixedList_, &lateList_, &guiList_, &startQueue_})
        list->erase(std::remove_if(list->begin(), list->end(), dead), list->end());
    scheduler_.DropDeadCalls();
    listsDirty_ = false;

    // An object destroyed in the same frame still has its memory here, as objects are freed last,
    // so reading its component list is valid.
    for (Component* c : componentDestroyQueue_) {
        GameObject* go = c->gameObject_;
        if (!go) continue;
        auto& comps = go->components_;
        comps.erase(std::remove_if(comps.begin(), comps.end(),
                                   [c](const std::unique_ptr<Component>& p) { return p.get() == c; }),
                    comps.end());
    }
    componentDestroyQueue_.clear();

    // Each destroyed subtree leaves its parent; the store frees every destroyed object.
    std::vector<GameObject*> goneRoots;
    // Only the top object of each Destroy call is in this queue. If a child and then its parent
    // were destroyed, the child is detached from the parent here and the parent goes on to the
    // list of roots.
    for (GameObject* go : destroyQueue_) {
        if (go->transform_->parent_)
            go->transform_->DetachFromParent();
        else
            goneRoots.push_back(go);
    }
    destroyQueue_.clear();
    objects_.Free(goneRoots);
}

// Removes objects without OnDisable or OnDestroy. The flush also frees whatever else was waiting,
// so pointers to objects destroyed earlier in the frame end here too.
void Engine::DiscardSilently(const SceneBuildKey&, const std::vector<GameObject*>& roots) {
    for (GameObject* r : roots) {
        if (!r->IsAlive()) continue;
        DestroyNow(r, false);
        destroyQueue_.push_back(r);
    }
    FlushDestroys();
}

// ---------------------------------------------------------------- finding

GameObject* Engine::FindByPath(std::string_view path) const {
    return objects_.FindByPath(path);
}
GameObject* Engine::Find(std::string_view nameOrPath) const {
    return objects_.Find(nameOrPath);
}
GameObject* Engine::FindWithTag(std::string_view tag) const {
    return objects_.FindWithTag(tag);
}
std::vector<GameObject*> Engine::FindGameObjectsWithTag(std::string_view tag) const {
    return objects_.FindGameObjectsWithTag(tag);
}
void Engine::WalkHierarchy(const std::function<bool(GameObject*)>& visit) const {
    objects_.WalkHierarchy(visit);
}
Component* Engine::FindComponentByType(const TypeInfo& type, bool includeInactive) const {
    return objects_.FindComponentByType(type, includeInactive);
}

// ---------------------------------------------------------------- routines and delayed calls

void Engine::StartRoutine(Behaviour* owner, Routine routine) {
    scheduler_.StartRoutine(owner, std::move(routine));
}
void Engine::StopRoutines(Behaviour* owner) {
    scheduler_.StopRoutines(owner);
}
size_t Engine::RoutineCount() const {
    return scheduler_.RoutineCount();
}
void Engine::Invoke(Behaviour* owner, std::string_view op, float delay, float rate) {
    scheduler_.Invoke(owner, op, delay, rate);
}
void Engine::CancelInvoke(Behaviour* owner, std::string_view op) {
    scheduler_.CancelInvoke(owner, op);
}
bool Engine::IsInvoking(const Behaviour* owner, std::string_view op) const {
    return scheduler_.IsInvoking(owner, op);
}

// ---------------------------------------------------------------- scenes

void Engine::SetAssetsDir(std::string dir) {
    scenes_.SetAssetsDir(std::move(dir));
}

const std::vector<std::string>& Engine::BuildList() {
    return scenes_.BuildList();
}

// Just records the request. EndFrame carries it out, so the calling behaviour and its scene
// survive the rest of the frame.
void Engine::LoadScene(std::string name) {
    scenes_.Request(std::move(name));
}

void Engine::LoadScene(int buildIndex) {
    const auto& list = BuildList();
    // With three scenes in the list, positions 0 to 2 are accepted, while -1 and 3 are logged and
    // change nothing.
    if (buildIndex < 0 || buildIndex >= static_cast<int>(list.size())) {
        Log::Error("no scene at build position " + std::to_string(buildIndex));
        return;
    }
    LoadScene(list[static_cast<size_t>(buildIndex)]);
}

// Switches inside this call, unlike LoadScene, and frees the old scene's objects before returning.
// It must not be called from a behaviour or in the middle of a phase walk, whose lists the flush
// shortens.
std::string Engine::LoadSceneNow(const std::string& name) {
    const std::string file = scenes_.FileOf(name);
    std::string err;
    const std::shared_ptr<const Json> doc = scenes_.ParsedFile(file, err);
    if (!doc) return err;
    return SwitchToScene(name, *doc, file);
}

std::string Engine::LoadSceneFromText(const std::string& text, const std::string& sceneName) {
    std::string err;
    Json doc = SceneLoader::ParseText(text, sceneName + ".json", err);
    if (!err.empty()) return err;
    return SwitchToScene(sceneName, doc, sceneName + ".json");
}

std::string Engine::SwitchToScene(const std::string& name, const Json& doc, const std::string& file) {
    // Building comes first, so a bad file returns its error while the current scene is still
    // whole.
    SceneLoader::Built built = SceneLoader::Build(*this, doc, file);
    if (!built.error.empty()) return built.error;
    // The new scene exists but sleeps; the old one goes now, with its calls.
    for (GameObject* root : std::vector<GameObject*>(objects_.Roots())) {
        // The new roots are already among these and are told apart by their building mark; roots
        // marked by KeepAlive carry over to the new scene.
        if (root->keptAlive_ || root->building_ || !root->IsAlive()) continue;
        Destroy(root);
    }
    FlushDestroys();
    // The new name and templates are in place before the objects wake, so an Awake or OnEnable can
    // already look its templates up.
    scenes_.SetActive(name, std::move(built.templates));
    for (GameObject* root : built.roots)
        if (root->IsAlive()) ActivateTree(root);
    // These wait until the roots have been activated, and the loaded listeners come after them.
    for (auto& fn : built.whenLive) fn();
    scenes_.NotifyLoaded(name);
    return {};
}

int Engine::AddSceneLoadedListener(std::function<void(const std::string&)> listener) {
    return scenes_.AddLoadedListener(std::move(listener));
}

void Engine::RemoveSceneLoadedListener(int id) {
    scenes_.RemoveLoadedListener(id);
}

void Engine::RegisterSceneSection(std::string name, SectionHandler handler) {
    SceneManager::RegisterSection(std::move(name), std::move(handler));
}

const Engine::SectionHandler* Engine::FindSceneSection(std::string_view name) {
    return SceneManager::FindSection(name);
}

const TemplateRef Engine::FindTemplate(const std::string& name) const {
    return scenes_.FindTemplate(name);
}

// The object comes back awake, with Awake and OnEnable already called where they apply, while
// Start waits for RunStarts. A failed build is logged and gives null.
GameObject* Engine::Instantiate(const TemplateAsset& asset, Transform* parent) {
    std::string err;
    GameObject* go = SceneLoader::BuildTemplate(*this, asset, parent, err);
    if (!go) {
        Log::Error(err);
        return nullptr;
    }
    ActivateTree(go);
    return go;
}

GameObject* Engine::Instantiate(const TemplateAsset& asset, const glm::vec3& position,
                                const glm::quat& rotation, Transform* parent) {
    std::string err;
    GameObject* go = SceneLoader::BuildTemplate(*this, asset, parent, err);
    if (!go) {
        Log::Error(err);
        return nullptr;
    }
    // Placed while still asleep, so Awake and OnEnable see the final position and a collider joins
    // the physics world there instead of at the template's own place.
    go->transform()->SetPosition(position);
    go->transform()->SetRotation(rotation);
    ActivateTree(go);
    return go;
}
