// Task advances.
#include "level/TaskController.h"

#include "core/Engine.h"
#include "core/Log.h"

Ref<TaskController> TaskController::instance;

void TaskController::Start() {
    if (!instance) instance = this;
}

void TaskController::TaskUpdate(int step) {
    Log::Info("task advanced by " + std::to_string(step));
}

GAME_REGISTER_COMPONENT(TaskController) {
    t.Static("instance", &TaskController::instance).Op("TaskUpdate", &TaskController::TaskUpdate);
}
GAME_STATIC_RESET([] { TaskController::instance = nullptr; });
