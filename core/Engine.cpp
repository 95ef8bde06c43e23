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

namespace {
Engine* gCurrent = nullptr;
// Frame times are summed in doubles; this absorbs the last bits of rounding
// so that 120 frames of 1/60 s count as the full 2 seconds.
constexpr double kTimeEpsilon = 1e-6;
constexpr int kMaxFixedStepsPerFrame = 16;

std::unordered_map<std::string, Engine::SectionHandler>& SectionHandlers() {
    static std::unordered_map<std::string, Engine::SectionHandler> handlers;
    return handlers;
}
}  // namespace

struct Engine::RoutineState {
    uint64_t id = 0;
    Routine::Handle handle;
    Ref<Behaviour> owner;
    const Behaviour* ownerRaw = nullptr;
    WaitKind wait = WaitKind::None;
    double waitUntil = 0.0;
    int64_t waitFrame = 0;
    std::shared_ptr<WebRequest> request;
    bool running = false;
    bool finished = false;
    bool cancelled = false;
};

struct Engine::DelayedCall {
    Ref<Behaviour> owner;
    const Behaviour* ownerRaw = nullptr;
    std::string op;
    const OpInfo* info = nullptr;
    double due = 0.0;
    float rate = -1.0f;  // below zero: once
    int64_t createdFrame = 0;
    bool cancelled = false;
};

Engine::Engine() {
    previous_ = gCurrent;
    gCurrent = this;
}

Engine::~Engine() {
    tearingDown_ = true;
    // Objects go first, while the services they may call in OnDisable still exist.
    for (GameObject* root : std::vector<GameObject*>(roots_)) DestroyNow(root, true);
    for (auto& r : routines_)
        if (r->handle) r->handle.destroy();
    routines_.clear();
    pool_.clear();
    for (auto it = serviceOrder_.rbegin(); it != serviceOrder_.rend(); ++it) services_.erase(*it);
    if (gCurrent == this) gCurrent = previous_;
}

Engine& Engine::Get() {
    return *gCurrent;
}
Engine* Engine::Current() {
    return gCurrent;
}

IPreferences& Engine::Prefs() const {
    auto* p = GetService<IPreferences>();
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
    clock_.frame_++;
    Log::SetFrame(clock_.frame_);
    clock_.unscaledDeltaTime_ = unscaledDt;
    clock_.deltaTime_ = unscaledDt * clock_.timeScale_;
    clock_.time_ += clock_.deltaTime_;
    clock_.realTime_ += unscaledDt;
    auto* prefs = GetService<IPreferences>();
    if (prefs) prefs->BeginFrame();

    phase_ = FramePhase::PlatformEvents;
    if (auto* input = Input()) input->Sample();
    if (auto* web = Web()) web->Poll();
    mainQueue_.Drain();
    RunHooks(FramePhase::PlatformEvents);

    phase_ = FramePhase::Start;
    RunStarts();

    phase_ = FramePhase::FixedStep;
    RunFixedSteps();

    phase_ = FramePhase::Update;
    RunPhase(kPhaseUpdate, &Behaviour::Update);
    RunHooks(FramePhase::Update);

    phase_ = FramePhase::Routines;
    RunRoutines();
    RunDelayedCalls();

    phase_ = FramePhase::Animation;
    RunHooks(FramePhase::Animation);

    phase_ = FramePhase::LateUpdate;
    RunPhase(kPhaseLateUpdate, &Behaviour::LateUpdate);

    phase_ = FramePhase::Render;
    RunHooks(FramePhase::Render);
    RunGuiPass();

    phase_ = FramePhase::EndOfFrame;
    EndFrame();
    if (prefs) prefs->EndFrame();
}

void Engine::RunFrames(int frames, float dt) {
    for (int i = 0; i < frames; ++i) Step(dt);
}

int Engine::AddPhaseHook(FramePhase phase, std::function<void()> hook, int order) {
    const int id = nextHookId_++;
    hooks_.push_back({id, phase, order, std::make_shared<std::function<void()>>(std::move(hook))});
    std::stable_sort(hooks_.begin(), hooks_.end(), [](const PhaseHook& a, const PhaseHook& b) {
        return a.phase != b.phase ? a.phase < b.phase : a.order < b.order;
    });
    return id;
}

