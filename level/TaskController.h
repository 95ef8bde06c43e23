// The task sequence of a level: the controller's children are the level's
// steps, shown one at a time; each advance plays the fade and, a second
// later, shows the step that the task number names.
#pragma once
#include <vector>

#include "core/Component.h"
#include "core/Routine.h"

class TaskController : public Behaviour {
public:
    std::vector<Ref<GameObject>> Tasks;  // the controller's own children, in child order
    int CurrentTaskNumber = 0;           // 1-based: the task shown, or about to be shown
    static Ref<TaskController> instance;

    void Start() override;
    // Advances by exactly one step whatever the argument; every caller passes 1.
    void TaskUpdate(int TaskNum);
    Routine Task();
    void StartTask() { StartRoutine(Task()); }
};
