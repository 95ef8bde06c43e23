// Sticks its object to an anchor, and turns it by the anchor's yaw each time
// its character model is shown or hidden.
#pragma once
#include "core/Component.h"
#include "core/Transform.h"

class UpdatePosition : public Behaviour {
public:
    Ref<Transform> pos;  // authored; the anchor is what is followed
    Ref<Transform> Anchor;
    Ref<Transform> AnchorRotation;
    bool IsYRotate = false;
    bool IsOnce = false;

    void Start() override;
    void Update() override;
};