void Engine::RemovePhaseHook(int id) {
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
    for (auto& h : hooks_)
        if (h.phase == phase) hookRun_.push_back(h.fn);
    for (size_t i = first; i < hookRun_.size(); ++i) {
        const auto fn = hookRun_[i];
        if (fn && *fn) (*fn)();
    }
    hookRun_.resize(first);
}

void Engine::RunStarts() {
    // Starts that create objects whose Start is due are run in this same step.
    for (size_t i = 0; i < startQueue_.size(); ++i) {
        Behaviour* b = startQueue_[i];
        if (!b->IsAlive()) continue;
        b->startQueued_ = false;
        if (!b->live_ || b->started_) continue;
        b->started_ = true;
        b->Start();
    }
    startQueue_.clear();
}

void Engine::RunFixedSteps() {
    clock_.fixedAccumulator_ += clock_.deltaTime_;
    int steps = 0;
    while (clock_.fixedAccumulator_ + kTimeEpsilon >= clock_.fixedDeltaTime_ &&
           steps < kMaxFixedStepsPerFrame) {
        clock_.fixedAccumulator_ -= clock_.fixedDeltaTime_;
        clock_.inFixedStep_ = true;
        RunPhase(kPhaseFixedUpdate, &Behaviour::FixedUpdate);
        RunHooks(FramePhase::FixedStep);
        clock_.inFixedStep_ = false;
        ++steps;
    }
    if (steps == kMaxFixedStepsPerFrame) clock_.fixedAccumulator_ = 0.0;  // a long stall is not made up
    if (clock_.fixedAccumulator_ < 0.0) clock_.fixedAccumulator_ = 0.0;
}

void Engine::RunPhase(uint32_t bit, void (Behaviour::*call)()) {
    std::vector<Behaviour*>* list = bit == kPhaseUpdate        ? &updateList_
                                    : bit == kPhaseFixedUpdate ? &fixedList_
                                    : bit == kPhaseLateUpdate  ? &lateList_
                                                               : &guiList_;
    // Behaviours added during the walk are not started yet, so a fixed count is enough.
    const size_t n = list->size();
    for (size_t i = 0; i < n; ++i) {
        Behaviour* b = (*list)[i];
        if (b->live_ && b->started_) (b->*call)();
    }
}

void Engine::RunGuiPass() {
    guiSource_.Collect(Input(), guiEvents_);
    for (const GuiEvent& e : guiEvents_) {
        currentGuiEvent_ = e;
        RunPhase(kPhaseGui, &Behaviour::OnGUI);
    }
    currentGuiEvent_ = GuiEvent{};
}

void Engine::EndFrame() {
    FlushDestroys();
    if (sceneRequested_) {
        sceneRequested_ = false;
        const std::string name = pendingScene_;
        const std::string err = LoadSceneNow(name);
        if (!err.empty()) Log::Error(err);
    }
}

// ---------------------------------------------------------------- lifecycle

void Engine::Register(Behaviour* b) {
    behaviours_.push_back(b);
    if (b->phases_ & kPhaseUpdate) updateList_.push_back(b);
    if (b->phases_ & kPhaseFixedUpdate) fixedList_.push_back(b);
    if (b->phases_ & kPhaseLateUpdate) lateList_.push_back(b);
    if (b->phases_ & kPhaseGui) guiList_.push_back(b);
}

