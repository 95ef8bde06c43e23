// The tests' run-long singleton, registered once for every test that places one.
#include "support/RunKeeper.h"

#include "core/Engine.h"
#include "core/TypeRegistry.h"

Ref<RunKeeper> RunKeeper::instance;
int RunKeeper::updates = 0;

void RunKeeper::Awake() {
    if (instance && instance.Get() != this) {
        engine().Destroy(gameObject());
        return;
    }
    instance = this;
    engine().KeepAlive(gameObject());
}

GAME_REGISTER_COMPONENT(RunKeeper) {}
GAME_STATIC_RESET([] {
    RunKeeper::instance = nullptr;
    RunKeeper::updates = 0;
});
