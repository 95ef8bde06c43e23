// AutopilotDriver: drives one level's car through its driver input toward the
// current objective: into a parking spot, or close behind a fleeing target.
#pragma once
#include <memory>

class Engine;
class GameObject;
class VehicleController;

class AutopilotDriver {
public:
    // What the car is asked to reach this moment.
    struct Goal {
        enum class Kind { None, Park, Chase } kind = Kind::None;
        GameObject* object = nullptr;  // the spot or the target
    };

    // Takes the car over: from now on only this driver writes its input.
    AutopilotDriver(Engine& engine, GameObject& level, VehicleController& car);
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
    std::unique_ptr<Pilot> pilot_;
};