void Engine::RefreshLive(Behaviour* b, bool callbacks) {
    GameObject* go = b->gameObject_;
    const bool objectLive = b->IsAlive() && go->IsAlive() && go->activeInHierarchy_ && !go->building_;
    if (objectLive && !b->awoken_) {
        b->awoken_ = true;
        if (callbacks) b->Awake();
    }
    const bool shouldLive =
        b->enabled_ && b->IsAlive() && go->IsAlive() && go->activeInHierarchy_ && !go->building_;
    if (shouldLive && !b->live_) {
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
    if (!go->activeInHierarchy_ || !b->IsAlive()) StopRoutines(b);
}

void Engine::OnHierarchyActiveChanged(GameObject* go) {
    if (!go->IsAlive()) return;
    Transform* parent = go->transform_->parent();
    const bool parentActive = parent ? parent->gameObject()->activeInHierarchy_ : true;
    const bool now = go->activeSelf_ && parentActive;
    if (now == go->activeInHierarchy_) return;
    go->activeInHierarchy_ = now;
    if (!go->building_) {
        // Components may add components or objects from their calls: walk copies.
        std::vector<Behaviour*> list;
        for (auto& c : go->components_)
            if (auto* b = dynamic_cast<Behaviour*>(c.get())) list.push_back(b);
        for (Behaviour* b : list)
            if (b->IsAlive()) RefreshLive(b, true);
    }
    const std::vector<Transform*> children = go->transform_->children();
    for (Transform* child : children) OnHierarchyActiveChanged(child->gameObject());
}

void Engine::ActivateTree(GameObject* go) {
    go->building_ = false;
    Transform* parent = go->transform_->parent();
    go->activeInHierarchy_ = go->activeSelf_ && (!parent || parent->gameObject()->activeInHierarchy_);
    std::vector<Behaviour*> list;
    for (auto& c : go->components_)
        if (auto* b = dynamic_cast<Behaviour*>(c.get())) list.push_back(b);
    for (Behaviour* b : list)
        if (b->IsAlive() && go->IsAlive()) RefreshLive(b, true);
    const std::vector<Transform*> children = go->transform_->children();
    for (Transform* child : children)
        if (child->gameObject()->building_) ActivateTree(child->gameObject());
}

GameObject* Engine::CreateGameObject(std::string name, Transform* parent) {
    auto go = std::unique_ptr<GameObject>(new GameObject(*this, std::move(name)));
    GameObject* raw = go.get();
    raw->poolIndex_ = pool_.size();
    pool_.push_back(std::move(go));
    if (parent) {
        raw->transform_->parent_ = parent;
        parent->children_.push_back(raw->transform_);
        raw->activeInHierarchy_ = parent->gameObject()->activeInHierarchy_;
        raw->building_ = parent->gameObject()->building_ || buildDepth_ > 0;
    } else {
        raw->building_ = buildDepth_ > 0;
        roots_.push_back(raw);
    }
    tagIndex_[raw->tag_].push_back(raw);
    return raw;
}

void Engine::IndexTag(GameObject* go, const std::string& oldTag, bool add) {
    auto it = tagIndex_.find(oldTag);
    if (it != tagIndex_.end()) {
        // Objects are retagged mostly just after they are made, so look from the newest end.
        auto& v = it->second;
        auto pos = std::find(v.rbegin(), v.rend(), go);
        if (pos != v.rend()) v.erase(std::next(pos).base());
    }
    if (add) tagIndex_[go->tag_].push_back(go);
}

void Engine::DropDestroyedFromTagIndex() {
    if (tagDrops_.empty()) return;
    const std::less<const void*> before;
    auto byObject = [&before](const TagDrop& a, const TagDrop& b) { return before(a.second, b.second); };
    std::sort(tagDrops_.begin(), tagDrops_.end(), [&](const TagDrop& a, const TagDrop& b) {
        return a.first != b.first ? before(a.first, b.first) : byObject(a, b);
    });
    for (auto first = tagDrops_.begin(); first != tagDrops_.end();) {
        std::vector<GameObject*>* list = first->first;
        auto last =
            std::find_if(first, tagDrops_.end(), [list](const TagDrop& d) { return d.first != list; });
        auto dropped = [&](GameObject* go) {
            return std::binary_search(first, last, TagDrop{list, go}, byObject);
        };
        list->erase(std::remove_if(list->begin(), list->end(), dropped), list->end());
        first = last;
    }
    tagDrops_.clear();
}

void Engine::RootAdded(GameObject* go) {
    if (std::find(roots_.begin(), roots_.end(), go) == roots_.end()) roots_.push_back(go);
}
void Engine::RootRemoved(GameObject* go) {
    roots_.erase(std::remove(roots_.begin(), roots_.end(), go), roots_.end());
}

void Engine::KeepAlive(GameObject* go) {
    if (!go) return;
    Transform* root = go->transform_->root();
    root->gameObject()->keptAlive_ = true;
}

void Engine::Destroy(GameObject* go) {
    if (!go || !go->IsAlive()) return;
    DestroyNow(go, true);
    // Memory stays until the end of the frame so raw pointers held inside the current call stay valid.
    destroyQueue_.push_back(go);
}

void Engine::Destroy(Component* c) {
    if (!c || !c->IsAlive() || dynamic_cast<Transform*>(c)) return;
    if (auto* b = dynamic_cast<Behaviour*>(c)) {
        if (b->live_) {
            b->live_ = false;
            b->OnDisable();
        }
        if (b->awoken_) b->OnDestroy();
        StopRoutines(b);
        CancelInvoke(b, {});
    }
    c->MarkDestroyed();
    componentDestroyQueue_.push_back(c);
    listsDirty_ = true;
}

void Engine::DestroyNow(GameObject* go, bool callbacks) {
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
            StopRoutines(b);
        }
        c->MarkDestroyed();
    }
    // Its tag list drops it at the flush, in one pass for everything destroyed by then: one search
    // per object made unloading a big scene quadratic. Lookups skip it meanwhile.
    if (auto it = tagIndex_.find(go->tag_); it != tagIndex_.end()) tagDrops_.emplace_back(&it->second, go);
    go->MarkDestroyed();
    listsDirty_ = true;
}

