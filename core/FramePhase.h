// The steps of one frame and the systems that run in them, in the order the engine runs
// them. This is the one place that names the order; Engine::Step walks it.
#pragma once
#include <cstddef>
#include <cstdint>

enum class FramePhase {
    PlatformEvents = 1,  // platform events, input sampling, the main-thread queue
    Start = 2,           // Start of every component that became live
    FixedStep = 3,       // fixed steps: physics-step calls, simulation, triggers, collisions
    Update = 4,          // per-frame calls
    Routines = 5,        // routines and delayed calls whose wait is over
    Animation = 6,       // state machines, state-exit callbacks, inverse kinematics
    LateUpdate = 7,      // after-frame calls (chase cameras)
    Render = 8,          // render, UI, immediate-mode GUI
    EndOfFrame = 9,      // deferred destroys, requested scene load, preferences commit
};

const char* FramePhaseName(FramePhase phase);

// Phases whose work is the engine's own (starts, routines, after-frame calls, the end of
// the frame) take no extra hooks; the others run their hooks after their systems.
constexpr bool PhaseRunsHooks(FramePhase phase) {
    return phase == FramePhase::PlatformEvents || phase == FramePhase::FixedStep ||
           phase == FramePhase::Update || phase == FramePhase::Animation || phase == FramePhase::Render;
}

// The systems of the frame. A backend binds the one it implements
// (Engine::BindSystem); the table below says in which phase, and in which order, it runs.
enum class FrameSystem : uint8_t {
    UIInput,       // pointer and touches fed to the UI, after input sampling
    SteppedPoses,  // moving bodies put back at their stepped poses, before a frame's first fixed step
    Physics,       // the simulation, once per fixed step after the physics-step calls
    ShownPoses,    // moving bodies placed between their last two steps, after the frame's fixed steps
    Tweens,        // tweened moves, after the per-frame calls
    Navigation,    // agents moved along the navigation mesh, after the tweens
    Animation,     // state machines and inverse kinematics
    Audio,         // the mixer's voices advanced by the frame's real time
    Render,        // the frame drawn
};

struct FrameSystemInfo {
    FrameSystem system;
    const char* name;
    FramePhase phase;
};

// Every system in frame order. Engine::Step runs each by name; a test checks that the
// order it runs them in is this one.
inline constexpr FrameSystemInfo kFrameSystems[] = {
    {FrameSystem::UIInput, "ui input", FramePhase::PlatformEvents},
    {FrameSystem::SteppedPoses, "stepped poses", FramePhase::FixedStep},
    {FrameSystem::Physics, "physics", FramePhase::FixedStep},
    {FrameSystem::ShownPoses, "shown poses", FramePhase::FixedStep},
    {FrameSystem::Tweens, "tweens", FramePhase::Update},
    {FrameSystem::Navigation, "navigation", FramePhase::Update},
    {FrameSystem::Animation, "animation", FramePhase::Animation},
    {FrameSystem::Audio, "audio", FramePhase::Render},
    {FrameSystem::Render, "render", FramePhase::Render},
};
inline constexpr size_t kFrameSystemCount = sizeof(kFrameSystems) / sizeof(kFrameSystems[0]);

constexpr const FrameSystemInfo& FrameSystemOf(FrameSystem system) {
    return kFrameSystems[static_cast<size_t>(system)];
}

namespace frame_detail {
constexpr bool TableInEnumOrder() {
    for (size_t i = 0; i < kFrameSystemCount; ++i)
        if (static_cast<size_t>(kFrameSystems[i].system) != i) return false;
    return true;
}
constexpr bool TableInPhaseOrder() {
    for (size_t i = 1; i < kFrameSystemCount; ++i)
        if (kFrameSystems[i].phase < kFrameSystems[i - 1].phase) return false;
    return true;
}
}  // namespace frame_detail
static_assert(frame_detail::TableInEnumOrder(), "kFrameSystems lists the systems in FrameSystem order");
static_assert(frame_detail::TableInPhaseOrder(), "kFrameSystems lists the systems in frame order");
