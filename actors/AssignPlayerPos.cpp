// The one-shot spawn placement.
#include "actors/AssignPlayerPos.h"

#include "core/Engine.h"
#include "core/FieldCodec.h"
#include "core/Transform.h"

// Copies the position and rotation of Position onto Player at start, and leaves the player
// untouched when either reference is unset.
void AssignPlayerPos::Start() {
    if (!Player || !Position) return;
    Player->transform()->SetPosition(Position->position());
    Player->transform()->SetRotation(Position->rotation());
}

GAME_REGISTER_COMPONENT(AssignPlayerPos) {
    t.Field("Player", &AssignPlayerPos::Player).Field("Position", &AssignPlayerPos::Position);
}