void Engine::FlushDestroys() {
    if (destroyQueue_.empty() && componentDestroyQueue_.empty() && !listsDirty_) return;
    auto dead = [](Behaviour* b) { return !b->IsAlive(); };
    for (auto* list : {&behaviours_, &updateList_, &fixedList_, &lateList_, &guiList_, &startQueue_})
        list->erase(std::remove_if(list->begin(), list->end(), dead), list->end());
    DropDestroyedFromTagIndex();  // before any memory goes
    delayed_.erase(std::remove_if(delayed_.begin(), delayed_.end(),
                                  [](const std::unique_ptr<DelayedCall>& d) { return !d->owner; }),
                   delayed_.end());
    listsDirty_ = false;

    for (Component* c : componentDestroyQueue_) {
        GameObject* go = c->gameObject_;
        if (!go) continue;
        auto& comps = go->components_;
        comps.erase(std::remove_if(comps.begin(), comps.end(),
                                   [c](const std::unique_ptr<Component>& p) { return p.get() == c; }),
                    comps.end());
    }
    componentDestroyQueue_.clear();

    std::vector<GameObject*> queue;
    queue.swap(destroyQueue_);
    std::vector<GameObject*> doomed, goneRoots;
    for (GameObject* go : queue) {
        // Collect the whole subtree, then unlink and free it.
        std::vector<GameObject*> stack{go};
        while (!stack.empty()) {
            GameObject* g = stack.back();
            stack.pop_back();
            doomed.push_back(g);
            for (Transform* c : g->transform_->children_) stack.push_back(c->gameObject());
        }
        if (go->transform_->parent_) {
            go->transform_->DetachFromParent();
        } else {
            goneRoots.push_back(go);
        }
    }
    if (!goneRoots.empty()) {
        // One pass over the roots: one search per root made unloading a flat scene quadratic.
        const std::less<const void*> before;
        std::sort(goneRoots.begin(), goneRoots.end(), before);
        auto gone = [&](GameObject* r) {
            return std::binary_search(goneRoots.begin(), goneRoots.end(), r, before);
        };
        roots_.erase(std::remove_if(roots_.begin(), roots_.end(), gone), roots_.end());
    }
    for (GameObject* g : doomed) {
        const size_t idx = g->poolIndex_;
        if (idx >= pool_.size() || pool_[idx].get() != g) continue;
        if (idx != pool_.size() - 1) {
            std::swap(pool_[idx], pool_.back());
            pool_[idx]->poolIndex_ = idx;
        }
        pool_.pop_back();
    }
}

// ---------------------------------------------------------------- finding

GameObject* Engine::FindByPath(std::string_view path) const {
    if (!path.empty() && path.front() == '/') path.remove_prefix(1);
    if (path.empty()) return nullptr;
    const size_t slash = path.find('/');
    const std::string_view rootName = path.substr(0, slash);
    for (GameObject* r : roots_) {
        if (!r->IsAlive() || r->building_ || r->name != rootName) continue;
        if (slash == std::string_view::npos) return r;
        if (Transform* t = r->transform_->Find(path.substr(slash + 1))) return t->gameObject();
    }
    return nullptr;
}

