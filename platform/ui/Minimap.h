// The minimap: a top-down view that hovers over its target (the level's
// player object, handed over by the level controller).
#pragma once
#include "core/Component.h"
#include "core/UI.h"

class Minimap : public Behaviour {
public:
    Ref<Transform> target;
    float height = 60.0f;          // metres above the target
    bool rotateWithTarget = true;  // the map turns so that the target always points up

    void LateUpdate() override;

    // Where a minimap placed without a rectangle of its own shows inside its parent's: the
    // usual corner, a square in the top-right, 30% of the height and at least 160 pixels.
    static UIRect DefaultRect(const UIRect& parent);
};
