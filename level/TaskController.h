// The task sequence of a level: task objects that replace one another as the
// level's steps are done. For now it claims its instance and takes advances;
// the task objects and their swap behind the fade come with the mission content.
#pragma once
#include "core/Component.h"

class TaskController : public Behaviour {
public:
    static Ref<TaskController> instance;

    void Start() override;
    void TaskUpdate(int step);
};