GameObject* Engine::Find(std::string_view nameOrPath) const {
    if (nameOrPath.find('/') != std::string_view::npos) {
        GameObject* go = FindByPath(nameOrPath);
        return go && go->activeInHierarchy() ? go : nullptr;
    }
    GameObject* found = nullptr;
    WalkHierarchy([&](GameObject* go) {
        if (go->activeInHierarchy_ && go->name == nameOrPath) found = go;
        return found != nullptr;
    });
    return found;
}

GameObject* Engine::FindWithTag(std::string_view tag) const {
    auto it = tagIndex_.find(std::string(tag));
    if (it == tagIndex_.end()) return nullptr;
    for (GameObject* go : it->second)
        if (go->IsAlive() && go->activeInHierarchy_ && !go->building_) return go;
    return nullptr;
}

std::vector<GameObject*> Engine::FindGameObjectsWithTag(std::string_view tag) const {
    std::vector<GameObject*> out;
    auto it = tagIndex_.find(std::string(tag));
    if (it == tagIndex_.end()) return out;
    for (GameObject* go : it->second)
        if (go->IsAlive() && go->activeInHierarchy_ && !go->building_) out.push_back(go);
    return out;
}

void Engine::WalkHierarchy(const std::function<bool(GameObject*)>& visit) const {
    std::vector<GameObject*> stack;
    for (auto it = roots_.rbegin(); it != roots_.rend(); ++it) stack.push_back(*it);
    while (!stack.empty()) {
        GameObject* go = stack.back();
        stack.pop_back();
        if (!go->IsAlive() || go->building_) continue;
        if (visit(go)) return;
        const auto& ch = go->transform_->children_;
        for (auto it = ch.rbegin(); it != ch.rend(); ++it) stack.push_back((*it)->gameObject());
    }
}

Component* Engine::FindComponentByType(const TypeInfo& type, bool includeInactive) const {
    Component* found = nullptr;
    WalkHierarchy([&](GameObject* go) {
        if (!includeInactive && !go->activeInHierarchy_) return false;
        for (auto& c : go->components_)
            if (c->IsAlive() && c->Type() && c->Type()->IsA(type)) {
                found = c.get();
                return true;
            }
        return false;
    });
    return found;
}

// ---------------------------------------------------------------- routines

void Engine::StartRoutine(Behaviour* owner, Routine routine) {
    Routine::Handle h = routine.Release();
    if (!h) return;
    if (!owner || !owner->IsAlive() || !owner->gameObject()->activeInHierarchy()) {
        Log::Error("a routine cannot start on a hidden or destroyed object" +
                   std::string(owner ? " (" + owner->gameObject()->Path() + ")" : ""));
        h.destroy();
        return;
    }
    auto state = std::make_unique<RoutineState>();
    state->id = nextRoutineId_++;
    state->handle = h;
    state->owner = owner;
    state->ownerRaw = owner;
    RoutineState* raw = state.get();
    routines_.push_back(std::move(state));
    if (routineDepth_ > 0) {
        // Started from inside another routine's step: run it as soon as that
        // step returns, so a routine that restarts itself never nests.
        pendingFirstSteps_.push_back(raw);
        return;
    }
    ResumeRoutine(*raw);
    DrainPendingFirstSteps();
}

void Engine::DrainPendingFirstSteps() {
    if (routineDepth_ > 0) return;
    for (size_t i = 0; i < pendingFirstSteps_.size(); ++i) {
        RoutineState* s = pendingFirstSteps_[i];
        if (s->finished || s->cancelled) {
            if (!s->finished) FinishRoutine(*s);
            continue;
        }
        Behaviour* b = s->owner.Get();
        if (!b || !b->gameObject()->activeInHierarchy()) {
            FinishRoutine(*s);
            continue;
        }
        ResumeRoutine(*s);
    }
    pendingFirstSteps_.clear();
}

