// Task advances: the number moves on at once, the switch of task objects
// follows a second later behind the fade.
#include "level/TaskController.h"

#include "core/Engine.h"
#include "core/FieldCodec.h"
#include "core/Log.h"
#include "core/Transform.h"
#include "level/gameManager.h"

Ref<TaskController> TaskController::instance;

void TaskController::Start() {
    if (!instance) instance = this;
    Tasks.clear();
    for (int i = 0; i < transform()->childCount(); ++i)
        Tasks.emplace_back(transform()->GetChild(i)->gameObject());
    // The first task is authored shown and the others hidden: nothing is switched here.
    ++CurrentTaskNumber;
}

void TaskController::TaskUpdate(int /*TaskNum*/) {
    ++CurrentTaskNumber;
    StartRoutine(Task());
    if (gameManager::instance) gameManager::instance->FadingImg();
}

Routine TaskController::Task() {
    co_await WaitSeconds(1.0);
    for (auto& task : Tasks)
        if (task) task->SetActive(false);
    // Each pending switch shows the task the number names now, so several
    // advances within one second all land on the latest one.
    const int index = CurrentTaskNumber - 1;
    if (index >= 0 && index < static_cast<int>(Tasks.size())) {
        if (Tasks[static_cast<size_t>(index)]) Tasks[static_cast<size_t>(index)]->SetActive(true);
    } else {
        Log::Info("task " + std::to_string(CurrentTaskNumber) + " is past the last of " +
                  std::to_string(Tasks.size()) + " task objects; none is shown");
    }
}

GAME_REGISTER_COMPONENT(TaskController) {
    t.Field("Tasks", &TaskController::Tasks)
        .Field("CurrentTaskNumber", &TaskController::CurrentTaskNumber)
        .Static("instance", &TaskController::instance)
        .Op("TaskUpdate", &TaskController::TaskUpdate)
        .Op("Task", &TaskController::StartTask);
}
GAME_STATIC_RESET([] { TaskController::instance = nullptr; });
