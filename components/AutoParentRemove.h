// Detaches its own object from its parent before its first frame, keeping its world placement.
#pragma once
#include "core/Component.h"

class AutoParentRemove : public Behaviour {
public:
    void Start() override;
};
