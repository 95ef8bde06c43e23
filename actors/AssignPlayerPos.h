// Puts the player at a spawn point once, before the first frame.
#pragma once
#include "core/Component.h"
#include "core/Transform.h"

class AssignPlayerPos : public Behaviour {
public:
    Ref<GameObject> Player;
    Ref<Transform> Position;

    void Start() override;
};
