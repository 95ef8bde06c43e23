// The delayed task advance.
#include "level/AutoTaskUpdate.h"

#include "core/Engine.h"
#include "core/FieldCodec.h"
#include "core/Log.h"
#include "level/TaskController.h"

void AutoTaskUpdate::Start() {
    Invoke("TaskUpdater", Delay);
}

void AutoTaskUpdate::TaskUpdater() {
    if (IsOnce) return;
    // A level placed without a task controller is an authoring slip: say so
    // rather than take the game down.
    if (!TaskController::instance) {
        Log::Info("AutoTaskUpdate: the level has no task controller; the advance is skipped");
        return;
    }
    TaskController::instance->TaskUpdate(1);
    IsOnce = true;
}

struct AutoTaskUpdateReflection {
    static void Describe(TypeBuilder<AutoTaskUpdate>& t) {
        t.Field("Delay", &AutoTaskUpdate::Delay)
            .Field("IsOnce", &AutoTaskUpdate::IsOnce)
            .Field("IsPlayerHide", &AutoTaskUpdate::IsPlayerHide)
            .Field("Player", &AutoTaskUpdate::Player)
            .Field("CheckUpdate", &AutoTaskUpdate::CheckUpdate)
            .Op("TaskUpdater", &AutoTaskUpdate::TaskUpdater);
    }
};
GAME_REGISTER_COMPONENT(AutoTaskUpdate) {
    AutoTaskUpdateReflection::Describe(t);
}
