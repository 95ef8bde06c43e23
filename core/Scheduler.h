// Timed routines and delayed calls of behaviours, resumed against the frame clock.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/Ref.h"
#include "core/Routine.h"

class Behaviour;
class FrameClock;
struct OpInfo;

class Scheduler {
public:
    explicit Scheduler(const FrameClock& clock);
    ~Scheduler();
    Scheduler(const Scheduler&) = delete;
    Scheduler& operator=(const Scheduler&) = delete;

    // The first step runs at once; a routine started from inside another's step runs as
    // soon as that step returns, so one that restarts itself never nests.
    void StartRoutine(Behaviour* owner, Routine routine);
    void StopRoutines(const Behaviour* owner);
    size_t RoutineCount() const;
    // Resumes every routine whose wait is over.
    void RunRoutines();
    // Frees every routine frame (the engine's teardown, after the objects went).
    void DestroyRoutines();

    void Invoke(Behaviour* owner, std::string_view op, float delay, float rate);
    void CancelInvoke(const Behaviour* owner, std::string_view op);  // empty op: all of owner's
    bool IsInvoking(const Behaviour* owner, std::string_view op) const;
    // Makes the calls that are due.
    void RunDelayedCalls();
    // Forgets the calls of destroyed behaviours.
    void DropDeadCalls();

private:
    struct RoutineState;
    struct DelayedCall;
    void ResumeRoutine(RoutineState& state);
    void DrainPendingFirstSteps();
    void FinishRoutine(RoutineState& state);

    const FrameClock& clock_;
    std::vector<std::unique_ptr<RoutineState>> routines_;
    std::vector<RoutineState*> pendingFirstSteps_;
    int routineDepth_ = 0;
    uint64_t nextRoutineId_ = 1;
    std::vector<std::unique_ptr<DelayedCall>> delayed_;
};
