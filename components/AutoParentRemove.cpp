// Detach to the top level of the scene.
#include "components/AutoParentRemove.h"

#include "core/Transform.h"
#include "core/TypeRegistry.h"

void AutoParentRemove::Start() {
    gameObject()->transform()->SetParent(nullptr, true);
}

GAME_REGISTER_COMPONENT(AutoParentRemove) {}
