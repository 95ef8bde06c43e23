// AutopilotDriver: drives one level's player toward the current objective, into a
// parking spot or close behind a fleeing target: a car through its driver input, a
// character on foot through the movement axes, as a person would.
#pragma once
#include <memory>

class Engine;
class GameObject;

class AutopilotDriver {
public:
    // What the car is asked to reach this moment.
    struct Goal {
        enum class Kind { None, Park, Chase } kind = Kind::None;
        GameObject* object = nullptr;  // the spot or the target
    };

    // Takes the player over: a car's own input reading is switched off, a character
    // on foot walks on the engine's scripted axes.
    AutopilotDriver(Engine& engine, GameObject& level, GameObject& player);
    ~AutopilotDriver();

    // The objective of the level's task object shown now: its "Park" volume or its
    // "Target"; none between tasks or without a task controller.
    static Goal CurrentGoal();

    // One frame: reads the goal, replans when due, and writes the driver input.
    void Drive(const Goal& goal, float dt);

    // The car stands in the spot it was sent to.
    bool Parked() const;

private:
    class Pilot;
    class Walker;
    std::unique_ptr<Pilot> pilot_;
    std::unique_ptr<Walker> walker_;
};
