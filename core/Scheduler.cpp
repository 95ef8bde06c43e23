// Routines and delayed calls: when each resumes, and how each ends with its owner.
#include "core/Scheduler.h"

#include <algorithm>
#include <exception>

#include "core/Component.h"
#include "core/FrameClock.h"
#include "core/GameObject.h"
#include "core/IWebClient.h"
#include "core/Json.h"
#include "core/Log.h"
#include "core/TypeRegistry.h"

// Runs behaviours' coroutines and named operations by polling the frame clock. StartRoutine hands
// a coroutine to ResumeRoutine, which runs it to its next suspension and records what it waits
// for; RunRoutines tests that wait on later frames and resumes it. Invoke queues an operation that
// RunDelayedCalls makes once it is due. Finishing or cancelling only marks an entry, and the run
// methods erase marked entries after their loops. Entries sit behind unique_ptr, so pointers to
// them survive when a step or call adds more.
struct Scheduler::RoutineState {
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

struct Scheduler::DelayedCall {
    Ref<Behaviour> owner;
    const Behaviour* ownerRaw = nullptr;
    std::string op;
    const OpInfo* info = nullptr;
    double due = 0.0;
    float rate = -1.0f;  // below zero: once
    int64_t createdFrame = 0;
    bool cancelled = false;
};

Scheduler::Scheduler(const FrameClock& clock) : clock_(clock) {}

Scheduler::~Scheduler() {
    DestroyRoutines();
}

// Must not run from inside a routine's step, since destroying a coroutine that is still executing
// is undefined. The pending list points into routines_, so both are emptied together.
void Scheduler::DestroyRoutines() {
    for (auto& r : routines_)
        if (r->handle) r->handle.destroy();
    routines_.clear();
    pendingFirstSteps_.clear();
}

// ---------------------------------------------------------------- routines

void Scheduler::StartRoutine(Behaviour* owner, Routine routine) {
    // The handle is no longer owned by the Routine from here on, so a refused start has to destroy
    // it itself.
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
    // Inside another routine's step the new one is only queued; whoever resumed the outer step
    // drains the queue after it returns.
    if (routineDepth_ > 0) {
        pendingFirstSteps_.push_back(raw);
        return;
    }
    ResumeRoutine(*raw);
    DrainPendingFirstSteps();
}

void Scheduler::DrainPendingFirstSteps() {
    if (routineDepth_ > 0) return;
    // Goes by index because a resumed step may start further routines, which append to this list
    // and are reached by the same loop.
    for (size_t i = 0; i < pendingFirstSteps_.size(); ++i) {
        RoutineState* s = pendingFirstSteps_[i];
        if (s->finished || s->cancelled) {
            if (!s->finished) FinishRoutine(*s);
            continue;
        }
        // The owner may have been destroyed or hidden between the queueing and this first step.
        Behaviour* b = s->owner.Get();
        if (!b || !b->gameObject()->activeInHierarchy()) {
            FinishRoutine(*s);
            continue;
        }
        ResumeRoutine(*s);
    }
    pendingFirstSteps_.clear();
}

void Scheduler::ResumeRoutine(RoutineState& s) {
    s.running = true;
    ++routineDepth_;
    // Clears the previous wait, so a step that suspends without naming one is not held to the old
    // condition; it falls to NextFrame below.
    s.handle.promise().wait = RoutineWait{};
    s.handle.resume();
    --routineDepth_;
    // Must be false before FinishRoutine is called below, which would otherwise only mark the
    // routine cancelled and keep its frame.
    s.running = false;
    auto& promise = s.handle.promise();
    if (promise.error) {
        // Rethrown only to get at the message; the error ends this routine and goes no further.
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
    // RunRoutines wants a later frame than this one: a routine suspended in frame 10 resumes in
    // frame 11 at the earliest, even after a wait of zero seconds.
    s.waitFrame = clock_.frameCount();
    s.request = w.request;
    if (w.kind == WaitKind::ScaledSeconds) s.waitUntil = clock_.time() + w.seconds;
    if (w.kind == WaitKind::RealSeconds) s.waitUntil = clock_.realtimeSinceStartup() + w.seconds;
}

// Ends a routine now, or once its current step suspends if it is the one executing. Clearing the
// handle keeps a second call from destroying the frame twice.
void Scheduler::FinishRoutine(RoutineState& s) {
    if (s.running) {
        s.cancelled = true;  // the frame is on the stack: destroy it once it suspends
        return;
    }
    if (s.handle) s.handle.destroy();
    s.handle = {};
    s.finished = true;
    s.request.reset();
}

// A routine may stop its own owner's routines: its current step still runs on to the next
// suspension, and ResumeRoutine then sees the cancelled mark.
void Scheduler::StopRoutines(const Behaviour* owner) {
    for (auto& r : routines_)
        if (!r->finished && r->ownerRaw == owner) FinishRoutine(*r);
}

size_t Scheduler::RoutineCount() const {
    size_t n = 0;
    for (auto& r : routines_)
        if (!r->finished) ++n;
    return n;
}

void Scheduler::RunRoutines() {
    // Routines started during this pass land past n and get their first step from the drain, not
    // from this loop.
    const size_t n = routines_.size();
    for (size_t i = 0; i < n; ++i) {
        RoutineState& s = *routines_[i];
        if (s.finished || s.running) continue;
        Behaviour* b = s.owner.Get();
        // Hiding the owner ends its routine for good; showing it again does not resume it. Delayed
        // calls differ: they stay queued while hidden.
        if (!b || !b->gameObject()->activeInHierarchy()) {
            FinishRoutine(s);
            continue;
        }
        if (clock_.frameCount() <= s.waitFrame) continue;
        bool ready = false;
        switch (s.wait) {
            case WaitKind::None:
            case WaitKind::NextFrame:
                ready = true;
                break;
            case WaitKind::ScaledSeconds:
                ready = clock_.time() + FrameClock::kTimeEpsilon >= s.waitUntil;
                break;
            case WaitKind::RealSeconds:
                ready = clock_.realtimeSinceStartup() + FrameClock::kTimeEpsilon >= s.waitUntil;
                break;
            case WaitKind::Request:
                // Waiting on a null request counts as done, so the routine does not hang.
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

void Scheduler::Invoke(Behaviour* owner, std::string_view op, float delay, float rate) {
    const OpInfo* info = owner->Type() ? owner->Type()->FindOp(op) : nullptr;
    if (!info) {
        Log::Error("delayed call: " + owner->TypeName() + " has no operation '" + std::string(op) + "'");
        return;
    }
    // RunDelayedCalls passes a null argument, so an operation that needs one is refused here
    // rather than at call time.
    if (info->arg != ArgKind::None) {
        Log::Error("delayed call: " + owner->TypeName() + "." + std::string(op) + " needs an argument");
        return;
    }
    auto d = std::make_unique<DelayedCall>();
    d->owner = owner;
    d->ownerRaw = owner;
    d->op = std::string(op);
    d->info = info;
    // A negative delay counts as zero.
    d->due = clock_.time() + std::max(0.0f, delay);
    // A negative rate means one call. A rate of 0 is raised to 0.0001 so that each repeat moves
    // the due time forward.
    d->rate = rate < 0.0f ? -1.0f : std::max(rate, 1e-4f);
    d->createdFrame = clock_.frameCount();
    delayed_.push_back(std::move(d));
}

// Only marks the calls, so an operation may cancel itself or others while RunDelayedCalls is
// looping.
void Scheduler::CancelInvoke(const Behaviour* owner, std::string_view op) {
    for (auto& d : delayed_)
        if (d->ownerRaw == owner && (op.empty() || d->op == op)) d->cancelled = true;
}

bool Scheduler::IsInvoking(const Behaviour* owner, std::string_view op) const {
    for (auto& d : delayed_)
        if (!d->cancelled && d->ownerRaw == owner && d->owner && (op.empty() || d->op == op)) return true;
    return false;
}

void Scheduler::RunDelayedCalls() {
    const size_t n = delayed_.size();
    for (size_t i = 0; i < n; ++i) {
        DelayedCall* d = delayed_[i].get();
        // Even with no delay, a call waits for a frame after the one it was queued in.
        if (d->cancelled || d->createdFrame >= clock_.frameCount()) continue;
        int guard = 0;
        // Catches up on missed beats: due at 1.0 with a rate of 0.25, a clock at 1.6 makes the
        // calls for 1.0, 1.25 and 1.5 and leaves 1.75 due. At most 1000 are made per pass; the
        // rest wait for the next one.
        while (!d->cancelled && clock_.time() + FrameClock::kTimeEpsilon >= d->due && guard++ < 1000) {
            Behaviour* b = d->owner.Get();
            if (!b) {
                d->cancelled = true;
                break;
            }
            // Settled before the call, so inside a one-time operation IsInvoking no longer counts
            // it and a new Invoke of the same operation stands as its own entry.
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

// Leaves cancelled calls of living owners to RunDelayedCalls. It shifts the list, so it must not
// be called from an operation that RunDelayedCalls is making.
void Scheduler::DropDeadCalls() {
    delayed_.erase(std::remove_if(delayed_.begin(), delayed_.end(),
                                  [](const std::unique_ptr<DelayedCall>& d) { return !d->owner; }),
                   delayed_.end());
}
