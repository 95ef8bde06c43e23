// The steps of one frame, in the order the engine runs them. This is the one
// place that names the order; Engine::Step walks it.
#pragma once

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