void Engine::ResumeRoutine(RoutineState& s) {
    s.running = true;
    ++routineDepth_;
    s.handle.promise().wait = RoutineWait{};
    s.handle.resume();
    --routineDepth_;
    s.running = false;
    auto& promise = s.handle.promise();
    if (promise.error) {
        try {
            std::rethrow_exception(promise.error);
        } catch (const std::exception& e) {
            Log::Error(std::string("a routine stopped with an error: ") + e.what());
        } catch (...) {
            Log::Error("a routine stopped with an unknown error");
        }
        FinishRoutine(s);
        return;
    }
    if (s.cancelled || s.handle.done()) {
        FinishRoutine(s);
        return;
    }
    const RoutineWait& w = promise.wait;
    s.wait = w.kind == WaitKind::None ? WaitKind::NextFrame : w.kind;
    s.waitFrame = clock_.frame_;
    s.request = w.request;
    if (w.kind == WaitKind::ScaledSeconds) s.waitUntil = clock_.time_ + w.seconds;
    if (w.kind == WaitKind::RealSeconds) s.waitUntil = clock_.realTime_ + w.seconds;
}

void Engine::FinishRoutine(RoutineState& s) {
    if (s.running) {
        s.cancelled = true;  // the frame is on the stack: destroy it once it suspends
        return;
    }
    if (s.handle) s.handle.destroy();
    s.handle = {};
    s.finished = true;
    s.request.reset();
}

void Engine::StopRoutines(Behaviour* owner) {
    for (auto& r : routines_)
        if (!r->finished && r->ownerRaw == owner) FinishRoutine(*r);
}

size_t Engine::RoutineCount() const {
    size_t n = 0;
    for (auto& r : routines_)
        if (!r->finished) ++n;
    return n;
}

void Engine::RunRoutines() {
    const size_t n = routines_.size();
    for (size_t i = 0; i < n; ++i) {
        RoutineState& s = *routines_[i];
        if (s.finished || s.running) continue;
        Behaviour* b = s.owner.Get();
        if (!b || !b->gameObject()->activeInHierarchy()) {
            FinishRoutine(s);
            continue;
        }
        if (clock_.frame_ <= s.waitFrame) continue;
        bool ready = false;
        switch (s.wait) {
            case WaitKind::None:
            case WaitKind::NextFrame:
                ready = true;
                break;
            case WaitKind::ScaledSeconds:
                ready = clock_.time_ + kTimeEpsilon >= s.waitUntil;
                break;
            case WaitKind::RealSeconds:
                ready = clock_.realTime_ + kTimeEpsilon >= s.waitUntil;
                break;
            case WaitKind::Request:
                ready = !s.request || s.request->done;
                break;
        }
        if (!ready) continue;
        ResumeRoutine(s);
        DrainPendingFirstSteps();
    }
    routines_.erase(std::remove_if(routines_.begin(), routines_.end(),
                                   [](const std::unique_ptr<RoutineState>& r) { return r->finished; }),
                    routines_.end());
}

// ---------------------------------------------------------------- delayed calls

void Engine::Invoke(Behaviour* owner, std::string_view op, float delay, float rate) {
    const OpInfo* info = owner->Type() ? owner->Type()->FindOp(op) : nullptr;
    if (!info) {
        Log::Error("delayed call: " + owner->TypeName() + " has no operation '" + std::string(op) + "'");
        return;
    }
    if (info->arg != ArgKind::None) {
        Log::Error("delayed call: " + owner->TypeName() + "." + std::string(op) + " needs an argument");
        return;
    }
    auto d = std::make_unique<DelayedCall>();
    d->owner = owner;
    d->ownerRaw = owner;
    d->op = std::string(op);
    d->info = info;
    d->due = clock_.time_ + std::max(0.0f, delay);
    d->rate = rate < 0.0f ? -1.0f : std::max(rate, 1e-4f);
    d->createdFrame = clock_.frame_;
    delayed_.push_back(std::move(d));
}

void Engine::CancelInvoke(Behaviour* owner, std::string_view op) {
    for (auto& d : delayed_)
        if (d->ownerRaw == owner && (op.empty() || d->op == op)) d->cancelled = true;
}

bool Engine::IsInvoking(const Behaviour* owner, std::string_view op) const {
    for (auto& d : delayed_)
        if (!d->cancelled && d->ownerRaw == owner && d->owner && (op.empty() || d->op == op)) return true;
    return false;
}

void Engine::RunDelayedCalls() {
    const size_t n = delayed_.size();
    for (size_t i = 0; i < n; ++i) {
        DelayedCall* d = delayed_[i].get();
        if (d->cancelled || d->createdFrame >= clock_.frame_) continue;
        int guard = 0;
        while (!d->cancelled && clock_.time_ + kTimeEpsilon >= d->due && guard++ < 1000) {
            Behaviour* b = d->owner.Get();
            if (!b) {
                d->cancelled = true;
                break;
            }
            if (d->rate < 0.0f)
                d->cancelled = true;
            else
                d->due += d->rate;
            // A hidden object's components get no calls; a repeating call keeps its beat.
            if (b->gameObject()->activeInHierarchy()) d->info->call(b, nullptr);
        }
    }
    delayed_.erase(
        std::remove_if(delayed_.begin(), delayed_.end(),
                       [](const std::unique_ptr<DelayedCall>& d) { return d->cancelled || !d->owner; }),
        delayed_.end());
}

// ---------------------------------------------------------------- scenes

void Engine::SetAssetsDir(std::string dir) {
    assetsDir_ = std::move(dir);
    buildListLoaded_ = false;
}

const std::vector<std::string>& Engine::BuildList() {
    if (buildListLoaded_) return buildList_;
    buildListLoaded_ = true;
    buildList_.clear();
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
    return buildList_;
}

void Engine::LoadScene(std::string name) {
    pendingScene_ = std::move(name);
    sceneRequested_ = true;
}

void Engine::LoadScene(int buildIndex) {
    const auto& list = BuildList();
    if (buildIndex < 0 || buildIndex >= static_cast<int>(list.size())) {
        Log::Error("no scene at build position " + std::to_string(buildIndex));
        return;
    }
    LoadScene(list[static_cast<size_t>(buildIndex)]);
}

std::string Engine::LoadSceneNow(const std::string& name) {
    const std::string file = assetsDir_ + "/scenes/" + name + ".json";
    std::string err;
    Json doc = SceneLoader::ParseFile(file, err);
    if (!err.empty()) return err;
    return SwitchToScene(name, doc, file);
}

std::string Engine::LoadSceneFromText(const std::string& text, const std::string& sceneName) {
    std::string err;
    Json doc = SceneLoader::ParseText(text, sceneName + ".json", err);
    if (!err.empty()) return err;
    return SwitchToScene(sceneName, doc, sceneName + ".json");
}

std::string Engine::SwitchToScene(const std::string& name, const Json& doc, const std::string& file) {
    SceneLoader::Built built = SceneLoader::Build(*this, doc, file);
    if (!built.error.empty()) return built.error;
    // The new scene exists but sleeps; the old one goes now, with its calls.
    for (GameObject* root : std::vector<GameObject*>(roots_)) {
        if (root->keptAlive_ || root->building_ || !root->IsAlive()) continue;
        Destroy(root);
    }
    FlushDestroys();
    activeScene_ = name;
    templates_ = std::move(built.templates);
    for (GameObject* root : built.roots)
        if (root->IsAlive()) ActivateTree(root);
    for (auto& fn : built.whenLive) fn();
    for (auto& [id, listener] : std::vector(sceneListeners_)) listener(name);
    return {};
}

int Engine::AddSceneLoadedListener(std::function<void(const std::string&)> listener) {
    const int id = nextListenerId_++;
    sceneListeners_.emplace_back(id, std::move(listener));
    return id;
}

void Engine::RemoveSceneLoadedListener(int id) {
    sceneListeners_.erase(std::remove_if(sceneListeners_.begin(), sceneListeners_.end(),
                                         [id](const auto& p) { return p.first == id; }),
                          sceneListeners_.end());
}

void Engine::RegisterSceneSection(std::string name, SectionHandler handler) {
    SectionHandlers()[std::move(name)] = std::move(handler);
}

const Engine::SectionHandler* Engine::FindSceneSection(std::string_view name) {
    auto& h = SectionHandlers();
    auto it = h.find(std::string(name));
    return it == h.end() ? nullptr : &it->second;
}

const TemplateRef Engine::FindTemplate(const std::string& name) const {
    auto it = templates_.find(name);
    return it == templates_.end() ? nullptr : it->second;
}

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
    go->transform()->SetPosition(position);
    go->transform()->SetRotation(rotation);
    ActivateTree(go);
    return go;
}
